// Both recordings (the traffic file, a CSV recording) by the settings files' rules: never opened
// through a link, a FIFO or a directory; a file deleted, moved or replaced by a link while
// writing keeps what was written and says where; a full disk is named and leaves whole rows.
#include "records/commissioningrecord.h"
#include "records/csvrecorder.h"
#include "serial/filenamebytes.h"
#include "records/trafficfile.h"

#include "link/replies.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <memory>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kCsvHeader = "time,station,lux,temperature,humidity,outcome\r\n";
const QByteArray kTrafficHeader = "time,direction,bytes,request,outcome,response_ms\r\n";
// Stands in the file that the tests point links at. Finding these bytes unchanged afterwards shows
// that nothing was written through the link.
const QByteArray kVictim = "the operator's own file\n";

// Records are 50 ms apart: n = 0 is sent at 14:07:09.000 (+08:00), n = 3 at 14:07:09.150, and each
// ends 12 ms later. The reply's registers 01F4, 0929 and 1770 are 500, 2345 and 6000, which the
// CSV row shows as 500, 23.45 and 60.
lux::Exchange answered(int n)
{
    lux::Exchange e;
    e.kind = lux::RequestKind::Measurement;
    e.station = 1;
    e.request = QByteArray::fromHex("01030000000305CB");
    e.sentAt = QDateTime::fromMSecsSinceEpoch(1709618829000 + qint64(n) * 50);
    e.endedAt = e.sentAt.addMSecs(12);
    e.responseMs = 12;
    e.outcome = lux::Outcome::Answered;
    e.reply = QByteArray::fromHex("01030601F4092917704D31");
    e.function = 0x03;
    lux::decodeReply(e);
    return e;
}

// Either recording behind one face: start, one record (a row, or a request and its answer)
// written at once, and everything it said (notices and the reason it stopped).
struct Recording
{
    // The tests own a recording through unique_ptr<Recording>, so the destructor has to be virtual
    // for the CsvRecorder or TrafficFile inside to be destroyed.
    virtual ~Recording() = default;
    virtual bool start(const QString &path) = 0;
    virtual QString error() const = 0;
    virtual void take(int n) = 0;
    virtual bool writing() const = 0;
    virtual void stop() = 0;
    // Filled in order of arrival by the lambdas of the derived classes. As a base member it
    // outlives their recorder, so a signal sent while that is being destroyed still finds it.
    QStringList said;
};

struct Csv : Recording
{
    CsvRecorder recorder;
    Csv()
    {
        QObject::connect(&recorder, &CsvRecorder::stopped, [this](const QString &why) {
            // An empty reason is left out, so a test can compare the whole list with the one
            // message it expects.
            if (!why.isEmpty())
                said << why;
        });
    }
    // Append, not Replace: on the empty regular file of whatTheNameHolds() the header must still
    // be written, or recordsIn() gives -2.
    bool start(const QString &path) override { return recorder.start(path, CsvRecorder::Mode::Append); }
    QString error() const override { return recorder.errorString(); }
    void take(int n) override { recorder.record(answered(n)); }
    bool writing() const override { return recorder.isRecording(); }
    void stop() override { recorder.stop(); }
};

struct Traffic : Recording
{
    TrafficFile file;
    Traffic()
    {
        QObject::connect(&file, &TrafficFile::stopped, [this](const QString &why) {
            if (!why.isEmpty())
                said << why;
        });
        QObject::connect(&file, &TrafficFile::notice, [this](const QString &text) { said << text; });
    }
    bool start(const QString &path) override { return file.start(path); }
    QString error() const override { return file.errorString(); }
    // One record is two lines. The first call gets a copy whose outcome is Open, for the "sent"
    // line with its empty outcome and time; the second gets the finished exchange. The flush at
    // the end brings both out before the test deletes, moves or counts anything.
    void take(int n) override
    {
        lux::Exchange open = answered(n);
        open.outcome = lux::Outcome::Open;
        file.takeStarted(open);
        file.takeEnded(answered(n));
        file.flush();
    }
    bool writing() const override { return file.isWriting(); }
    void stop() override { file.stop(); }
};

