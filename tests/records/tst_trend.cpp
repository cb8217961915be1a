// The trend: readings kept by port and station with the breaks of their lines, the min/max decimation per
// pixel column, the time window the operator zooms and pans, and the axes' ticks and bounds.
#include "records/trend.h"

#include <QTest>

#include <cmath>
#include <limits>

using Segments = QList<QList<QPointF>>;

namespace {

constexpr float gap = std::numeric_limits<float>::quiet_NaN();

Segments toList(const std::vector<std::vector<QPointF>> &segments)
{
    Segments result;
    for (const auto &segment : segments)
        result.append(QList<QPointF>(segment.begin(), segment.end()));
    return result;
}

// A measurement whose reply carried `registers` from register `start` on.
lux::Exchange measurement(lux::Outcome outcome, qint64 atMs, QList<quint16> registers, quint16 start = 0)
{
    lux::Exchange e;
    e.kind = lux::RequestKind::Measurement;
    e.station = 1;
    e.request = QByteArray::fromHex("01030000000305CB");
    e.sentAt = QDateTime::fromMSecsSinceEpoch(atMs - 20);
    e.endedAt = QDateTime::fromMSecsSinceEpoch(atMs);
    e.outcome = outcome;
    e.function = 0x03;
    e.startRegister = start;
    e.registers = std::move(registers);
    return e;
}

} // namespace

class tst_Trend : public QObject
{
    Q_OBJECT
private slots:
    void decimate_data();
    void decimate();
    void peakSurvivesThousandsPerColumn();
    void lineBreaks_data();
    void lineBreaks();
    void noisyLineStaysOnePiece();
    void oldReadingsBucketed();
    void growsInChunks();
    void seriesFromExchanges();
    void seriesByPortAndStation_data();
    void seriesByPortAndStation();
    void range();
    void timeTicks_data();
    void timeTicks();
    void valueRange_data();
    void valueRange();
    void nearest();
};

