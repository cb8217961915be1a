// Where the settings live: beside a portable copy, in the user's folder for an installed one or
// one whose folder cannot be written. The rule as a table, then the system's answer for real.
#include "serial/portnames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_SettingsLocation : public QObject
{
    Q_OBJECT
private slots:
    void rule_data();
    void rule();
    void insideFolder_data();
    void insideFolder();
    void onThisSystem();
};

void tst_SettingsLocation::rule_data()
{
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("expected");

    const QString local = R"(C:\Users\op\AppData\Local\luxtool)";
    QTest::newRow("portable, writable") << R"(D:\tools\luxtool)" << true << false << R"(D:\tools\luxtool)";
    QTest::newRow("portable on a read-only share") << R"(\\server\tools\luxtool)" << false << false << local;
    // An elevated run may write Program Files: settings still go to the user's folder.
    QTest::newRow("installed, writable") << R"(C:\Program Files\luxtool)" << true << true << local;
    QTest::newRow("installed, read-only") << R"(C:\Program Files\luxtool)" << false << true << local;
    QTest::newRow("Linux portable") << "/home/op/luxtool" << true << false << "/home/op/luxtool";
    QTest::newRow("Linux installed as root") << "/usr/bin" << true << true << local;
}

void tst_SettingsLocation::rule()
{
    QFETCH(QString, programDir);
    QFETCH(bool, writable);
    QFETCH(bool, installed);
    QFETCH(QString, expected);
    QCOMPARE(chooseSettingsDirectory(programDir, writable, installed, R"(C:\Users\op\AppData\Local\luxtool)"), expected);
}

void tst_SettingsLocation::insideFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("inside");

    const QStringList windows{ R"(C:\Program Files)", R"(C:\Program Files (x86))", R"(C:\Windows)" };
    QTest::newRow("in Program Files") << R"(C:\Program Files\luxtool)" << windows << false << true;
    QTest::newRow("forward slashes, other case") << "c:/program files/LUXTOOL" << windows << false << true;
    QTest::newRow("deeper down") << R"(C:\Program Files (x86)\vendor\luxtool\bin)" << windows << false << true;
    QTest::newRow("the folder itself") << R"(C:\Windows)" << windows << false << true;
    QTest::newRow("a trailing separator") << R"(C:\Program Files\luxtool\)" << windows << false << true;
    // A folder whose name only begins like one of them.
    QTest::newRow("a look-alike") << R"(C:\Program Files Portable\luxtool)" << windows << false << false;
    QTest::newRow("elsewhere") << R"(D:\tools\luxtool)" << windows << false << false;
    QTest::newRow("a folder given as empty") << R"(D:\tools)" << QStringList{ "" } << false << false;
    const QStringList linux{ "/usr", "/bin", "/lib" };
    QTest::newRow("/usr/bin") << "/usr/bin" << linux << true << true;
    QTest::newRow("/usr/local/bin") << "/usr/local/bin" << linux << true << true;
    QTest::newRow("/binaries") << "/binaries" << linux << true << false;
    QTest::newRow("/lib64") << "/lib64" << linux << true << false;
    QTest::newRow("case counts on Linux") << "/USR/bin" << linux << true << false;
    QTest::newRow("a home") << "/home/op/usr" << linux << true << false;
}

void tst_SettingsLocation::insideFolder()
{
    QFETCH(QString, path);
    QFETCH(QStringList, folders);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, inside);
    QCOMPARE(isInsideFolder(path, folders, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive), inside);
}

void tst_SettingsLocation::onThisSystem()
{
    QTemporaryDir portable;
    QTemporaryDir user;
    QVERIFY(portable.isValid() && user.isValid());
    const QString configDir = user.filePath("luxtool");
    // A portable copy, with or without its comm.set yet: beside the program, nothing made elsewhere.
    QCOMPARE(settingsDirectory(portable.path(), configDir), portable.path());
    QVERIFY(!QFileInfo::exists(configDir));
    QFile commSet(portable.filePath("comm.set"));
    QVERIFY(commSet.open(QIODevice::WriteOnly) && commSet.write("5,1\r\n") == 5);
    commSet.close();
    QCOMPARE(settingsDirectory(portable.path(), configDir), portable.path());
    // The look at whether the folder can be written leaves nothing behind.
    QCOMPARE(QDir(portable.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{ "comm.set" });
    // A folder that is not there cannot be written: the user's folder, made on demand.
    QCOMPARE(settingsDirectory(portable.filePath("gone"), configDir), configDir);
    QVERIFY(QFileInfo(configDir).isDir());
    // Where this system installs programs (Program Files under Windows, /usr/bin elsewhere).
    const QString programFiles = qEnvironmentVariable("ProgramFiles");
    const QString installed = programFiles.isEmpty() ? QStringLiteral("/usr/bin") : programFiles + QStringLiteral("/luxtool");
    QCOMPARE(settingsDirectory(installed, configDir), configDir);
}

QTEST_GUILESS_MAIN(tst_SettingsLocation)
#include "tst_settingslocation.moc"
