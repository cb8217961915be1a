#include "recordsfeed.h"

RecordsFeed::RecordsFeed(QObject *parent) : QObject(parent) {}

RecordsFeed::~RecordsFeed() = default;

void RecordsFeed::started(const lux::Exchange &exchange)
{
    m_log.takeStarted(exchange);
    m_trafficFile.takeStarted(exchange);
}

void RecordsFeed::record(const lux::Exchange &exchange)
{
    m_log.takeEnded(exchange);
    m_trafficFile.takeEnded(exchange);
    m_recorder.record(exchange);
    if (m_trend.append(exchange, m_port))
        emit trendChanged();
}
