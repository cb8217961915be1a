/*
 * Holds the readings of each station as parallel arrays of times, break marks and channel values,
 * and prepares them for a chart and for CSV. append() adds a reading in time order, marks where a
 * pause came before it, and keeps memory bounded by thinning older readings in bucket() and
 * dropping the oldest. Reading the data rests on the times never going back: decimateTrend(),
 * nearestReading() and trendCsv() all search them by halving. TrendRange keeps the visible window,
 * which either follows the newest reading or stands still, and the remaining functions choose
 * ticks, labels and value limits.
 */
#include "trend.h"

#include "csv.h"
#include "csvrecorder.h"
#include "link/replies.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

void TrendSeries::append(const TrendKey &key, qint64 sentMs, qint64 endedMs,
                         const std::optional<std::array<float, Channels>> &values)
{
    // Creates the station at its first exchange, even one without values, so a station may exist
    // with no readings stored.
    StationTrend &s = m_stations[key];
    // Readings come in order; a clock set back must not break the binary searches.
    if (s.m_anyReading)
        endedMs = std::max(endedMs, s.m_lastEnded);
    sentMs = std::min(sentMs, endedMs);
    m_latest = std::max(m_latest, endedMs);

    // The interval the station is read at: the median of the last spacings known.
    qint64 interval = 0;
    if (s.m_spacingCount > 0) {
        // The median keeps one late reading from upsetting the interval: spacings of 1000, 5000
        // and 1000 give 1000. Of two known spacings the smaller is taken, as (2 - 1) / 2 is 0.
        std::array<qint64, 3> known = s.m_spacings;
        const auto count = std::ptrdiff_t(std::min(s.m_spacingCount, 3));
        std::sort(known.begin(), known.begin() + count);
        interval = known[std::size_t((count - 1) / 2)];
    }
    // Whole intervals in which the station was not asked.
    if (s.m_anyReading && interval > 0 && sentMs - s.m_lastEnded >= interval)
        s.m_missed += (sentMs - s.m_lastEnded) / interval;
    s.m_anyReading = true;
    s.m_lastEnded = endedMs;

    if (!values) {
        // A failure stores no row. It only adds to the count that decides whether the next value
        // begins with a break.
        ++s.m_missed;
        s.m_lastWasValue = false;
        return;
    }
    // Done before the limit is tested, since thinning may already make the room. m_whole is the
    // index of the first reading not yet thinned; bucket() needs at least WholeReadings readings
    // from there on.
    if (s.m_times.size() - s.m_whole >= 2 * WholeReadings)
        bucket(s);
    if (s.m_times.size() >= MaxReadings) {
        // A tenth goes at once because erasing at the front moves everything behind it; one at a
        // time, each new reading would pay for that. m_whole moves down with the readings, but not
        // below 0.
        const auto drop = std::ptrdiff_t(MaxReadings / 10);
        s.m_times.erase(s.m_times.begin(), s.m_times.begin() + drop);
        s.m_breaks.erase(s.m_breaks.begin(), s.m_breaks.begin() + drop);
        for (auto &channel : s.m_values)
            channel.erase(channel.begin(), channel.begin() + drop);
        s.m_whole -= std::min(s.m_whole, std::size_t(drop));
    }
    const bool breakHere = !s.m_times.empty() && s.m_missed >= MissedForBreak;
    // After a pause the loop may run at another interval: learnt again from the readings to come.
    if (breakHere)
        s.m_spacingCount = 0;
    else if (s.m_lastWasValue && endedMs > s.m_lastValueEnded) {
        // Turns the oldest spacing into slot 0, where it is overwritten: a, b, c becomes c, a, b
        // and then new, a, b. Only two values in a row give a spacing, as one measured across a
        // failure would be too long.
        std::rotate(s.m_spacings.rbegin(), s.m_spacings.rbegin() + 1, s.m_spacings.rend());
        s.m_spacings[0] = endedMs - s.m_lastValueEnded;
        s.m_spacingCount = std::min(s.m_spacingCount + 1, 3);
    }
    s.m_missed = 0;
    s.m_lastWasValue = true;
    s.m_lastValueEnded = endedMs;
    if (s.m_times.size() == s.m_times.capacity()) {
        // Room for a chunk more, never double: the history grows by the same step however long.
        const std::size_t capacity = s.m_times.size() + ChunkReadings;
        s.m_times.reserve(capacity);
        s.m_breaks.reserve(capacity);
        for (auto &channel : s.m_values)
            channel.reserve(capacity);
    }
    // One entry goes into each array, so that the same index means the same reading in all of
    // them. Erasing and thinning must keep their lengths equal too.
    s.m_times.push_back(endedMs);
    s.m_breaks.push_back(breakHere ? 1 : 0);
    for (int i = 0; i < Channels; ++i)
        s.m_values[std::size_t(i)].push_back((*values)[std::size_t(i)]);
}