void tst_Trend::decimate_data()
{
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<float>>("values");
    QTest::addColumn<QList<quint8>>("breaks");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("columns");
    QTest::addColumn<Segments>("segments");

    using P = QPointF;
    using B = QList<quint8>;
    QTest::newRow("nothing") << QList<qint64>{} << QList<float>{} << B{} << qint64(0) << qint64(10) << 10
                             << Segments{};
    QTest::newRow("no columns") << QList<qint64>{ 1, 2 } << QList<float>{ 1, 2 } << B{ 0, 0 } << qint64(0)
                                << qint64(10) << 0 << Segments{};
    QTest::newRow("empty window") << QList<qint64>{ 1, 2 } << QList<float>{ 1, 2 } << B{ 0, 0 } << qint64(5)
                                  << qint64(5) << 10 << Segments{};
    QTest::newRow("fewer readings than columns: all of them")
        << QList<qint64>{ 0, 3, 6, 9 } << QList<float>{ 4, 2, 7, 1 } << B{ 0, 0, 0, 0 } << qint64(0) << qint64(10)
        << 10 << Segments{ { P(0, 4), P(3, 2), P(6, 7), P(9, 1) } };
    QTest::newRow("min and max per column, in time order")
        << QList<qint64>{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } << QList<float>{ 5, 1, 9, 3, 4, 2, 8, 8, 0, 7 }
        << B(10, 0) << qint64(0) << qint64(10) << 2 << Segments{ { P(1, 1), P(2, 9), P(6, 8), P(8, 0) } };
    QTest::newRow("flat column: one point")
        << QList<qint64>{ 0, 1, 2 } << QList<float>{ 3, 3, 3 } << B{ 0, 0, 0 } << qint64(0) << qint64(10) << 1
        << Segments{ { P(0, 3) } };
    QTest::newRow("negative values")
        << QList<qint64>{ 0, 1, 2, 3 } << QList<float>{ -5.36f, -0.02f, -12.5f, 0 } << B{ 0, 0, 0, 0 } << qint64(0)
        << qint64(4) << 1 << Segments{ { P(2, -12.5), P(3, 0) } };
    QTest::newRow("a break between columns breaks the line")
        << QList<qint64>{ 0, 1, 8, 9 } << QList<float>{ 1, 2, 3, 4 } << B{ 0, 0, 1, 0 } << qint64(0) << qint64(12)
        << 3 << Segments{ { P(0, 1), P(1, 2) }, { P(8, 3), P(9, 4) } };
    QTest::newRow("a break within a column is narrower than a pixel")
        << QList<qint64>{ 0, 2, 5 } << QList<float>{ 1, 2, 3 } << B{ 0, 1, 0 } << qint64(0) << qint64(8) << 2
        << Segments{ { P(0, 1), P(2, 2), P(5, 3) } };
    QTest::newRow("a value missing in one channel neither draws nor breaks")
        << QList<qint64>{ 0, 3, 5 } << QList<float>{ 1, gap, 3 } << B{ 0, 0, 0 } << qint64(0) << qint64(8) << 4
        << Segments{ { P(0, 1), P(5, 3) } };
    QTest::newRow("a break at a reading without this channel's value still breaks")
        << QList<qint64>{ 0, 4, 6 } << QList<float>{ 1, gap, 3 } << B{ 0, 1, 0 } << qint64(0) << qint64(8) << 4
        << Segments{ { P(0, 1) }, { P(6, 3) } };
    QTest::newRow("columns without readings are bridged")
        << QList<qint64>{ 0, 90 } << QList<float>{ 1, 2 } << B{ 0, 0 } << qint64(0) << qint64(100) << 10
        << Segments{ { P(0, 1), P(90, 2) } };
    QTest::newRow("the readings next to the window lead the line to its edges")
        << QList<qint64>{ -20, -5, 5, 15, 30 } << QList<float>{ 9, 1, 2, 3, 9 } << B{ 0, 0, 0, 0, 0 } << qint64(0)
        << qint64(10) << 10 << Segments{ { P(-5, 1), P(5, 2), P(15, 3) } };
    QTest::newRow("a break after the reading before the window")
        << QList<qint64>{ -5, 5, 6 } << QList<float>{ 1, 2, 3 } << B{ 0, 1, 0 } << qint64(0) << qint64(10) << 10
        << Segments{ { P(-5, 1) }, { P(5, 2), P(6, 3) } };
    QTest::newRow("the last column holds the window's end")
        << QList<qint64>{ 0, 9, 10 } << QList<float>{ 1, 2, 5 } << B{ 0, 0, 0 } << qint64(0) << qint64(10) << 2
        << Segments{ { P(0, 1), P(9, 2), P(10, 5) } };
}

void tst_Trend::decimate()
{
    QFETCH(QList<qint64>, times);
    QFETCH(QList<float>, values);
    QFETCH(QList<quint8>, breaks);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, columns);
    QFETCH(Segments, segments);
    QCOMPARE(toList(decimateTrend(times, values, breaks, from, to, columns)), segments);
}

void tst_Trend::peakSurvivesThousandsPerColumn()
{
    // An hour of a 50 ms loop on 800 columns: 90 readings a column; one spike among them.
    std::vector<qint64> times;
    std::vector<float> values;
    for (qint64 i = 0; i < 72000; ++i) {
        times.push_back(i * 50);
        values.push_back(i == 40001 ? 900.0f : 500.0f);
    }
    const std::vector<quint8> breaks(times.size(), 0);
    const auto segments = decimateTrend(times, values, breaks, 0, 3600000, 800);
    QCOMPARE(segments.size(), std::size_t(1));
    QVERIFY(segments[0].size() <= 1600);
    QCOMPARE(segments[0].size(), std::size_t(801)); // every column one point, the spike's column two
    QVERIFY(std::find(segments[0].begin(), segments[0].end(), QPointF(40001 * 50, 900)) != segments[0].end());
}

