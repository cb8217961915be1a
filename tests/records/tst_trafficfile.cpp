// The traffic file: the frames in the export's columns, appended in batches, rotated at its size
// limit keeping the newest files, continued after a restart, and whole after a SIGKILL.
#include "records/trafficfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray header = "time,direction,bytes,request,outcome,response_ms\r\n";

// One measurement of a 50 ms loop, the n-th: the request at n * 50 ms after 14:07:09.000 (in
// China), the answer 12 ms later.
lux::Exchange tick(int n, lux::Outcome outcome)
{
    lux::Exchange e;
    e.kind = lux::RequestKind::Measurement;
    e.station = 1;
    e.request = QByteArray::fromHex("01030000000305CB");
    e.sentAt = QDateTime::fromMSecsSinceEpoch(1709618829000 + qint64(n) * 50);
    e.outcome = outcome;
    if (outcome != lux::Outcome::Open) {
        e.endedAt = e.sentAt.addMSecs(12);
        e.responseMs = 12;
    }
    if (outcome == lux::Outcome::Answered)
        e.reply = QByteArray::fromHex("01030601F4092917704D31");
    return e;
}

void feed(TrafficFile &file, int n)
{
    file.takeStarted(tick(n, lux::Outcome::Open));
    file.takeEnded(tick(n, lux::Outcome::Answered));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The lines of a file after its header, each checked to be a whole frame's line.
QList<QByteArray> frameLines(const QByteArray &content)
{
    static const QRegularExpression line(
        R"(^2024-03-05T\d\d:\d\d:\d\d\.\d{3}\+08:00,(sent,01 03 00 00 00 03 05 CB,measurement,,|received,01 03 06 01 F4 09 29 17 70 4D 31,measurement,answered,12|received,,measurement,unanswered,12)\r$)");
    if (!content.startsWith(header) || !content.endsWith("\r\n"))
        return { "<not whole>" };
    QList<QByteArray> lines = content.mid(header.size()).split('\n');
    lines.removeLast();
    for (const QByteArray &l : lines)
        if (!line.match(QString::fromUtf8(l)).hasMatch())
            return { "<bad line> " + l };
    return lines;
}

} // namespace

class tst_TrafficFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("TZ", "CST-8"); }
    void batches();
    void rotation();
    void continuesAfterRestart();
    void survivesSigkill();
    void unwritableFile();
};

void tst_TrafficFile::batches()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("traffic.csv");
    TrafficFile file;
    QSignalSpy written(&file, &TrafficFile::written);
    QVERIFY(file.start(path));
    QCOMPARE(readAll(path), header);

    // Frames wait for their batch, which goes out by itself.
    feed(file, 0);
    file.takeEnded(tick(1, lux::Outcome::Unanswered));
    QCOMPARE(readAll(path), header);
    QVERIFY(written.wait(5000));
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first().first().toLongLong(), 3);
    QCOMPARE(readAll(path), header
                 + "2024-03-05T14:07:09.000+08:00,sent,01 03 00 00 00 03 05 CB,measurement,,\r\n"
                   "2024-03-05T14:07:09.012+08:00,received,01 03 06 01 F4 09 29 17 70 4D 31,measurement,answered,12\r\n"
                   "2024-03-05T14:07:09.062+08:00,received,,measurement,unanswered,12\r\n");

    // Stopping writes what was gathered.
    feed(file, 2);
    file.stop();
    QVERIFY(!file.isWriting());
    QCOMPARE(frameLines(readAll(path)).size(), 5);
    feed(file, 3);
    file.flush();
    QCOMPARE(frameLines(readAll(path)).size(), 5);
}

