// The records feed without a window: what it keeps of a run of published exchanges, and when it
// tells the trend's views that a reading came.
#include "records/recordsfeed.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

lux::Exchange exchange(lux::RequestKind kind, lux::Outcome outcome, qint64 endedMs, const char *request,
                       const char *reply = "")
{
    lux::Exchange e;
    e.kind = kind;
    e.station = 1;
    e.request = QByteArray::fromHex(request);
    e.reply = QByteArray::fromHex(reply);
    e.sentAt = QDateTime::fromMSecsSinceEpoch(endedMs - 12);
    e.outcome = outcome;
    if (outcome != lux::Outcome::Open)
        e.endedAt = QDateTime::fromMSecsSinceEpoch(endedMs);
    if (outcome == lux::Outcome::Answered && kind == lux::RequestKind::Measurement)
        e.registers = { 500, 2345, 6000 };
    return e;
}

} // namespace

class tst_RecordsFeed : public QObject
{
    Q_OBJECT
private slots:
    void keepsWhatIsPublished();
};

void tst_RecordsFeed::keepsWhatIsPublished()
{
    using lux::Outcome;
    using lux::RequestKind;
    qputenv("TZ", "CST-8");
    QTemporaryDir dir;
    RecordsFeed feed;
    feed.setPort(QStringLiteral("COM1"));
    QSignalSpy trendChanged(&feed, &RecordsFeed::trendChanged);
    QVERIFY(feed.recorder().start(dir.filePath("readings.csv"), CsvRecorder::Mode::Replace));
    QVERIFY(feed.trafficFile().start(dir.filePath("traffic.csv")));

    const qint64 at = 1709618829042;
    const char *measure = "01030000000305CB";
    // A measurement answered, a parameter read nobody answered, bytes nobody asked for, and a
    // measurement that was not answered.
    feed.started(exchange(RequestKind::Measurement, Outcome::Open, at, measure));
    feed.record(exchange(RequestKind::Measurement, Outcome::Answered, at, measure, "01030601F4092917704D31"));
    QCOMPARE(trendChanged.size(), 1);
    feed.started(exchange(RequestKind::ParameterRead, Outcome::Open, at + 1000, "010300040001C5CB"));
    feed.record(exchange(RequestKind::ParameterRead, Outcome::Unanswered, at + 1000, "010300040001C5CB"));
    feed.record(exchange(RequestKind::Unsolicited, Outcome::Unsolicited, at + 1500, "", "55AA"));
    QCOMPARE(trendChanged.size(), 1);
    feed.started(exchange(RequestKind::Measurement, Outcome::Open, at + 2000, measure));
    feed.record(exchange(RequestKind::Measurement, Outcome::Unanswered, at + 2000, measure));
    QCOMPARE(trendChanged.size(), 2);

    // Every frame in the log: three sent, two answers or their absence, the stray bytes, the
    // last request's missing answer.
    feed.trafficLog().flush();
    QCOMPARE(feed.trafficLog().rowCount(), 7);
    QCOMPARE(feed.trafficLog().index(5, TrafficLogModel::BytesColumn).data().toString(), "01 03 00 00 00 03 05 CB");

    // The same frames in the traffic file, in the export's columns.
    feed.trafficFile().flush();
    QFile traffic(dir.filePath("traffic.csv"));
    QVERIFY(traffic.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = traffic.readAll().split('\n');
    QCOMPARE(lines.size(), 1 + 7 + 1);
    QCOMPARE(lines[0], "time,direction,bytes,request,outcome,response_ms\r");
    QCOMPARE(lines[2], "2024-03-05T14:07:09.042+08:00,received,01 03 06 01 F4 09 29 17 70 4D 31,measurement,answered,\r");
    QCOMPARE(lines[5], "2024-03-05T14:07:10.542+08:00,received,55 AA,unsolicited,unsolicited,\r");
    QCOMPARE(lines[7], "2024-03-05T14:07:11.042+08:00,received,,measurement,unanswered,\r");

    // Another sensor, also station 1, read once the window opened COM5.
    feed.setPort(QStringLiteral("COM5"));
    feed.record(exchange(RequestKind::Measurement, Outcome::Answered, at + 3000, measure, "01030601F4092917704D31"));
    QCOMPARE(trendChanged.size(), 3);

    // The trend: the answered reading of station 1 on each port, apart; the unanswered one only
    // counts towards a break.
    const TrendSeries &trend = feed.trend();
    QCOMPARE(trend.keys(), (std::vector<TrendKey>{ { "COM1", 1 }, { "COM5", 1 } }));
    const StationTrend *station = trend.at({ "COM1", 1 });
    QCOMPARE(station->size(), std::size_t(1));
    QCOMPARE(station->values(0)[0], 500.0f);
    QCOMPARE(station->times()[0], at);
    QCOMPARE(trend.at({ "COM5", 1 })->times()[0], at + 3000);
    QCOMPARE(trend.latest(), at + 3000);

    // The recording: the three measurements only.
    QCOMPARE(feed.recorder().rowCount(), 3);
}

QTEST_GUILESS_MAIN(tst_RecordsFeed)
#include "tst_recordsfeed.moc"