// A station read in a loop, as a pattern: 'A' a reading answered responseMs after its request,
// 'x' one that went unanswered after timeoutMs, '-' an interval in which nothing was asked. The
// next request goes one interval after the last, or at once when the last took longer.
void tst_Trend::lineBreaks_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QList<int>>("breaks"); // answered readings (counted from 0) the line breaks before

    QTest::newRow("steady loop") << "AAAAAA" << 1000 << 500 << QList<int>{};
    QTest::newRow("one reply lost") << "AAAxAAA" << 1000 << 500 << QList<int>{};
    QTest::newRow("every other reply lost") << "AxAxAxAxA" << 1000 << 500 << QList<int>{};
    QTest::newRow("two lost in a row: three intervals apart") << "AAxxAA" << 1000 << 500 << QList<int>{};
    QTest::newRow("three lost in a row: four intervals apart") << "AAxxxAA" << 1000 << 500 << QList<int>{ 2 };
    QTest::newRow("a dead sensor comes back") << "AAxxxxxxxxAA" << 1000 << 500 << QList<int>{ 2 };
    QTest::newRow("lost replies wait for a long timeout") << "AAAxAAxAA" << 50 << 1000 << QList<int>{};
    QTest::newRow("a dead sensor behind a long timeout") << "AAAxxxAA" << 50 << 1000 << QList<int>{ 3 };
    QTest::newRow("a pause of two intervals is bridged") << "AAA--AAA" << 1000 << 500 << QList<int>{};
    QTest::newRow("a pause of three intervals breaks") << "AAA---AAA" << 1000 << 500 << QList<int>{ 3 };
    QTest::newRow("a pause of 4.5 minutes breaks") << "AAAA" + QString(270, '-') + "AAAA" << 1000 << 500
                                                   << QList<int>{ 4 };
    QTest::newRow("a lost reply after a pause") << "AAA" + QString(20, '-') + "xAA" << 1000 << 500
                                                << QList<int>{ 3 };
    QTest::newRow("one reply lost and a pause of two") << "AAx--AA" << 1000 << 500 << QList<int>{ 2 };
}

void tst_Trend::lineBreaks()
{
    QFETCH(QString, pattern);
    QFETCH(int, intervalMs);
    QFETCH(int, timeoutMs);
    QFETCH(QList<int>, breaks);

    constexpr qint64 responseMs = 20;
    const qint64 start = 1709618829000;
    TrendSeries series;
    qint64 next = start;
    for (const QChar c : pattern) {
        if (c == '-') {
            next += intervalMs;
            continue;
        }
        const bool answered = c == 'A';
        const qint64 ended = next + (answered ? responseMs : timeoutMs);
        series.append({ {}, 7 }, next, ended, answered ? std::optional<std::array<float, 3>>({ 500, 23.5f, 60 }) : std::nullopt);
        next = std::max(next + intervalMs, ended);
    }
    const StationTrend *station = series.at({ {}, 7 });
    QVERIFY(station);
    QCOMPARE(station->size(), std::size_t(pattern.count('A')));
    QList<int> found;
    for (std::size_t i = 0; i < station->size(); ++i)
        if (station->breaks()[i])
            found.append(int(i));
    QCOMPARE(found, breaks);
}

void tst_Trend::noisyLineStaysOnePiece()
{
    // Ten minutes of a 50 ms loop losing one reply in twenty, now and then two in a row: one
    // curve, one piece, whatever the width it is drawn at.
    TrendSeries series;
    quint32 random = 1;
    qint64 next = 0;
    int lostInARow = 0;
    for (int n = 0; n < 12000; ++n) {
        random = random * 1664525u + 1013904223u;
        const bool lost = lostInARow < 2 && ((random >> 16) % 20 == 0 || n % 997 == 0 || n % 997 == 1);
        lostInARow = lost ? lostInARow + 1 : 0;
        const qint64 ended = next + (lost ? 300 : 15);
        series.append({ {}, 1 }, next, ended, lost ? std::nullopt : std::optional<std::array<float, 3>>({ float(n % 7), 20, 50 }));
        next = std::max(next + 50, ended);
    }
    const StationTrend &station = *series.at({ {}, 1 });
    QVERIFY(station.size() > 11000);
    QCOMPARE(std::count(station.breaks().begin(), station.breaks().end(), quint8(1)), 0);
    for (const int columns : { 100, 1000, 100000 })
        QCOMPARE(decimateTrend(station.times(), station.values(0), station.breaks(), 0, next, columns).size(),
                 std::size_t(1));
}

