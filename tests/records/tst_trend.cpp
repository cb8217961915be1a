// The trend: readings kept with their gaps, the min/max decimation per pixel column, and the
// time window the operator zooms and pans.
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

lux::Exchange measurement(lux::Outcome outcome, qint64 atMs, std::array<QString, 4> values)
{
    lux::Exchange e;
    e.kind = lux::RequestKind::Measurement;
    e.station = 1;
    e.request = QByteArray::fromHex("01030000000305CB");
    e.sentAt = QDateTime::fromMSecsSinceEpoch(atMs - 20);
    e.endedAt = QDateTime::fromMSecsSinceEpoch(atMs);
    e.outcome = outcome;
    e.values = std::move(values);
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
    void seriesFromExchanges();
    void range();
};

void tst_Trend::decimate_data()
{
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<float>>("values");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("columns");
    QTest::addColumn<Segments>("segments");

    using P = QPointF;
    QTest::newRow("nothing") << QList<qint64>{} << QList<float>{} << qint64(0) << qint64(10) << 10 << Segments{};
    QTest::newRow("no columns") << QList<qint64>{ 1, 2 } << QList<float>{ 1, 2 } << qint64(0) << qint64(10) << 0
                                << Segments{};
    QTest::newRow("empty window") << QList<qint64>{ 1, 2 } << QList<float>{ 1, 2 } << qint64(5) << qint64(5) << 10
                                  << Segments{};
    QTest::newRow("fewer readings than columns: all of them")
        << QList<qint64>{ 0, 3, 6, 9 } << QList<float>{ 4, 2, 7, 1 } << qint64(0) << qint64(10) << 10
        << Segments{ { P(0, 4), P(3, 2), P(6, 7), P(9, 1) } };
    QTest::newRow("min and max per column, in time order")
        << QList<qint64>{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } << QList<float>{ 5, 1, 9, 3, 4, 2, 8, 8, 0, 7 } << qint64(0)
        << qint64(10) << 2 << Segments{ { P(1, 1), P(2, 9), P(6, 8), P(8, 0) } };
    QTest::newRow("flat column: one point")
        << QList<qint64>{ 0, 1, 2 } << QList<float>{ 3, 3, 3 } << qint64(0) << qint64(10) << 1
        << Segments{ { P(0, 3) } };
    QTest::newRow("negative values")
        << QList<qint64>{ 0, 1, 2, 3 } << QList<float>{ -5.36f, -0.02f, -12.5f, 0 } << qint64(0) << qint64(4) << 1
        << Segments{ { P(2, -12.5), P(3, 0) } };
    QTest::newRow("a column of gaps breaks the line")
        << QList<qint64>{ 0, 1, 4, 5, 8, 9 } << QList<float>{ 1, 2, gap, gap, 3, 4 } << qint64(0) << qint64(12) << 3
        << Segments{ { P(0, 1), P(1, 2) }, { P(8, 3), P(9, 4) } };
    QTest::newRow("a gap narrower than a column is not drawn")
        << QList<qint64>{ 0, 1, 2, 5 } << QList<float>{ 1, gap, 2, 3 } << qint64(0) << qint64(8) << 2
        << Segments{ { P(0, 1), P(2, 2), P(5, 3) } };
    QTest::newRow("a gap between neighbouring columns breaks the line")
        << QList<qint64>{ 0, 3, 4, 5 } << QList<float>{ 1, 2, gap, 3 } << qint64(0) << qint64(8) << 2
        << Segments{ { P(0, 1), P(3, 2) }, { P(5, 3) } };
    QTest::newRow("a gap after a column's last value breaks before the next")
        << QList<qint64>{ 0, 2, 3, 5 } << QList<float>{ 1, 2, gap, 3 } << qint64(0) << qint64(8) << 2
        << Segments{ { P(0, 1), P(2, 2) }, { P(5, 3) } };
    QTest::newRow("a lone reading between gaps")
        << QList<qint64>{ 0, 1, 2 } << QList<float>{ gap, 6, gap } << qint64(0) << qint64(3) << 3
        << Segments{ { P(1, 6) } };
    QTest::newRow("columns without readings are bridged")
        << QList<qint64>{ 0, 90 } << QList<float>{ 1, 2 } << qint64(0) << qint64(100) << 10
        << Segments{ { P(0, 1), P(90, 2) } };
    QTest::newRow("the readings next to the window lead the line to its edges")
        << QList<qint64>{ -20, -5, 5, 15, 30 } << QList<float>{ 9, 1, 2, 3, 9 } << qint64(0) << qint64(10) << 10
        << Segments{ { P(-5, 1), P(5, 2), P(15, 3) } };
    QTest::newRow("a gap just before the window")
        << QList<qint64>{ -5, 5, 6 } << QList<float>{ gap, 2, 3 } << qint64(0) << qint64(10) << 10
        << Segments{ { P(5, 2), P(6, 3) } };
    QTest::newRow("the last column holds the window's end")
        << QList<qint64>{ 0, 9, 10 } << QList<float>{ 1, 2, 5 } << qint64(0) << qint64(10) << 2
        << Segments{ { P(0, 1), P(9, 2), P(10, 5) } };
}

void tst_Trend::decimate()
{
    QFETCH(QList<qint64>, times);
    QFETCH(QList<float>, values);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, columns);
    QFETCH(Segments, segments);
    QCOMPARE(toList(decimateTrend(times, values, from, to, columns)), segments);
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
    const auto segments = decimateTrend(times, values, 0, 3600000, 800);
    QCOMPARE(segments.size(), std::size_t(1));
    QVERIFY(segments[0].size() <= 1600);
    QCOMPARE(segments[0].size(), std::size_t(801)); // every column one point, the spike's column two
    QVERIFY(std::find(segments[0].begin(), segments[0].end(), QPointF(40001 * 50, 900)) != segments[0].end());
}

void tst_Trend::seriesFromExchanges()
{
    TrendSeries series;
    QVERIFY(series.append(measurement(lux::Outcome::Answered, 1000, { "500", "-5.36", "60", "0" })));
    // Not answered: a gap in all three, whatever the boxes still show.
    QVERIFY(series.append(measurement(lux::Outcome::Unanswered, 2000, { "500", "-5.36", "60", "0" })));
    QVERIFY(series.append(measurement(lux::Outcome::Answered, 3000, { QString(), "23.45", "60.5", QString() })));
    lux::Exchange read = measurement(lux::Outcome::Answered, 4000, {});
    read.kind = lux::RequestKind::ParameterRead;
    QVERIFY(!series.append(read));

    QCOMPARE(series.size(), std::size_t(3));
    QCOMPARE(QList<qint64>(series.times().begin(), series.times().end()), (QList<qint64>{ 1000, 2000, 3000 }));
    QCOMPARE(series.values(0)[0], 500.0f);
    QCOMPARE(series.values(1)[0], -5.36f);
    QCOMPARE(series.values(2)[0], 60.0f);
    for (int channel = 0; channel < 3; ++channel)
        QVERIFY(std::isnan(series.values(channel)[1]));
    QVERIFY(std::isnan(series.values(0)[2]));
    QCOMPARE(series.values(1)[2], 23.45f);
    QCOMPARE(series.values(2)[2], 60.5f);

    // A clock set back keeps the times ascending.
    series.append(2500, { 1, 2, 3 });
    QCOMPARE(series.times()[3], 3000);
    series.clear();
    QVERIFY(series.empty());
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
