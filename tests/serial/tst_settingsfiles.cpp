// The settings files as each system reads and saves them: what stands at the name decides
// whether it is read or written at all, a save replaces the file whole, a recording opens
// without following anything. Runs on Linux and under wine.
#include "serial/settingsfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using State = SettingsFileRead::State;
Q_DECLARE_METATYPE(SettingsFileRead::State)

class tst_SettingsFiles : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void replace_data();
    void replace();
    void recordingFile_data();
    void recordingFile();
};

namespace {

// What stands at the name: "file:<bytes>", "dir" or "none".
bool put(const QString &path, const QString &what)
{
    if (what == QLatin1String("none"))
        return true;
    if (what == QLatin1String("dir"))
        return QDir().mkpath(path);
    QFile file(path);
    const QByteArray bytes = what.mid(5).toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

void tst_SettingsFiles::read_data()
{
    QTest::addColumn<QString>("there");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("firstPart");
    QTest::addColumn<State>("state");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("problem");

    QTest::newRow("a file") << "file:9600,1\r\n" << qint64(4096) << false << State::Read << QByteArray("9600,1\r\n") << "";
    QTest::newRow("empty") << "file:" << qint64(4096) << false << State::Read << QByteArray() << "";
    QTest::newRow("missing") << "none" << qint64(4096) << false << State::Missing << QByteArray() << "";
    QTest::newRow("exactly the bound") << "file:" + QString(1024, 'x') << qint64(1024) << false << State::Read
                                       << QByteArray(1024, 'x') << "";
    QTest::newRow("one byte past it") << "file:" + QString(1025, 'x') << qint64(1024) << false << State::TooLarge << QByteArray()
                                      << "comm.set 未读取：大于 1 KiB";
    QTest::newRow("the first part of a large one") << "file:123456789" << qint64(4) << true << State::Read << QByteArray("1234") << "";
    QTest::newRow("a directory") << "dir" << qint64(4096) << false << State::NotRegular << QByteArray() << "comm.set 未读取：";
}

void tst_SettingsFiles::read()
{
    QFETCH(QString, there);
    QFETCH(qint64, limit);
    QFETCH(bool, firstPart);
    QFETCH(State, state);
    QFETCH(QByteArray, content);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath("comm.set");
    QVERIFY(put(path, there));
    const SettingsFileRead read = readSettingsFile(path, limit, firstPart);
    QCOMPARE(read.state, state);
    QCOMPARE(read.content, content);
    QVERIFY2(problem.isEmpty() ? read.problem.isEmpty() : read.problem.startsWith(problem), qPrintable(read.problem));
}

void tst_SettingsFiles::replace_data()
{
    QTest::addColumn<QString>("there");
    QTest::addColumn<bool>("saved");

    QTest::newRow("nothing yet") << "none" << true;
    QTest::newRow("an older file") << "file:4800,2\r\n" << true;
    QTest::newRow("a longer older file") << "file:115200,12 and more that was there before\r\n" << true;
    // Left as it is, and said.
    QTest::newRow("a directory") << "dir" << false;
}

void tst_SettingsFiles::replace()
{
    QFETCH(QString, there);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString path = dir.filePath("comm.set");
    QVERIFY(put(path, there));
    QString problem;
    QCOMPARE(replaceSettingsFile(path, QByteArrayView("9600,3\r\n"), &problem), saved);
    if (saved) {
        QCOMPARE(contentOf(path), QByteArray("9600,3\r\n"));
        QVERIFY(problem.isEmpty());
    } else {
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY2(problem.startsWith("comm.set "), qPrintable(problem));
    }
    // The new file was renamed into place: nothing of it is left beside.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{ "comm.set" });
}

void tst_SettingsFiles::recordingFile_data()
{
    QTest::addColumn<QString>("there");
    QTest::addColumn<bool>("truncate");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QByteArray>("after"); // once "row\r\n" is written

    QTest::newRow("a new file") << "none" << false << true << QByteArray("row\r\n");
    QTest::newRow("appended to") << "file:header\r\n" << false << true << QByteArray("header\r\nrow\r\n");
    QTest::newRow("emptied first") << "file:header\r\nold\r\n" << true << true << QByteArray("row\r\n");
    QTest::newRow("a directory") << "dir" << false << false << QByteArray();
}

void tst_SettingsFiles::recordingFile()
{
    QFETCH(QString, there);
    QFETCH(bool, truncate);
    QFETCH(bool, opened);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("readings.csv");
    QVERIFY(put(path, there));
    QFile file;
    QString problem;
    QCOMPARE(openRecordingFile(file, path, truncate, &problem), opened);
    if (!opened) {
        QVERIFY2(problem.contains("readings.csv"), qPrintable(problem));
        QVERIFY(!file.isOpen());
        return;
    }
    QCOMPARE(file.write("row\r\n"), qint64(5));
    file.close();
    QCOMPARE(contentOf(path), after);
}

QTEST_GUILESS_MAIN(tst_SettingsFiles)
#include "tst_settingsfiles.moc"