void tst_Trend::oldReadingsBucketed()
{
    // Half an hour of a 50 ms loop: a spike at 4:10, a dip of humidity at 4:20, and the sensor
    // silent from 6:40 for two seconds.
    TrendSeries series;
    for (int n = 0; n < 36000; ++n) {
        if (n >= 8000 && n < 8040)
            series.append({ {}, 1 }, n * 50, n * 50 + 10, std::nullopt);
        else
            series.append({ {}, 1 }, n * 50, n * 50 + 10, std::array<float, 3>{ n == 5000 ? 900.0f : 500.0f, 20, n == 5200 ? 10.0f : 50.0f });
    }
    const StationTrend &station = *series.at({ {}, 1 });
    // The last 12 000 to 24 000 readings whole, the others two a second.
    QVERIFY2(station.size() < 24000 + 2 * 1200, QByteArray::number(qulonglong(station.size())));
    QCOMPARE(station.times().back(), 35999 * 50 + 10);
    QVERIFY(std::is_sorted(station.times().begin(), station.times().end()));
    QCOMPARE(std::count(station.breaks().begin(), station.breaks().end(), quint8(1)), 1);

    // What a view of the whole half hour shows is what it showed of the whole readings: the
    // spike, the dip, the break.
    const auto segments = decimateTrend(station.times(), station.values(0), station.breaks(), 0, 1'800'000, 1000);
    QCOMPARE(segments.size(), std::size_t(2));
    QCOMPARE(segments[0].back().x(), 7999 * 50 + 10);
    QCOMPARE(segments[1].front().x(), 8040 * 50 + 10);
    qreal highest = 0;
    for (const auto &segment : segments)
        for (const QPointF &point : segment)
            highest = std::max(highest, point.y());
    QCOMPARE(highest, 900.0);
    const auto humidity = decimateTrend(station.times(), station.values(2), station.breaks(), 0, 1'800'000, 1000);
    qreal lowest = 100;
    for (const auto &segment : humidity)
        for (const QPointF &point : segment)
            lowest = std::min(lowest, point.y());
    QCOMPARE(lowest, 10.0);
}