std::optional<std::array<float, 3>> trendValues(const lux::Exchange &exchange)
{
    // No values at all means a missed reading, which may lead to a break; a NaN in one channel
    // still stores the reading for the others.
    if (exchange.outcome != lux::Outcome::Answered)
        return std::nullopt;
    // Lux, temperature and humidity are registers 0 to 2; one the reply does not carry is a gap.
    std::array<float, 3> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::optional<quint16> reg = lux::registerOf(exchange, quint16(i));
        values[i] = reg ? float(lux::measuredNumber(int(i), *reg)) : std::numeric_limits<float>::quiet_NaN();
    }
    return values;
}

bool TrendSeries::append(const lux::Exchange &exchange, const QString &port)
{
    const auto reading = readingOf(exchange);
    if (!reading)
        return false;
    const qint64 ended = reading->at.toMSecsSinceEpoch();
    // Without a valid sending time the end stands in for it.
    const qint64 sent = exchange.sentAt.isValid() ? exchange.sentAt.toMSecsSinceEpoch() : ended;
    append(TrendKey{ port, reading->station }, sent, ended, trendValues(exchange));
    return true;
}

void TrendSeries::bucket(StationTrend &s)
{
    // The older half of the whole readings, rewritten in place ahead of the rest.
    const std::size_t end = s.m_whole + WholeReadings;
    std::size_t out = s.m_whole;
    std::size_t i = s.m_whole;
    while (i < end) {
        // A bucket: the readings of one BucketMs, up to the next break.
        const qint64 key = s.m_times[i] / BucketMs;
        std::size_t last = i + 1;
        while (last < end && s.m_times[last] / BucketMs == key && !s.m_breaks[last])
            ++last;
        // One or two readings would not get shorter and are moved as they are. out never passes i,
        // so nothing is overwritten before it has been read.
        if (last - i <= 2) {
            for (; i < last; ++i, ++out) {
                s.m_times[out] = s.m_times[i];
                s.m_breaks[out] = s.m_breaks[i];
                for (auto &channel : s.m_values)
                    channel[out] = channel[i];
            }
            continue;
        }
        // Kept aside before anything is written: while nothing has been saved yet, out equals i
        // and the writes land on these very entries.
        const qint64 firstTime = s.m_times[i];
        const qint64 lastTime = s.m_times[last - 1];
        const quint8 brk = s.m_breaks[i];
        for (auto &channel : s.m_values) {
            // For each channel the smallest and largest value survive, in the order they came: 5,
            // 9, 2, 7 becomes 9, 2. lo == last means that no number has been found, and the
            // channel then gets two NaNs.
            std::size_t lo = last;
            std::size_t hi = last;
            for (std::size_t j = i; j < last; ++j) {
                if (std::isnan(channel[j]))
                    continue;
                if (lo == last || channel[j] < channel[lo])
                    lo = j;
                if (hi == last || channel[j] > channel[hi])
                    hi = j;
            }
            const float nan = std::numeric_limits<float>::quiet_NaN();
            const float early = lo == last ? nan : channel[std::min(lo, hi)];
            const float late = lo == last ? nan : channel[std::max(lo, hi)];
            channel[out] = early;
            channel[out + 1] = late;
        }
        // The two entries take the first and last time of the bucket, whichever readings held the
        // extremes, because all channels share one time array.
        s.m_times[out] = firstTime;
        s.m_times[out + 1] = lastTime;
        s.m_breaks[out] = brk;
        // A bucket ends ahead of a break, so only its first reading can carry one.
        s.m_breaks[out + 1] = 0;
        out += 2;
        i = last;
    }
    // Closes the hole between the thinned readings and the newer half, which then begins at out.
    const auto from = std::ptrdiff_t(out);
    const auto to = std::ptrdiff_t(end);
    s.m_times.erase(s.m_times.begin() + from, s.m_times.begin() + to);
    s.m_breaks.erase(s.m_breaks.begin() + from, s.m_breaks.begin() + to);
    for (auto &channel : s.m_values)
        channel.erase(channel.begin() + from, channel.begin() + to);
    s.m_whole = out;
}

