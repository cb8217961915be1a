// How Windows names serial ports: the path an open takes for every COMn, and what the port list
// says of one.
#include "serial/windowsports.h"

#include <QTest>

class tst_WindowsPorts : public QObject
{
    Q_OBJECT
private slots:
    void path_data();
    void path();
    void label_data();
    void label();
};

void tst_WindowsPorts::path_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("number");

    QTest::newRow("COM1") << "COM1" << R"(\\.\COM1)" << 1;
    QTest::newRow("COM9") << "COM9" << R"(\\.\COM9)" << 9;
    // Without the prefix COM10 and above name no device.
    QTest::newRow("COM10") << "COM10" << R"(\\.\COM10)" << 10;
    QTest::newRow("COM23") << "COM23" << R"(\\.\COM23)" << 23;
    QTest::newRow("COM255") << "COM255" << R"(\\.\COM255)" << 255;
    QTest::newRow("lower case") << "com5" << R"(\\.\COM5)" << 5;
    QTest::newRow("prefixed already") << R"(\\.\COM12)" << R"(\\.\COM12)" << 12;
    QTest::newRow("COM0") << "COM0" << "" << 0;
    QTest::newRow("COM256") << "COM256" << "" << 0;
    QTest::newRow("leading zero") << "COM05" << "" << 0;
    QTest::newRow("no number") << "COM" << "" << 0;
    QTest::newRow("a file") << R"(C:\temp\COM5)" << "" << 0;
    QTest::newRow("a device of another kind") << R"(\\.\PhysicalDrive0)" << "" << 0;
    QTest::newRow("trailing text") << "COM5:" << "" << 0;
    QTest::newRow("a Linux device") << "/dev/ttyUSB0" << "" << 0;
    QTest::newRow("empty") << "" << "" << 0;
}

void tst_WindowsPorts::path()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(int, number);
    QCOMPARE(windowsPortPath(name), path);
    QCOMPARE(windowsPortNumber(name).value_or(0), number);
}

void tst_WindowsPorts::label_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("friendly");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("label");

    QTest::newRow("the device manager's name") << 3 << "USB-SERIAL CH340 (COM3)" << true << "USB-SERIAL CH340 (COM3)";
    QTest::newRow("a name without the port") << 4 << "USB Serial Port" << true << "USB Serial Port (COM4)";
    QTest::newRow("a name with another case") << 7 << "Prolific PL2303 (com7)" << true << "Prolific PL2303 (com7)";
    QTest::newRow("no name") << 1 << "" << true << "COM1";
    QTest::newRow("blank name") << 2 << "  " << true << "COM2";
    QTest::newRow("not present") << 9 << "" << false << "COM9（不存在）";
    QTest::newRow("a name kept for a port now gone") << 5 << "USB Serial Port (COM5)" << false << "COM5（不存在）";
}

void tst_WindowsPorts::label()
{
    QFETCH(int, number);
    QFETCH(QString, friendly);
    QFETCH(bool, present);
    QFETCH(QString, label);
    QCOMPARE(windowsPortLabel(number, friendly, present), label);
}

QTEST_GUILESS_MAIN(tst_WindowsPorts)
#include "tst_windowsports.moc"