void tst_Trend::growsInChunks()
{
    // Two hours of a 50 ms loop: room is taken a chunk at a time, never doubled, and what was
    // taken is used again once the older readings are bucketed.
    TrendSeries series;
    std::size_t largest = 0;
    std::size_t capacity = 0;
    for (qint64 n = 0; n < 144'000; ++n) {
        series.append({ "COM1", 1 }, n * 50, n * 50 + 10, std::array<float, 3>{ float(n % 100), 20, 50 });
        const StationTrend &readings = *series.at({ "COM1", 1 });
        largest = std::max(largest, readings.size());
        QCOMPARE(readings.capacity() % TrendSeries::ChunkReadings, std::size_t(0));
        QVERIFY2(readings.capacity() <= largest + TrendSeries::ChunkReadings - 1,
                 qPrintable(QStringLiteral("%1 readings: room for %2").arg(n + 1).arg(readings.capacity())));
        capacity = readings.capacity();
    }
    // Just the chunks the most readings ever kept at once needed: 24 000 whole, two a second of
    // the older ones.
    const std::size_t chunk = TrendSeries::ChunkReadings;
    QCOMPARE(capacity, (largest + chunk - 1) / chunk * chunk);
    QVERIFY(largest < 24'000 + 2 * 7200);
}

void tst_Trend::seriesFromExchanges()
{
    TrendSeries series;
    QVERIFY(series.append(measurement(lux::Outcome::Answered, 1000, { 500, 65000, 6000, 0 })));
    // Not answered: no reading, whatever the boxes still show; it counts towards a break.
    QVERIFY(series.append(measurement(lux::Outcome::Unanswered, 2000, { 500, 65000, 6000, 0 })));
    QVERIFY(series.append(measurement(lux::Outcome::Answered, 3000, { 2345, 6050 }, 1)));
    lux::Exchange read = measurement(lux::Outcome::Answered, 4000, {});
    read.kind = lux::RequestKind::ParameterRead;
    QVERIFY(!series.append(read));
    // Another station on the same line keeps readings of its own.
    lux::Exchange other = measurement(lux::Outcome::Answered, 3500, { 7, 100, 200 });
    other.station = 9;
    QVERIFY(series.append(other));

    QCOMPARE(series.keys(), (std::vector<TrendKey>{ { {}, 1 }, { {}, 9 } }));
    QCOMPARE(series.latest(), 3500);
    QVERIFY(!series.at({ {}, 2 }));
    const StationTrend &one = *series.at({ {}, 1 });
    QCOMPARE(one.size(), std::size_t(2));
    QCOMPARE(QList<qint64>(one.times().begin(), one.times().end()), (QList<qint64>{ 1000, 3000 }));
    QCOMPARE(one.values(0)[0], 500.0f);
    QCOMPARE(one.values(1)[0], -5.36f);
    QCOMPARE(one.values(2)[0], 60.0f);
    QVERIFY(std::isnan(one.values(0)[1]));
    QCOMPARE(one.values(1)[1], 23.45f);
    QCOMPARE(one.values(2)[1], 60.5f);
    QCOMPARE(series.at({ {}, 9 })->size(), std::size_t(1));
    QCOMPARE(series.at({ {}, 9 })->values(0)[0], 7.0f);

    // A clock set back keeps the times ascending.
    series.append({ {}, 1 }, 2500, 2500, std::array<float, 3>{ 1, 2, 3 });
    QCOMPARE(one.times()[2], 3000);
    series.clear();
    QVERIFY(series.empty());
}

// Exchanges as published, one a second: "COM1 1 A" station 1 answered on COM1, "x" unanswered,
// "d" the port lost, "-" a second in which that station was not asked. Expected: per port and
// station the seconds of its readings, "|" where its line breaks.
void tst_Trend::seriesByPortAndStation_data()
{
    QTest::addColumn<QStringList>("exchanges");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("station 1 on two ports, one after the other: two lines, no jump")
        << QStringList{ "COM1 1 A", "COM1 1 A", "COM1 1 A", "COM5 1 A", "COM5 1 A", "COM5 1 A" }
        << QStringList{ "COM1 1: 0 1 2", "COM5 1: 3 4 5" };
    QTest::newRow("two stations on one port read in turn")
        << QStringList{ "COM1 1 A", "COM1 2 A", "COM1 1 A", "COM1 2 A", "COM1 1 A", "COM1 2 A", "COM1 1 A" }
        << QStringList{ "COM1 1: 0 2 4 6", "COM1 2: 1 3 5" };
    QTest::newRow("station 2 dies, station 1 goes on")
        << QStringList{ "COM1 1 A", "COM1 2 A", "COM1 1 A", "COM1 2 A", "COM1 1 A", "COM1 2 x", "COM1 1 A",
                        "COM1 2 x", "COM1 1 A", "COM1 2 x", "COM1 1 A", "COM1 2 A", "COM1 1 A" }
        << QStringList{ "COM1 1: 0 2 4 6 8 10 12", "COM1 2: 1 3 | 11" };
    QTest::newRow("back to a port after a while on another: a break")
        << QStringList{ "COM1 1 A", "COM1 1 A", "COM1 1 A", "COM5 1 A", "COM5 1 A", "COM5 1 A",
                        "COM5 1 A", "COM1 1 A", "COM1 1 A" }
        << QStringList{ "COM1 1: 0 1 2 | 7 8", "COM5 1: 3 4 5 6" };
    QTest::newRow("the port lost for four ticks")
        << QStringList{ "COM5 1 A", "COM5 1 A", "COM5 1 d", "COM5 1 d", "COM5 1 d", "COM5 1 d", "COM5 1 A" }
        << QStringList{ "COM5 1: 0 1 | 6" };
    QTest::newRow("the loop stopped, the same station on another port meanwhile")
        << QStringList{ "COM1 1 A", "COM1 1 A", "COM1 1 A", "COM1 1 -", "COM5 1 A", "COM1 1 A" }
        << QStringList{ "COM1 1: 0 1 2 5", "COM5 1: 4" };
    QTest::newRow("unanswered only: no line") << QStringList{ "COM1 3 x", "COM1 3 x" } << QStringList{};
}

void tst_Trend::seriesByPortAndStation()
{
    QFETCH(QStringList, exchanges);
    QFETCH(QStringList, lines);

    const qint64 start = 1709618829000;
    TrendSeries series;
    for (qsizetype i = 0; i < exchanges.size(); ++i) {
        const QStringList parts = exchanges[i].split(' ');
        if (parts[2] == "-")
            continue;
        const lux::Outcome outcome = parts[2] == "A" ? lux::Outcome::Answered
            : parts[2] == "d"                        ? lux::Outcome::Disconnected
                                                     : lux::Outcome::Unanswered;
        lux::Exchange e = measurement(outcome, start + i * 1000 + 20, { quint16(i), 2000, 5000 });
        e.station = quint8(parts[1].toUInt());
        series.append(e, parts[0]);
    }
    QStringList found;
    for (const TrendKey &key : series.keys()) {
        const StationTrend &readings = *series.at(key);
        if (readings.size() == 0)
            continue;
        QString line = key.port + ' ' + QString::number(key.station) + ':';
        for (std::size_t i = 0; i < readings.size(); ++i) {
            const qint64 second = (readings.times()[i] - start) / 1000;
            // Each reading lands on its own line: its lux is the number of its exchange.
            QCOMPARE(readings.values(0)[i], float(second));
            line += QString(readings.breaks()[i] ? " | " : " ") + QString::number(second);
        }
        found << line;
    }
    QCOMPARE(found, lines);
}

void tst_Trend::range()
{
    TrendRange w;
    QVERIFY(w.following());
    QCOMPARE(w.span(), 600000);
    w.setLatest(1'000'000);
    QCOMPARE(w.from(), 400'000);
    QCOMPARE(w.to(), 1'000'000);

    // Zooming while following keeps the newest reading at the right edge.
    w.zoom(0.5, 500'000);
    QCOMPARE(w.to(), 1'000'000);
    QCOMPARE(w.span(), 300'000);
    QVERIFY(w.following());

    // Panning back stops following; new readings no longer move the window.
    w.pan(-100'000);
    QVERIFY(!w.following());
    QCOMPARE(w.to(), 900'000);
    w.setLatest(1'100'000);
    QCOMPARE(w.to(), 900'000);

    // Zooming in about a time keeps that time in its place: 700 000, a third of the way.
    w.zoom(0.5, 700'000);
    QCOMPARE(w.span(), 150'000);
    QCOMPARE(w.from(), 650'000);
    QCOMPARE(w.to(), 800'000);

    // Zoom limits.
    w.zoom(1e-9, 700'000);
    QCOMPARE(w.span(), TrendRange::MinSpanMs);
    w.zoom(1e12, 700'000);
    QCOMPARE(w.span(), TrendRange::MaxSpanMs);
    QVERIFY(w.following()); // so wide it reaches the newest reading
    QCOMPARE(w.to(), 1'100'000);

    // Panning forward past the newest reading follows again.
    w.reset();
    w.pan(-50'000);
    QVERIFY(!w.following());
    w.pan(80'000);
    QVERIFY(w.following());
    QCOMPARE(w.to(), 1'100'000);
    QCOMPARE(w.span(), 600'000);
}

QTEST_APPLESS_MAIN(tst_Trend)
#include "tst_trend.moc"

// Ticks of the time axis from 2024-03-05 14:07:09.042 at UTC+8, at most eight.
void tst_Trend::timeTicks_data()
{
    QTest::addColumn<qint64>("spanMs");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("30 s") << qint64(30'000)
                          << QStringList{ "14:07:10", "14:07:15", "14:07:20", "14:07:25", "14:07:30", "14:07:35" };
    QTest::newRow("10 min") << qint64(600'000) << QStringList{ "14:08", "14:10", "14:12", "14:14", "14:16" };
    QTest::newRow("3 h") << qint64(3 * 3600'000) << QStringList{ "14:30", "15:00", "15:30", "16:00", "16:30", "17:00" };
    QTest::newRow("past midnight") << qint64(12 * 3600'000)
                                   << QStringList{ "16:00", "18:00", "20:00", "22:00", "03-06", "02:00" };
    QTest::newRow("a week") << qint64(7 * 24 * 3600'000LL)
                            << QStringList{ "03-06", "03-07", "03-08", "03-09", "03-10", "03-11", "03-12" };
    QTest::newRow("under a second") << qint64(500) << QStringList{};
}

void tst_Trend::timeTicks()
{
    QFETCH(qint64, spanMs);
    QFETCH(QStringList, texts);
    qputenv("TZ", "CST-8");
    tzset();
    const qint64 from = 1709618829042;
    const TrendTicks ticks = trendTimeTicks(from, from + spanMs, 8);
    QStringList found;
    for (const qint64 at : ticks.at) {
        QVERIFY(at >= from && at <= from + spanMs);
        found << trendTickText(at, ticks.stepMs);
    }
    QCOMPARE(found, texts);
}

void tst_Trend::valueRange_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");

    const double none = std::numeric_limits<double>::infinity();
    QTest::newRow("lux: darkness, never below 0") << 0 << 0.0 << 0.0 << 0.0 << 1.0;
    QTest::newRow("lux: 0 to 65535") << 0 << 0.0 << 65535.0 << 0.0 << 68811.75;
    QTest::newRow("lux: 65535 flat") << 0 << 65535.0 << 65535.0 << 62258.25 << 68811.75;
    QTest::newRow("lux: 500 to 17000, never below 0") << 0 << 500.0 << 17000.0 << 0.0 << 17850.0;
    QTest::newRow("lux: nothing shown") << 0 << none << -none << 0.0 << 1050.0;
    QTest::newRow("temperature below 0") << 1 << -5.36 << 23.45 << -6.8005 << 24.8905;
    QTest::newRow("humidity near 100") << 2 << 95.0 << 100.0 << 90.0 << 100.0;
    QTest::newRow("humidity 0") << 2 << 0.0 << 0.0 << 0.0 << 1.0;
}

void tst_Trend::valueRange()
{
    QFETCH(int, channel);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, from);
    QFETCH(double, to);
    const auto [lower, upper] = trendValueRange(channel, low, high);
    QCOMPARE(lower, from);
    QCOMPARE(upper, to);
}

void tst_Trend::nearest()
{
    TrendSeries series;
    for (const qint64 at : { 1000, 2000, 6000 })
        series.append({ "COM1", 1 }, at - 10, at, std::array<float, 3>{ float(at), 20, 50 });
    const StationTrend &readings = *series.at({ "COM1", 1 });
    QCOMPARE(nearestReading(readings, 1400, 500), std::optional<std::size_t>(0));
    QCOMPARE(nearestReading(readings, 1500, 500), std::optional<std::size_t>(0)); // a tie: the earlier
    QCOMPARE(nearestReading(readings, 1600, 500), std::optional<std::size_t>(1));
    QCOMPARE(nearestReading(readings, 4000, 500), std::nullopt); // in the gap
    QCOMPARE(nearestReading(readings, 9000, 5000), std::optional<std::size_t>(2));
    QCOMPARE(nearestReading(readings, 0, 999), std::nullopt);
}
