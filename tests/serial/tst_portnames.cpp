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
    void settingsDirectoryOfCopies();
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

void tst_PortNames::settingsDirectoryOfCopies()
{
    QTemporaryDir portable;
    QTemporaryDir config;
    const QString configDir = config.filePath("luxtool");
    // A portable copy: beside the program, byte for byte as always.
    QCOMPARE(settingsDirectory(portable.path(), configDir), portable.path());
    QVERIFY(!QFileInfo::exists(configDir));
    // An installed copy: in the user's configuration directory, made on demand.
    QCOMPARE(settingsDirectory("/usr/bin", configDir), configDir);
    QVERIFY(QFileInfo(configDir).isDir());
    QCOMPARE(settingsDirectory("/usr/local/bin", configDir), configDir);
    // A directory that does not exist cannot be written either.
    QCOMPARE(settingsDirectory(portable.filePath("gone"), configDir), configDir);
}

QTEST_APPLESS_MAIN(tst_PortNames)
#include "tst_portnames.moc"