void TrendSeries::clear()
{
    m_stations.clear();
    m_latest = 0;
}

std::size_t TrendSeries::size() const
{
    std::size_t readings = 0;
    for (const auto &entry : m_stations)
        readings += entry.second.size();
    return readings;
}

std::vector<TrendKey> TrendSeries::keys() const
{
    std::vector<TrendKey> result;
    result.reserve(m_stations.size());
    for (const auto &entry : m_stations)
        result.push_back(entry.first);
    return result;
}

const StationTrend *TrendSeries::at(const TrendKey &key) const
{
    const auto found = m_stations.find(key);
    return found == m_stations.end() ? nullptr : &found->second;
}

qint64 TrendSeries::earliest() const
{
    qint64 first = 0;
    // Times ascend within a station, so its first is its earliest. 0 stands for none, both while
    // searching and as the result; stations without readings are passed over.
    for (const auto &entry : m_stations)
        if (entry.second.size() > 0 && (first == 0 || entry.second.times()[0] < first))
            first = entry.second.times()[0];
    return first;
}

std::vector<std::vector<QPointF>> decimateTrend(std::span<const qint64> times, std::span<const float> values,
                                                std::span<const quint8> breaks, qint64 from, qint64 to,
                                                int columns)
{
    // Each column of the window gives at most two points, its smallest and largest value in time
    // order, so a short spike still shows however many readings share the column. A new segment
    // begins where the line must be interrupted.
    std::vector<std::vector<QPointF>> segments;
    const std::size_t count = std::min(times.size(), values.size());
    if (columns <= 0 || to <= from || count == 0)
        return segments;

    std::size_t first = std::size_t(std::lower_bound(times.begin(), times.begin() + std::ptrdiff_t(count), from)
                                    - times.begin());
    std::size_t last = std::size_t(std::upper_bound(times.begin(), times.begin() + std::ptrdiff_t(count), to)
                                   - times.begin());
    // One reading more on each side lets the line run on to the edges of the window instead of
    // ending at the outermost reading inside.
    if (first > 0)
        --first;
    if (last < count)
        ++last;

    // Column of a time: -1 before the window, `columns` after it.
    const auto columnOf = [&](qint64 t) -> qint64 {
        if (t < from)
            return -1;
        if (t > to)
            return columns;
        // With a window of 0 to 1000 and 100 columns, 505 falls in column 50. The end itself would
        // give 100, one too many, and is held at 99.
        return std::min<qint64>(columns - 1, (t - from) * columns / (to - from));
    };
    const auto breaksBefore = [&](std::size_t i) { return i < breaks.size() && breaks[i] != 0; };

    std::vector<QPointF> segment;
    bool breakPending = false; // a break between columns since the last point drawn
    std::size_t i = first;
    while (i < last) {
        const qint64 column = columnOf(times[i]);
        // A break ahead of the first reading taken has nothing drawn before it to be separated
        // from.
        if (i > first && breaksBefore(i))
            breakPending = true;
        std::size_t lo = last; // index of the smallest value in the column
        std::size_t hi = last; // and of the largest
        std::size_t end = i;
        for (; end < last && columnOf(times[end]) == column; ++end) {
            const float v = values[end];
            if (std::isnan(v))
                continue;
            if (lo == last || v < values[lo])
                lo = end;
            if (hi == last || v > values[hi])
                hi = end;
        }
        // A column of nothing but NaN draws no point and leaves breakPending set, so the break is
        // still made at the next column that has a value.
        if (lo != last) {
            if (breakPending && !segment.empty()) {
                segments.push_back(std::move(segment));
                segment.clear();
            }
            breakPending = false;
            const std::size_t a = std::min(lo, hi);
            const std::size_t b = std::max(lo, hi);
            segment.emplace_back(qreal(times[a]), qreal(values[a]));
            if (b != a)
                segment.emplace_back(qreal(times[b]), qreal(values[b]));
        }
        i = end;
    }
    if (!segment.empty())
        segments.push_back(std::move(segment));
    return segments;
}