// Any name other than "csv" gives the traffic file, so the strings in the data tables must match
// exactly.
std::unique_ptr<Recording> recordingOf(const QString &kind)
{
    if (kind == "csv")
        return std::make_unique<Csv>();
    return std::make_unique<Traffic>();
}

// A file that cannot be opened reads the same as an empty one; recordsIn() therefore checks that
// the file exists before it calls this.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How many records a file holds, every line checked to be whole; -1 when it is not there (or
// not a regular file), -2 when a line is torn or the header missing.
int recordsIn(const QString &kind, const QString &path)
{
    // lstat looks at the name itself and does not follow a link. A link left at the recording's
    // name thus counts as -1, whatever its target holds.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    // Both patterns fix the minute at 14:07. Starting at second 09 with 20 records a second, that
    // holds for n up to 1019; a test that writes more would get -2 for whole lines.
    static const QRegularExpression csvRow(R"(^2024-03-05T14:07:\d\d\.\d{3}\+08:00,1,500,23.45,60,answered\r$)");
    static const QRegularExpression trafficRow(
        R"(^2024-03-05T14:07:\d\d\.\d{3}\+08:00,(sent,01 03 00 00 00 03 05 CB,measurement,,|received,01 03 06 01 F4 09 29 17 70 4D 31,measurement,answered,12)\r$)");
    const QByteArray header = kind == "csv" ? kCsvHeader : kTrafficHeader;
    const QByteArray content = readAll(path);
    if (!content.startsWith(header) || !content.endsWith("\r\n"))
        return -2;
    // Splitting at the line feed leaves the carriage return on each line, which the patterns
    // expect, and one empty piece after the last line, which is dropped. A file with only the
    // header gives that single empty piece and so counts 0 records.
    QList<QByteArray> lines = content.mid(header.size()).split('\n');
    lines.removeLast();
    for (const QByteArray &line : lines)
        if (!(kind == "csv" ? csvRow : trafficRow).match(QString::fromUtf8(line)).hasMatch())
            return -2;
    // A traffic record is two lines: the request and its answer.
    return kind == "csv" ? int(lines.size()) : int(lines.size() / 2);
}

} // namespace

class tst_RecordingFiles : public QObject
{
    Q_OBJECT
private slots:
    // In a POSIX TZ string the sign is reversed: CST-8 is eight hours ahead of UTC, the +08:00
    // that the patterns in recordsIn() demand.
    void initTestCase() { qputenv("TZ", "CST-8"); }
    void whatTheNameHolds_data();
    void whatTheNameHolds();
    void eventWhileWriting_data();
    void eventWhileWriting();
    void fullDisk_data();
    void fullDisk();
    void rotationThatCannotRename();
    void namesTakenAsBytes_data();
    void namesTakenAsBytes();
};

void tst_RecordingFiles::whatTheNameHolds_data()
{
    QTest::addColumn<QString>("recording");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal"); // empty: it starts

    // Both recordings get the same cases with the same wording, so a refusal that differs between
    // them fails here.
    for (const QString recording : { "csv", "traffic" }) {
        const QByteArray r = recording.toLatin1();
        QTest::newRow(r + ", regular file") << recording << "regular" << "";
        QTest::newRow(r + ", missing") << recording << "missing" << "";
        QTest::newRow(r + ", symlink to another file") << recording << "symlink" << "是符号链接，不是普通文件";
        QTest::newRow(r + ", symlink to nothing yet") << recording << "dangling" << "是符号链接，不是普通文件";
        QTest::newRow(r + ", FIFO without a reader") << recording << "fifo" << "是命名管道（FIFO），不是普通文件";
        QTest::newRow(r + ", directory") << recording << "directory" << "是目录，不是普通文件";
    }
}

