#include "trend.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

void TrendSeries::append(qint64 atMs, const std::array<float, Channels> &values)
{
    if (m_times.size() >= MaxReadings) {
        const auto drop = std::ptrdiff_t(MaxReadings / 10);
        m_times.erase(m_times.begin(), m_times.begin() + drop);
        for (auto &channel : m_values)
            channel.erase(channel.begin(), channel.begin() + drop);
    }
    // Readings come in order; a clock set back must not break the binary searches.
    m_times.push_back(m_times.empty() ? atMs : std::max(atMs, m_times.back()));
    for (int i = 0; i < Channels; ++i)
        m_values[std::size_t(i)].push_back(values[std::size_t(i)]);
}

bool TrendSeries::append(const lux::Exchange &exchange)
{
    const auto reading = readingOf(exchange);
    if (!reading)
        return false;
    std::array<float, Channels> values{};
    const QLocale c = QLocale::c();
    for (int i = 0; i < Channels; ++i) {
        bool number = false;
        const double value = c.toDouble(reading->values[std::size_t(i)], &number);
        values[std::size_t(i)] = number ? float(value) : std::numeric_limits<float>::quiet_NaN();
    }
    append(reading->at.toMSecsSinceEpoch(), values);
    return true;
}

void TrendSeries::clear()
{
    m_times.clear();
    for (auto &channel : m_values)
        channel.clear();
}

std::vector<std::vector<QPointF>> decimateTrend(std::span<const qint64> times, std::span<const float> values,
                                                qint64 from, qint64 to, int columns)
{
    std::vector<std::vector<QPointF>> segments;
    const std::size_t count = std::min(times.size(), values.size());
    if (columns <= 0 || to <= from || count == 0)
        return segments;

    std::size_t first = std::size_t(std::lower_bound(times.begin(), times.begin() + std::ptrdiff_t(count), from)
                                    - times.begin());
    std::size_t last = std::size_t(std::upper_bound(times.begin(), times.begin() + std::ptrdiff_t(count), to)
                                   - times.begin());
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
        return std::min<qint64>(columns - 1, (t - from) * columns / (to - from));
    };

    std::vector<QPointF> segment;
    bool gapSinceValue = false; // an unanswered exchange since the last value seen
    std::size_t i = first;
    while (i < last) {
        const qint64 column = columnOf(times[i]);
        std::size_t lo = last; // index of the smallest value in the column
        std::size_t hi = last; // and of the largest
        std::size_t end = i;
        for (; end < last && columnOf(times[end]) == column; ++end) {
            const float v = values[end];
            if (std::isnan(v)) {
                gapSinceValue = true;
                continue;
            }
            if (lo == last && gapSinceValue && !segment.empty()) {
                segments.push_back(std::move(segment));
                segment.clear();
            }
            gapSinceValue = false;
            if (lo == last || v < values[lo])
                lo = end;
            if (hi == last || v > values[hi])
                hi = end;
        }
        if (lo != last) {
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
    m_following = m_end >= m_latest;
    if (m_following)
        m_end = m_latest;
}

void TrendRange::pan(qint64 deltaMs)
{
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
