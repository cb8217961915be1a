#pragma once

#include "reading.h"

#include <QPointF>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <span>
#include <vector>

// The readings of one station over time, as the trend draws them: a time (ms since the epoch,
// when the exchange ended) and lux, temperature and humidity as floats, NaN for a value the
// answer did not reach; and before which readings the line breaks. Exchanges that brought no
// reading are not kept, only counted towards a break.
class StationTrend
{
public:
    std::size_t size() const { return m_times.size(); }
    std::span<const qint64> times() const { return m_times; }
    std::span<const float> values(int channel) const { return m_values[std::size_t(channel)]; }
    // Non-zero where the line breaks before the reading.
    std::span<const quint8> breaks() const { return m_breaks; }
    // Readings there is room for before the next chunk is taken.
    std::size_t capacity() const { return m_times.capacity(); }

private:
    friend class TrendSeries;
    std::vector<qint64> m_times;
    std::array<std::vector<float>, 3> m_values;
    std::vector<quint8> m_breaks;
    std::size_t m_whole = 0; // readings before this index are bucketed
    // What decides the next break: the last three spacings between two answered readings in a
    // row (the interval is their median), and the readings missed since the last answered one.
    std::array<qint64, 3> m_spacings{};
    int m_spacingCount = 0;
    qint64 m_lastEnded = 0;
    qint64 m_lastValueEnded = 0;
    bool m_anyReading = false;
    bool m_lastWasValue = false;
    qint64 m_missed = 0;
};

// Whose readings a line is: the port the window read them on ("COM1"; empty where none is known)
// and the station; two sensors at station 1 on two ports are two lines.
struct TrendKey
{
    QString port;
    quint8 station = 0;

    friend bool operator==(const TrendKey &a, const TrendKey &b) { return a.station == b.station && a.port == b.port; }
    friend bool operator<(const TrendKey &a, const TrendKey &b)
    {
        return a.port != b.port ? a.port < b.port : a.station < b.station;
    }
};

// Lux, temperature and humidity of an exchange as numbers, NaN for a value it did not bring;
// nothing for an exchange that brought no reading (unanswered, refused, ...).
std::optional<std::array<float, 3>> trendValues(const lux::Exchange &exchange);

// The readings over time for the trend, by port and station (a bus poll brings several). The line of a
// station breaks where its readings are missing for more than three intervals, and only there:
// a missed reading is an exchange that brought no values (unanswered, garbled, refused, the port
// lost) or an interval in which the station was not asked at all (a stopped loop, a long dialog);
// the interval is the median of the last three spacings between two answered readings in a row.
// An occasional lost reply on a noisy line therefore never breaks it, a dead sensor or a pause
// does. The newest readings are kept whole; past twice WholeReadings the older half is kept as
// the smallest and largest value of each channel per BucketMs (two readings a bucket, at its
// first and last reading's time), which is all a pixel column shows once the view is that coarse:
// an hour of a 50 ms loop is then about 150 KB rather than 1.4 MB. Past MaxReadings of a station
// (weeks of buckets) its oldest tenth is let go at once. The arrays grow by ChunkReadings at a
// time, never by doubling, so memory follows what is kept in steps of the same small size.
class TrendSeries
{
public:
    static constexpr int Channels = 3;
    static constexpr std::size_t MaxReadings = 2'000'000;
    static constexpr std::size_t WholeReadings = 12'000; // ten minutes of a 50 ms loop
    static constexpr qint64 BucketMs = 1000;
    // The step the readings kept of a station grow by: five minutes of a 50 ms loop, 126 KB.
    static constexpr std::size_t ChunkReadings = 6'000;
    // Readings missed in a row that break the line: more than three intervals without a value.
    static constexpr qint64 MissedForBreak = 3;

    // A measurement of `key`: its request went out at sentMs and it ended at endedMs, with
    // the values it brought, or none.
    void append(const TrendKey &key, qint64 sentMs, qint64 endedMs,
                const std::optional<std::array<float, Channels>> &values);
    // Appends the reading an exchange on `port` makes; false for exchanges that make none.
    bool append(const lux::Exchange &exchange, const QString &port = {});
    void clear();

