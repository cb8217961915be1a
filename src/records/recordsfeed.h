#pragma once

#include "csvrecorder.h"
#include "trafficfile.h"
#include "trafficlog.h"
#include "trend.h"

#include <QObject>

// What is kept of the exchanges over time, whether or not a window shows it: every frame in the
// traffic log (and, while it is on, in the traffic file), each measurement in the trend and, while a recording runs, in its CSV file. It
// takes what is published to its slots and does not know who publishes it.
class RecordsFeed : public QObject
{
    Q_OBJECT
public:
    explicit RecordsFeed(QObject *parent = nullptr);
    ~RecordsFeed() override;

    TrafficLogModel &trafficLog() { return m_log; }
    TrafficFile &trafficFile() { return m_trafficFile; }
    CsvRecorder &recorder() { return m_recorder; }
    const CsvRecorder &recorder() const { return m_recorder; }
    const TrendSeries &trend() const { return m_trend; }
    // The port the exchanges to come are read on ("COM1"), which the trend tells its lines by.
    void setPort(const QString &port) { m_port = port; }

public slots:
    // A request went out.
    void started(const lux::Exchange &exchange);
    // An exchange ended, an upload frame was judged, or bytes nobody asked for were taken in.
    void record(const lux::Exchange &exchange);

signals:
    // A reading was added to the trend.
    void trendChanged();

private:
    TrafficLogModel m_log;
    TrafficFile m_trafficFile;
    CsvRecorder m_recorder;
    TrendSeries m_trend;
    QString m_port;
};
