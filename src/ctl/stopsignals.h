#pragma once

#include <QObject>

class QSocketNotifier;

namespace lux::ctl {

// SIGINT and SIGTERM as a Qt signal on the main thread: the handler only writes a byte to a
// socket pair, and a notifier reads it between other events.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace lux::ctl