// Puts the given kind of thing at the recording's name, then tries to start there. "missing"
// matches none of the branches, so the name stays free. Whatever the kind, the victim must be
// unchanged at the end and the dangling link's target must not have come into being.
void tst_RecordingFiles::whatTheNameHolds()
{
    QFETCH(QString, recording);
    QFETCH(QString, kind);
    QFETCH(QString, refusal);

    QTemporaryDir dir;
    const QString path = dir.filePath("record.csv");
    const QString victim = dir.filePath("victim.txt");
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kVictim);
    }
    const QByteArray name = QFile::encodeName(path);
    if (kind == "regular") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == "symlink") {
        QVERIFY(QFile::link(victim, path));
    } else if (kind == "dangling") {
        // The target does not exist. An open that followed the link and created the file would
        // make it, which the last check of this test would see.
        QVERIFY(QFile::link(dir.filePath("created-through-the-link"), path));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == "directory") {
        QVERIFY(QDir(dir.path()).mkdir("record.csv"));
    }

    auto r = recordingOf(recording);
    // A FIFO with no reader would hold an open that waits for one here for good.
    const bool started = r->start(path);
    if (refusal.isEmpty()) {
        QVERIFY2(started, qPrintable(r->error()));
        r->take(0);
        r->stop();
        QCOMPARE(recordsIn(recording, path), 1);
    } else {
        QVERIFY(!started);
        QVERIFY(!r->writing());
        QCOMPARE(r->error(), QStringLiteral("record.csv ") + refusal + QStringLiteral("，未写入"));
    }
    QCOMPARE(readAll(victim), kVictim);
    QVERIFY(!QFile::exists(dir.filePath("created-through-the-link")));
}

void tst_RecordingFiles::eventWhileWriting_data()
{
    QTest::addColumn<QString>("recording");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("said");      // what it says about {file} in {dir}
    QTest::addColumn<bool>("goesOn");       // still writing after the event
    QTest::addColumn<int>("atName");        // records at the file's name afterwards (-1 none)
    QTest::addColumn<int>("kept");          // records in record.kept.csv (-1 none)
    QTest::addColumn<int>("movedAway");     // records in the file it was moved to (-1 none)

    // Three records before the event, two after.
    QTest::newRow("csv, deleted") << "csv" << "deleted" << "文件在记录中被删除，已记录的内容已重新写回原处"
                                  << false << 3 << -1 << -1;
    // A CSV recording ends at the first record after the event, and neither that record nor the
    // next is kept: the count stays at 3, wherever those rows ended up.
    QTest::newRow("csv, replaced by a link")
        << "csv" << "link" << "文件在记录中被换成了别的文件（未写入它），已记录的 3 行保存在 {dir}/record.kept.csv"
        << false << -1 << 3 << -1;
    QTest::newRow("csv, moved") << "csv" << "moved" << "文件在记录中被移走或替换，已记录的行留在移走的文件中"
                                << false << -1 << -1 << 3;
    // The traffic file goes on under the same name: the 3 records put back and the 2 that follow
    // make 5.
    QTest::newRow("traffic, deleted")
        << "traffic" << "deleted" << "{file} 在写入中被删除，已写入的帧已重新写回原处；继续写入 {file}" << true << 5 << -1 << -1;
    // The 3 earlier records go to record.kept.csv. Going on at the old name is then refused
    // because a link is there, so this is the one traffic case that stops; both parts arrive as a
    // single message.
    QTest::newRow("traffic, replaced by a link")
        << "traffic" << "link"
        << "{file} 在写入中被换成了别的文件（未写入它），已写入的帧保存在 {dir}/record.kept.csv；record.csv 是符号链接，不是普通文件，未写入"
        << false << -1 << 3 << -1;
    // The 3 earlier records left with the moved file, so the new file at the old name holds just
    // the 2 later ones.
    QTest::newRow("traffic, moved") << "traffic" << "moved"
                                    << "{file} 在写入中被移走，已写入的帧留在移走的文件中；继续写入 {file}" << true << 2 << -1 << 3;
}

