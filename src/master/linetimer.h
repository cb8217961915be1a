#pragma once

#include <QObject>

#include <chrono>
#include <memory>

// A single-shot timer to the microsecond, for the silences that delimit frames: a millisecond
// timer rounds 3.65 ms (3.5 characters at 9600 baud) up to 4 and wakes later still.
class LineTimer final : public QObject
{
    Q_OBJECT
public:
    explicit LineTimer(QObject *parent = nullptr);
    ~LineTimer() override;

    // Starts again from now if running.
    void start(std::chrono::microseconds wait);
    void stop();
    bool isActive() const { return m_active; }

signals:
    void timeout();

private:
    struct Clock;
    void fire();

    std::unique_ptr<Clock> m_clock;
    bool m_active = false;
};