void tst_TrafficFile::rotation()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("traffic.csv");
    TrafficFile file;
    // Lines of 74 and 97 bytes, the header 50, a batch of two ticks 342: a 1024-byte file holds
    // two batches.
    QVERIFY(file.start(path, 1024, 3));
    for (int n = 0; n < 40; ++n) {
        feed(file, n);
        if (n % 2 == 1)
            file.flush();
    }
    QCOMPARE(file.frameCount(), 80);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{ "traffic.1.csv", "traffic.2.csv", "traffic.csv" }));
    QByteArrayList kept;
    for (const char *name : { "traffic.2.csv", "traffic.1.csv", "traffic.csv" }) {
        const QByteArray content = readAll(dir.filePath(name));
        QVERIFY2(content.size() <= 1024, name);
        const QList<QByteArray> lines = frameLines(content);
        QCOMPARE(lines.size(), 8); // two batches a file
        kept += lines;
    }
    // The newest 24 frames (ticks 28 to 39), in order.
    QCOMPARE(kept.first(), "2024-03-05T14:07:10.400+08:00,sent,01 03 00 00 00 03 05 CB,measurement,,\r");
    QCOMPARE(kept.last(),
             "2024-03-05T14:07:10.962+08:00,received,01 03 06 01 F4 09 29 17 70 4D 31,measurement,answered,12\r");
    for (qsizetype i = 1; i < kept.size(); ++i)
        QVERIFY(kept[i - 1].left(29) <= kept[i].left(29));

    // Keeping a single file starts it afresh: the 734 bytes there take one more tick, then tick
    // 41 begins a new file.
    QVERIFY(file.start(path, 1024, 1));
    for (int n = 40; n < 44; ++n) {
        feed(file, n);
        file.flush();
    }
    const QList<QByteArray> single = frameLines(readAll(path));
    QCOMPARE(single.size(), 6);
    QCOMPARE(single.first(), "2024-03-05T14:07:11.050+08:00,sent,01 03 00 00 00 03 05 CB,measurement,,\r");
    QCOMPARE(TrafficFile::rotatedName("/logs/traffic", 2), "/logs/traffic.2");
    QCOMPARE(TrafficFile::rotatedName("/logs/bus.a.csv", 1), "/logs/bus.a.1.csv");
}

void tst_TrafficFile::continuesAfterRestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("traffic.csv");
    {
        QFile cut(path);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(header + "2024-03-05T14:07:09.000+08:00,sent,01 03"); // a line the disk cut short
    }
    TrafficFile file;
    QVERIFY(file.start(path));
    feed(file, 1);
    file.stop();
    QCOMPARE(readAll(path), header
                 + "2024-03-05T14:07:09.000+08:00,sent,01 03\r\n"
                   "2024-03-05T14:07:09.050+08:00,sent,01 03 00 00 00 03 05 CB,measurement,,\r\n"
                   "2024-03-05T14:07:09.062+08:00,received,01 03 06 01 F4 09 29 17 70 4D 31,measurement,answered,12\r\n");
}

void tst_TrafficFile::survivesSigkill()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("traffic.csv");
    QProcess writer;
    writer.start(QCoreApplication::applicationDirPath() + "/luxtrafficwriter", { path });
    QVERIFY2(writer.waitForStarted(10000), qPrintable(writer.errorString()));
    // The frames the writer said it had handed to the system, batch by batch.
    QByteArray said;
    const auto flushed = [&] {
        said += writer.readAllStandardOutput();
        const QList<QByteArray> counts = said.trimmed().split('\n');
        return said.endsWith('\n') ? counts.last().toLongLong() : counts.value(counts.size() - 2).toLongLong();
    };
    // Killed in the middle of its run, once a few batches have gone out.
    QTRY_VERIFY_WITH_TIMEOUT(flushed() >= 200, 30000);
    writer.kill(); // SIGKILL
    QVERIFY(writer.waitForFinished(10000));
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    const qint64 last = flushed();

    // Every frame of every batch it finished is there, each line whole.
    const QList<QByteArray> lines = frameLines(readAll(path));
    QVERIFY2(lines.size() >= last, lines.value(0).constData());
    QCOMPARE(lines.size() % 2, 0); // a batch holds whole ticks
}

void tst_TrafficFile::unwritableFile()
{
    QTemporaryDir dir;
    TrafficFile file;
    QVERIFY(!file.start(dir.filePath("missing/traffic.csv")));
    QVERIFY(!file.isWriting());
    QVERIFY(!file.errorString().isEmpty());
    feed(file, 0);
    file.flush();
    QVERIFY(!QFile::exists(dir.filePath("missing/traffic.csv")));
}

QTEST_GUILESS_MAIN(tst_TrafficFile)
#include "tst_trafficfile.moc"