void tst_RecordingFiles::eventWhileWriting()
{
    QFETCH(QString, recording);
    QFETCH(QString, event);
    QFETCH(QString, said);
    QFETCH(bool, goesOn);
    QFETCH(int, atName);
    QFETCH(int, kept);
    QFETCH(int, movedAway);

    QTemporaryDir dir;
    const QString path = dir.filePath("record.csv");
    const QString victim = dir.filePath("victim.txt");
    const QString away = dir.filePath("away.csv");
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kVictim);
    }
    auto r = recordingOf(recording);
    QVERIFY(r->start(path));
    for (int n = 0; n < 3; ++n)
        r->take(n);

    if (event == "deleted") {
        QVERIFY(QFile::remove(path));
    } else if (event == "link") {
        // The name has to be free first, as creating a link does not replace an existing file.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(victim, path));
    } else if (event == "moved") {
        QVERIFY(QFile::rename(path, away));
    }
    for (int n = 3; n < 5; ++n)
        r->take(n);

    // Exactly one message is expected although two records follow the event, so repeating it at
    // the second record would fail here.
    QCOMPARE(r->said, QStringList{ QString(said).replace("{file}", path).replace("{dir}", dir.path()) });
    // Asked before stop(), which would end a recording that is still going on.
    QCOMPARE(r->writing(), goesOn);
    r->stop();
    QCOMPARE(recordsIn(recording, path), atName);
    QCOMPARE(recordsIn(recording, dir.filePath("record.kept.csv")), kept);
    QCOMPARE(recordsIn(recording, away), movedAway);
    QCOMPARE(readAll(victim), kVictim);
}

void tst_RecordingFiles::fullDisk_data()
{
    QTest::addColumn<QString>("recording");
    QTest::newRow("csv") << "csv";
    QTest::newRow("traffic") << "traffic";
}

void tst_RecordingFiles::fullDisk()
{
    QFETCH(QString, recording);
    // A 16 KiB tmpfs in a mount namespace of this process alone: gone with it, whatever happens.
    static const bool isolated = ::unshare(CLONE_NEWNS) == 0
        && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    // The two calls are joined by &&, so mounts are made private only once unshare has succeeded,
    // never in the namespace shared with the rest of the system. Private matters because a copied
    // namespace can still pass new mounts back. The static makes this happen once for both data
    // rows.
    if (!isolated)
        QSKIP("a small tmpfs needs a mount namespace of its own (root or CAP_SYS_ADMIN)");
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    QCOMPARE(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=16k"), 0);
    // Locals are destroyed in reverse order: first the recording with its open file, then this
    // mount, then the temporary directory underneath. The guard also runs when a check returns
    // early, and MNT_DETACH lets the unmount succeed even if a file is still open.
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });

    const QString path = dir.filePath("record.csv");
    auto r = recordingOf(recording);
    QVERIFY(r->start(path));
    int taken = 0;
    // taken also counts the record that failed, hence the taken - 1 below. The upper bound ends
    // the loop if the full disk is never noticed.
    while (r->writing() && taken < 100000)
        r->take(taken++);

    QVERIFY(!r->writing());
    QCOMPARE(r->said, QStringList{ "磁盘已满" });
    const int whole = recordsIn(recording, path);
    // A CSV row is 55 bytes and the header 47, so 16384 bytes hold about 297 rows. The low bound
    // of 10 only makes sure that real writing came before the failure.
    QVERIFY2(whole > 10, qPrintable(QString::number(whole)));
    // Every record before the one that did not fit, and nothing of that one.
    QCOMPARE(whole, taken - 1);
}

