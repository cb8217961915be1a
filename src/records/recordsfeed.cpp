#include "recordsfeed.h"

#include <QDateTime>

#include <limits>

RecordsFeed::RecordsFeed(QObject *parent) : QObject(parent) {}

RecordsFeed::~RecordsFeed() = default;

void RecordsFeed::started(const lux::Exchange &exchange)
{
    m_log.takeStarted(exchange);
}

void RecordsFeed::record(const lux::Exchange &exchange)
{
    m_log.takeEnded(exchange);
    m_recorder.record(exchange);
    if (m_trend.append(exchange))
        emit trendChanged();
}

void RecordsFeed::loopStarted()
{
    if (m_trend.empty())
        return;
    constexpr float gap = std::numeric_limits<float>::quiet_NaN();
    m_trend.append(QDateTime::currentMSecsSinceEpoch(), { gap, gap, gap });
}
