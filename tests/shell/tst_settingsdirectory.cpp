// The settings directory as somebody else may have left it: each settings file as a regular
// file, a link to another user's file, a FIFO, a directory, 100 MB, or missing. What the program
// reads at the start, what the status bar says, and what a save does: never written through a
// link (its target stays byte for byte as it was), never over what is not a regular file.
#include "consolefixture.h"
#include "serial/portnames.h"
#include "serial/toolsettings.h"
#include "shell/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What each file holds when it is there to be read: port 3 at 19200 baud, a response timeout of
// 2500 ms, COM3 assigned to /dev/ttyUSB7.
QByteArray validContent(const QString &file)
{
    if (file == "comm.set")
        return "3,19200\r\n";
    if (file == "luxtool.ini")
        return "[exchange]\nresponseTimeoutMs=2500\n";
    return "[ports]\nCOM3=/dev/ttyUSB7\n";
}

struct Identity
{
    QByteArray content;
    ino_t inode = 0;
    uid_t owner = 0;
    mode_t mode = 0;
    bool operator==(const Identity &) const = default;
};

Identity identityOf(const QString &path)
{
    Identity identity;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        identity.content = file.readAll();
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        identity.inode = info.st_ino;
        identity.owner = info.st_uid;
        identity.mode = info.st_mode;
    }
    return identity;
}

mode_t typeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

} // namespace

class tst_SettingsDirectory : public QObject
{
    Q_OBJECT
private slots:
    void eachFile_data();
    void eachFile();
};

void tst_SettingsDirectory::eachFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("read");  // what the program goes by
    QTest::addColumn<QString>("note");  // the status bar's settingsNote; empty: none
    QTest::addColumn<bool>("saved");

    // What each file gives when it is not read: port 1 at 9600, 1000 ms, no assignment.
    const QMap<QString, std::pair<QString, QString>> readAs{
        { "comm.set", { "COM1 9600", "COM3 19200" } },
        { "luxtool.ini", { "1000", "2500" } },
        { "ports.ini", { "", "/dev/ttyUSB7" } },
    };
    for (const QString file : { "comm.set", "luxtool.ini", "ports.ini" }) {
        const auto [fallback, value] = readAs.value(file);
        const auto row = [&](const char *kind) -> QTestData & {
            return QTest::addRow("%s, %s", qPrintable(file), kind) << file << QString::fromLatin1(kind);
        };
        row("regular") << value << "" << true;
        row("link to another's file") << fallback << file + " 未读取：它是符号链接，不是普通文件" << false;
        row("FIFO") << fallback << file + " 未读取：它是命名管道（FIFO），不是普通文件" << false;
        row("directory") << fallback << file + " 未读取：它是目录，不是普通文件" << false;
        if (file == "comm.set") // only its first 4 KiB are read, and its first two numbers count
            row("100 MB") << value << "" << true;
        else
            row("100 MB") << fallback << file + " 未读取：大于 64 KiB" << true;
        row("missing") << fallback << "" << true;
    }
}

void tst_SettingsDirectory::eachFile()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, read);
    QFETCH(QString, note);
    QFETCH(bool, saved);

    // A start blocked in an open never returns: the test ends here rather than wait for ctest.
    ::alarm(60);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString path = dir.filePath(file);
    const QString target = elsewhere.filePath("victim");
    if (kind == "regular" || kind == "100 MB") {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(validContent(file));
        if (kind == "100 MB")
            QVERIFY(out.resize(100 * 1024 * 1024)); // sparse: no 100 MB written
    } else if (kind == "link to another's file") {
        // What the link leads to would be read as valid settings, were it followed.
        QFile out(target);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(validContent(file));
        out.close();
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0600), 0);
        if (::geteuid() == 0)
            QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        QVERIFY(QFile::link(target, path));
    } else if (kind == "FIFO") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (kind == "directory") {
        QVERIFY(QDir(dir.path()).mkpath(file + "/kept"));
    }
    const Identity targetBefore = identityOf(target);
    const mode_t typeBefore = typeOf(path);

    // As the program starts.
    FakeCommControl comm;
    RecordingSeam seam;
    MainWindow shell(comm, dir.path(), &seam);
    shell.console().load();

    const auto statusNote = [&] {
        const auto *label = shell.findChild<QLabel *>("settingsNote");
        return label ? label->text() : QString();
    };
    if (file == "comm.set") {
        QCOMPARE(QStringLiteral("COM%1 %2").arg(comm.commPort()).arg(comm.settings().section(',', 0, 0)), read);
        QVERIFY(comm.portOpen());
    } else if (file == "luxtool.ini") {
        QCOMPARE(QString::number(shell.console().responseTimeout()), read);
    } else {
        QCOMPARE(portMapping(dir.path()).value(3), read);
    }
    QCOMPARE(statusNote(), note);

    // A save of each.
    if (file == "comm.set") {
        shell.console().savePortSettings();
        QVERIFY(!seam.boxes.isEmpty());
        const QString kindWord = note.section("它是", 1).section("，", 0, 0);
        QCOMPARE(seam.boxes.last().text, saved ? QStringLiteral("串口设置保存成功")
                                               : "串口设置保存失败：comm.set 是" + kindWord + "，不是普通文件，未写入");
        if (saved)
            QCOMPARE(identityOf(path).content, QByteArray(read == "COM3 19200" ? "3,19200\r\n" : "1,9600\r\n"));
    } else if (file == "luxtool.ini") {
        shell.setResponseTimeout(700);
        QCOMPARE(readResponseTimeout(dir.path(), 0) == 700, saved);
        QCOMPARE(shell.findChild<QLabel *>("lastOutcome")->text(), saved ? QString() : QStringLiteral("应答超时未能保存"));
    } else {
        QCOMPARE(assignPortDevice(dir.path(), 5, "/dev/ttyUSB9"), saved);
        QCOMPARE(portMapping(dir.path()).value(5), saved ? QStringLiteral("/dev/ttyUSB9") : QString());
    }

    if (saved) {
        QCOMPARE(typeOf(path), mode_t(S_IFREG));
        QVERIFY(QFileInfo(path).size() < 100);
    } else {
        // Left exactly as it was: the link still leads to the same file, unchanged.
        QCOMPARE(typeOf(path), typeBefore);
        QCOMPARE(identityOf(target), targetBefore);
        if (kind == "link to another's file")
            QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        if (kind == "directory")
            QVERIFY(QFileInfo(dir.filePath(file + "/kept")).isDir());
    }
    // No temporary file left behind, whatever happened.
    QCOMPARE(QDir(dir.path()).entryList(QStringList{ ".*" }, QDir::Files | QDir::Hidden | QDir::System), QStringList());
    ::alarm(0);
}

QTEST_MAIN(tst_SettingsDirectory)
#include "tst_settingsdirectory.moc"
