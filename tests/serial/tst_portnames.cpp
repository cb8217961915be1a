#include "serial/portnames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_PortNames : public QObject
{
    Q_OBJECT
private slots:
    void deviceName_data();
    void deviceName();
};

void tst_PortNames::deviceName_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("linkTarget"); // COM3 beside the program points here; empty: none
    QTest::addColumn<QString>("expected");   // "<dir>/" stands for the program's directory
    QTest::newRow("no link: on-board port") << 1 << QString() << "/dev/ttyS0";
    QTest::newRow("no link: 16th port") << 16 << QString() << "/dev/ttyS15";
    QTest::newRow("link beside the program") << 3 << "/dev/null" << "<dir>/COM3";
    QTest::newRow("link for another number is ignored") << 4 << "/dev/null" << "/dev/ttyS3";
    QTest::newRow("dangling link falls back") << 3 << "/nonexistent/device" << "/dev/ttyS2";
    QTest::newRow("zero") << 0 << QString() << "";
    QTest::newRow("negative") << -3 << QString() << "";
}

void tst_PortNames::deviceName()
{
    QFETCH(int, number);
    QFETCH(QString, linkTarget);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    if (!linkTarget.isEmpty())
        QVERIFY(QFile::link(linkTarget, dir.filePath("COM3")));
    expected.replace("<dir>/", dir.path() + '/');
    QCOMPARE(portDeviceName(number, dir.path()), expected);
}

QTEST_APPLESS_MAIN(tst_PortNames)
#include "tst_portnames.moc"