void TrendRange::setLatest(qint64 atMs)
{
    m_latest = atMs;
    if (m_following)
        m_end = atMs;
}

void TrendRange::zoom(double factor, qint64 anchorMs)
{
    // Written this way round, the test turns away NaN as well as zero and negative factors.
    if (!(factor > 0))
        return;
    const qint64 span = std::clamp<qint64>(qint64(std::llround(double(m_span) * factor)), MinSpanMs, MaxSpanMs);
    if (m_following) {
        // A live view stays live: it grows or shrinks back from the newest reading.
        m_span = span;
        return;
    }
    // The anchor keeps its place: the same share of the span lies before it as before the zoom.
    const double share = m_span > 0 ? double(anchorMs - from()) / double(m_span) : 1.0;
    const qint64 end = anchorMs + qint64(std::llround((1.0 - std::clamp(share, 0.0, 1.0)) * double(span)));
    m_span = span;
    m_end = end;
    // A window reaching the newest reading goes back to following it and never ends beyond it.
    m_following = m_end >= m_latest;
    if (m_following)
        m_end = m_latest;
}

void TrendRange::pan(qint64 deltaMs)
{
    // A positive delta moves towards newer readings. Moving back stops the following; reaching the
    // newest reading resumes it.
    m_end += deltaMs;
    m_following = m_end >= m_latest;
    if (m_following)
        m_end = m_latest;
}

void TrendRange::reset()
{
    m_span = DefaultSpanMs;
    m_following = true;
    m_end = m_latest;
}

void TrendRange::follow(qint64 spanMs)
{
    m_span = std::clamp(spanMs, MinSpanMs, MaxSpanMs);
    m_following = true;
    m_end = m_latest;
}

TrendTicks trendTimeTicks(qint64 from, qint64 to, int maxTicks)
{
    static constexpr qint64 kSecond = 1000;
    static constexpr qint64 kMinute = 60 * kSecond;
    static constexpr qint64 kHour = 60 * kMinute;
    static constexpr qint64 kDay = 24 * kHour;
    static constexpr qint64 kSteps[] = { kSecond,      2 * kSecond,  5 * kSecond,  10 * kSecond, 15 * kSecond,
                                         30 * kSecond, kMinute,      2 * kMinute,  5 * kMinute,  10 * kMinute,
                                         15 * kMinute, 30 * kMinute, kHour,        2 * kHour,    3 * kHour,
                                         6 * kHour,    12 * kHour,   kDay,         2 * kDay,     7 * kDay };
    TrendTicks ticks;
    if (to < from || maxTicks < 1)
        return ticks;
    ticks.stepMs = kSteps[std::size(kSteps) - 1];
    // Takes the smallest step that fits, the + 1 allowing for a tick at both ends. Ten minutes
    // with six ticks at most: one-minute steps could need 11, two-minute steps need 6 and are
    // taken. If none fits, the seven days set above remain, even if that gives more than maxTicks.
    for (const qint64 step : kSteps)
        if ((to - from) / step + 1 <= maxTicks) {
            ticks.stepMs = step;
            break;
        }
    // Whole steps of local time: the zone's offset at the start shifts the grid.
    const qint64 offset = qint64(QDateTime::fromMSecsSinceEpoch(from).toLocalTime().offsetFromUtc()) * 1000;
    const qint64 localFrom = from + offset;
    // Rounds down to the grid, and the next line steps up if that fell before the window: 10:07:30
    // with five-minute steps gives 10:05, then 10:10. The second remainder keeps the result from
    // being negative for times before 1970, where % alone would be.
    qint64 first = localFrom - (((localFrom % ticks.stepMs) + ticks.stepMs) % ticks.stepMs);
    if (first < localFrom)
        first += ticks.stepMs;
    for (qint64 t = first; t - offset <= to; t += ticks.stepMs)
        ticks.at.push_back(t - offset);
    return ticks;
}

