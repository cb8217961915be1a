#include "serial/settingsfile.h"

#include "app/processsignals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

class tst_SettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void writesExactBytes();
    void failedWriteKeepsOldFile();
    void readMissingFile();
    void fullDiskKeepsOldFile();
};

void tst_SettingsFile::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("rate");
    QTest::newRow("as written") << QByteArray("4,19200\r\n") << true << 4 << 19200;
    QTest::newRow("no line end") << QByteArray("3,0") << true << 3 << 0;
    QTest::newRow("blank separated") << QByteArray("4 19200") << true << 4 << 19200;
    QTest::newRow("line separated") << QByteArray("4\r\n19200") << true << 4 << 19200;
    QTest::newRow("blanks before numbers") << QByteArray("  4 , 19200") << true << 4 << 19200;
    QTest::newRow("rest ignored") << QByteArray("5,9600,7\r\nwhatever") << true << 5 << 9600;
    QTest::newRow("negative kept") << QByteArray("-3,9600") << true << -3 << 9600;
    QTest::newRow("largest 16-bit") << QByteArray("32767,-32768") << true << 32767 << -32768;
    QTest::newRow("empty") << QByteArray() << false << 0 << 0;
    QTest::newRow("one number") << QByteArray("4\r\n") << false << 0 << 0;
    QTest::newRow("garbage") << QByteArray("COM4,fast") << false << 0 << 0;
    QTest::newRow("port beyond 16 bits") << QByteArray("99999,1") << false << 0 << 0;
    QTest::newRow("rate beyond 16 bits") << QByteArray("4,115200") << false << 0 << 0;
    QTest::newRow("fraction") << QByteArray("4.5,9600") << false << 0 << 0;
    QTest::newRow("text after the rate ignored") << QByteArray("3,9600abc") << true << 3 << 9600;
    QTest::newRow("digits run into text: the rate ends there") << QByteArray("4,96x00") << true << 4 << 96;
    QTest::newRow("comma then line end") << QByteArray("4,\r\n19200") << true << 4 << 19200;
    QTest::newRow("line end before the port") << QByteArray("\r\n4,19200") << true << 4 << 19200;
    QTest::newRow("blanks and line ends before the port") << QByteArray(" \n\t 4,19200") << true << 4 << 19200;
    QTest::newRow("blank, comma, line end, blank") << QByteArray("4 ,\r\n 19200") << true << 4 << 19200;
    QTest::newRow("only the port") << QByteArray("4") << false << 0 << 0;
    QTest::newRow("port and comma") << QByteArray("4,") << false << 0 << 0;
    QTest::newRow("two commas") << QByteArray("4,,19200") << false << 0 << 0;
    QTest::newRow("port runs into text") << QByteArray("4x,19200") << false << 0 << 0;
    QTest::newRow("only line ends") << QByteArray("\r\n\r\n") << false << 0 << 0;
    QTest::newRow("long digit run") << QByteArray("4," + QByteArray(5000, '9')) << false << 0 << 0;
}

void tst_SettingsFile::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    QFETCH(int, port);
    QFETCH(int, rate);
    const auto settings = parsePortSettings(content);
    QCOMPARE(settings.has_value(), valid);
    if (valid) {
        QCOMPARE(int(settings->commNum), port);
        QCOMPARE(int(settings->commRate), rate);
    }
}

void tst_SettingsFile::writesExactBytes()
{
    QTemporaryDir dir;
    QVERIFY(writePortSettings(dir.path(), { 4, 19200 }));
    QFile file(dir.filePath("comm.set"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("4,19200\r\n"));
    file.close();

    // A second save replaces the whole file, and reads back.
    QVERIFY(writePortSettings(dir.path(), { 12, 4800 }));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("12,4800\r\n"));
    const auto back = readPortSettings(dir.path());
    QVERIFY(back.has_value());
    QCOMPARE(back->commNum, qint16(12));
    QCOMPARE(back->commRate, qint16(4800));
    // No temporary file left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ "comm.set" });
}

void tst_SettingsFile::failedWriteKeepsOldFile()
{
    // Tests run as root, where permission bits stop nothing: make the target unwritable by
    // having the settings directory vanish.
    QTemporaryDir dir;
    const QString gone = dir.filePath("vanished");
    QVERIFY(!writePortSettings(gone, { 4, 19200 }));

    // A comm.set that is a directory cannot be replaced; whatever is in it stays.
    QVERIFY(QDir(dir.path()).mkpath("blocked/comm.set"));
    QFile inside(dir.filePath("blocked/comm.set/keep"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.write("x");
    inside.close();
    QVERIFY(!writePortSettings(dir.filePath("blocked"), { 4, 19200 }));
    QVERIFY(QFileInfo(dir.filePath("blocked/comm.set/keep")).exists());
}

void tst_SettingsFile::readMissingFile()
{
    QTemporaryDir dir;
    QVERIFY(!readPortSettings(dir.path()).has_value());
}

void tst_SettingsFile::fullDiskKeepsOldFile()
{
    QTemporaryDir dir;
    QVERIFY(writePortSettings(dir.path(), { 3, 9600 }));
    // A file-size limit of zero makes every write fail as a full disk would (EFBIG instead of
    // ENOSPC), without needing a real full file system.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // As the program runs: past the limit a write fails rather than end the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_DFL);
    setUpProgramSignals();
    rlimit none = saved;
    none.rlim_cur = 0;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &none), 0);
    const bool written = writePortSettings(dir.path(), { 4, 19200 });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QFile file(dir.filePath("comm.set"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("3,9600\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ "comm.set" });
}

QTEST_APPLESS_MAIN(tst_SettingsFile)
#include "tst_settingsfile.moc"