    bool empty() const { return m_stations.empty(); }
    // Readings kept, of all stations.
    std::size_t size() const;
    // The end of the newest reading of any station, answered or not; 0 before the first.
    qint64 latest() const { return m_latest; }
    // The ports and stations read so far, by port, then station.
    std::vector<TrendKey> keys() const;
    // Nothing for a port and station never read.
    const StationTrend *at(const TrendKey &key) const;
    // The time of the oldest reading kept of any station; 0 before the first.
    qint64 earliest() const;

private:
    static void bucket(StationTrend &s);

    std::map<TrendKey, StationTrend> m_stations;
    qint64 m_latest = 0;
};

// The line of one channel between the times `from` and `to` as it can be drawn `columns` pixel
// columns wide: per column the smallest and the largest value, in the order they came (a
// single point where they are one), so no peak is lost however many readings share a column.
// The line breaks where a break (breaks[i] non-zero: before reading i) lies between the readings
// of two columns; one within a column is narrower than a pixel and is not drawn, so a line is
// never more pieces than columns. NaN values are not drawn and do not break it. The reading just
// before `from` and just after `to` are kept so the line runs to both edges. times must be
// ascending; x of the points is the time in ms.
std::vector<std::vector<QPointF>> decimateTrend(std::span<const qint64> times, std::span<const float> values,
                                                std::span<const quint8> breaks, qint64 from, qint64 to,
                                                int columns);

// The time span the trend shows: the last ten minutes and following new readings until the
// operator zooms or pans away from the end; back to the end it follows again.
class TrendRange
{
public:
    static constexpr qint64 DefaultSpanMs = 10 * 60 * 1000;
    static constexpr qint64 MinSpanMs = 1000;
    static constexpr qint64 MaxSpanMs = 7 * 24 * 3600 * 1000LL;

    qint64 from() const { return m_end - m_span; }
    qint64 to() const { return m_end; }
    qint64 span() const { return m_span; }
    bool following() const { return m_following; }

    // The newest reading's time: moves the window along while following.
    void setLatest(qint64 atMs);
    // factor < 1 zooms in; the time under `anchorMs` stays where it is, or, while following,
    // the newest reading stays at the right edge.
    void zoom(double factor, qint64 anchorMs);
    // Moves by deltaMs (negative: back in time); reaching the latest reading follows again.
    void pan(qint64 deltaMs);
    // The last ten minutes, following.
    void reset();
    // The last spanMs, following.
    void follow(qint64 spanMs);

private:
    qint64 m_latest = 0;
    qint64 m_end = 0;
    qint64 m_span = DefaultSpanMs;
    bool m_following = true;
};

// The time axis' ticks between `from` and `to` (ms since the epoch): at most maxTicks, a step that
// reads naturally (1, 2, 5, 10, 15, 30 seconds or minutes, 1, 2, 3, 6, 12 hours, days) on whole
// steps of local time; and the step. A span too short for two ticks gets one step of a second.
struct TrendTicks
{
    std::vector<qint64> at;
    qint64 stepMs = 1000;
};
TrendTicks trendTimeTicks(qint64 from, qint64 to, int maxTicks);
// A tick's text in local time, as fine as its step: "14:07:05" under a minute, "14:07" under a
// day, "03-05" from a day on and at midnight.
QString trendTickText(qint64 atMs, qint64 stepMs);

// A value axis' bounds around the values shown (low > high: none shown) with a margin, so a flat
// line is not drawn on the frame; never where no value can be: lux and humidity not below 0,
// humidity not above 100.
std::pair<double, double> trendValueRange(int channel, double low, double high);

// The reading of `readings` nearest atMs, or nothing when none lies within withinMs of it.
std::optional<std::size_t> nearestReading(const StationTrend &readings, qint64 atMs, qint64 withinMs);

// The readings of `keys` between from and to as the CSV recorder writes them (its header, then
// one row per reading in time order, each "answered"): bucketed readings are their bucket's
// lowest and highest values.
QByteArray trendCsv(const TrendSeries &series, const std::vector<TrendKey> &keys, qint64 from, qint64 to);