QString trendTickText(qint64 atMs, qint64 stepMs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(atMs).toLocalTime();
    if (stepMs < 60'000)
        return local.toString(QStringLiteral("HH:mm:ss"));
    // Midnight names the day it begins.
    if (stepMs >= 24 * 3600'000LL || local.time() == QTime(0, 0))
        return local.toString(QStringLiteral("MM-dd"));
    return local.toString(QStringLiteral("HH:mm"));
}

std::pair<double, double> trendValueRange(int channel, double low, double high)
{
    // Limits the wrong way round mean there were no values; the channel then gets a default range,
    // to which the margin below still applies.
    if (low > high) {
        low = 0;
        high = channel == 0 ? 1000 : channel == 1 ? 40 : 100;
    }
    // For 20 to 22 the margin is the largest of 0.1, 1.1 and 1, giving 18.9 to 23.1 for channel 1.
    // Being at least 1, it also gives a flat line some height. Only channel 1, the temperature,
    // may go below zero.
    const double margin = std::max((high - low) * 0.05, std::max(std::abs(high) * 0.05, 1.0));
    low -= margin;
    high += margin;
    if (channel != 1)
        low = std::max(low, 0.0);
    if (channel == 2)
        high = std::min(high, 100.0);
    return { low, high };
}

std::optional<std::size_t> nearestReading(const StationTrend &readings, qint64 atMs, qint64 withinMs)
{
    const auto times = readings.times();
    if (times.empty())
        return std::nullopt;
    const auto after = std::size_t(std::lower_bound(times.begin(), times.end(), atMs) - times.begin());
    std::size_t best = after;
    // The nearest is one of the two readings around atMs, and the earlier wins a tie: between 1000
    // and 2000, 1500 picks 1000. Past the last reading only the earlier one exists.
    if (after == times.size() || (after > 0 && atMs - times[after - 1] <= times[after] - atMs))
        best = after - 1;
    if (std::abs(times[best] - atMs) > withinMs)
        return std::nullopt;
    return best;
}

namespace {

QString csvNumber(float value)
{
    if (std::isnan(value))
        return {};
    // Whole numbers are written in full, since seven significant digits would turn 12345678 into
    // 1.234568e+07. For the rest, seven digits hide what the conversion to double brings out:
    // 23.4f stays 23.4.
    if (value == std::round(value) && std::abs(value) < 1e9f)
        return QString::number(qint64(value));
    return QString::number(double(value), 'g', 7);
}

} // namespace

QByteArray trendCsv(const TrendSeries &series, const std::vector<TrendKey> &keys, qint64 from, qint64 to)
{
    struct Row
    {
        qint64 at;
        std::size_t key;
        std::size_t index;
    };
    // Rows refer to readings by key and index, and the values are fetched only when written. A key
    // that the series does not know adds no rows, so at() cannot give null in the loop below.
    std::vector<Row> rows;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const StationTrend *readings = series.at(keys[k]);
        if (!readings)
            continue;
        const auto times = readings->times();
        const auto first = std::size_t(std::lower_bound(times.begin(), times.end(), from) - times.begin());
        for (std::size_t i = first; i < times.size() && times[i] <= to; ++i)
            rows.push_back({ times[i], k, i });
    }
    // Stable, so that readings of the same moment stay in the order of keys.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.at < b.at; });
    QByteArray csv = CsvRecorder::header();
    for (const Row &row : rows) {
        const StationTrend &readings = *series.at(keys[row.key]);
        // Only answered exchanges are stored as readings, so the outcome is the same word in each
        // row.
        csv += csvRecord({ isoLocalTime(QDateTime::fromMSecsSinceEpoch(row.at)), QString::number(keys[row.key].station),
                           csvNumber(readings.values(0)[row.index]), csvNumber(readings.values(1)[row.index]),
                           csvNumber(readings.values(2)[row.index]), outcomeWord(lux::Outcome::Answered) });
    }
    return csv;
}