void tst_RecordingFiles::rotationThatCannotRename()
{
    // A directory where the first earlier file goes: the full file cannot be renamed.
    QTemporaryDir dir;
    const QString path = dir.filePath("record.csv");
    // The inner directory keeps record.1.csv from being empty, so it can neither be replaced by
    // renaming a file onto it nor be removed as an empty directory.
    QVERIFY(QDir(dir.path()).mkpath("record.1.csv/inside"));
    // Used directly and not through recordingOf(), because Recording::start() has no way to pass
    // the two extra arguments.
    Traffic traffic;
    QVERIFY(traffic.file.start(path, 1024, 2));
    int n = 0;
    // A record takes 74 + 97 = 171 bytes in its two lines, so 20 of them far exceed the 1024 given
    // to start(). The loop ends at the first message.
    while (traffic.said.isEmpty() && n < 20)
        traffic.take(n++);
    QCOMPARE(traffic.said.size(), 1);
    // Only the beginning and the end are compared; the text between them is the reason for the
    // failed rename.
    QVERIFY2(traffic.said.first().startsWith("无法改名为 " + dir.filePath("record.1.csv") + "："),
             qPrintable(traffic.said.first()));
    QVERIFY2(traffic.said.first().endsWith("；接着写入 " + dir.filePath("record.new1.csv")),
             qPrintable(traffic.said.first()));
    QVERIFY(traffic.writing());
    traffic.take(n++);
    traffic.stop();
    // Every record is in one of the two files, whole.
    const int first = recordsIn("traffic", path);
    const int second = recordsIn("traffic", dir.filePath("record.new1.csv"));
    QVERIFY(first > 0);
    // The record during which the message came and the one taken after it.
    QVERIFY(second >= 2);
    // This also catches a request parted from its answer, since recordsIn() halves the lines and
    // rounds down: 7 records split into 11 and 3 lines would count as 5 + 1 = 6.
    QCOMPARE(first + second, n);
}

void tst_RecordingFiles::namesTakenAsBytes_data()
{
    QTest::addColumn<QString>("recording"); // csv, traffic or commissioning
    QTest::addColumn<QByteArray>("name");
    for (const QString recording : { "csv", "traffic", "commissioning" }) {
        const QByteArray r = recording.toLatin1();
        // The bytes FF and FE occur nowhere in valid UTF-8, so an ordinary decoding to QString
        // would lose them.
        QTest::newRow(r + ", invalid UTF-8") << recording << QByteArray("night\xFF\xFE.csv");
        // E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence that the dot breaks off.
        QTest::newRow(r + ", Latin-1") << recording << QByteArray("caf\xE9.csv");
        QTest::newRow(r + ", Chinese") << recording << QByteArray("\xE5\xA4\x9C\xE9\x97\xB4.csv");
    }
}

// A name that came from the command line as bytes is the name created, byte for byte.
void tst_RecordingFiles::namesTakenAsBytes()
{
    QFETCH(QString, recording);
    QFETCH(QByteArray, name);
    QTemporaryDir dir;
    // Directory and name are joined as bytes and converted once. The resulting QString must encode
    // back to the same bytes wherever the file is opened.
    const QString path = fileNameFromBytes(QFile::encodeName(dir.path()) + '/' + name);
    if (recording == "commissioning") {
        lux::CommissionedSensor sensor;
        sensor.at = QDateTime::currentDateTimeUtc();
        sensor.newAddress = 7;
        sensor.verified = true;
        QCOMPARE(CommissioningRecord::append(path, sensor), QString());
        // Reading back through the same path shows that the reader finds the file under these
        // bytes too.
        QCOMPARE(CommissioningRecord::verifiedAddresses(path), QSet<int>{ 7 });
    } else {
        auto r = recordingOf(recording);
        QVERIFY2(r->start(path), qPrintable(r->error()));
        r->take(0);
        r->stop();
    }
    QList<QByteArray> entries;
    // readdir gives the names as the bytes on disk, with no decoding in between that could hide a
    // difference. If the directory cannot be opened, the list stays empty and the comparison
    // fails.
    if (DIR *listing = ::opendir(QFile::encodeName(dir.path()).constData())) {
        while (const dirent *entry = ::readdir(listing)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                entries << QByteArray(entry->d_name);
        }
        ::closedir(listing);
    }
    // Exactly one entry: a second file under an altered name, or a leftover helper file, would
    // fail here as well.
    QCOMPARE(entries, QList<QByteArray>{ name });
    struct stat info {};
    QCOMPARE(::stat((QFile::encodeName(dir.path()) + '/' + name).constData(), &info), 0);
    QVERIFY(info.st_size > 0);
}

QTEST_GUILESS_MAIN(tst_RecordingFiles)
#include "tst_recordingfiles.moc"
