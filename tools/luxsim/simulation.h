#pragma once

// What luxsim's ways of answering share: its options, the sensor's drift, the faults it injects
// and the replies waiting for their time on the line.
#include "sensorbus.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <optional>
#include <random>

class QCoreApplication;

using Clock = std::chrono::steady_clock;

// Set from signal handlers (or the console's control handler): read by the serving loops.
extern volatile std::sig_atomic_t stopRequested;
extern volatile std::sig_atomic_t silenceToggles;
extern std::atomic<int> connectsRequested; // lock-free, so safe in a signal handler

struct Options
{
    QString dir;
    int port = 1;
    int address = 1;
    int baud = 0;     // 0: no line time
    int onlyBaud = 0; // 0: any rate the master sets
    int refuse = 0;   // 0: answer as the sensor does
    int delayMs = 0;
    int intervalUnitMs = 1000;
    double drop = 0, corrupt = 0, split = 0, stray = 0;
    unsigned seed = 1;
    bool steady = false;
    bool log = false;
    QList<int> stations; // the sensors on the line: --stations, else --address alone
    QList<int> silent;   // among them, those that never answer
    bool fresh = false;  // the stations' sensors factory-fresh at --address, connected one at a time
    int rtuTcp = 0;    // a TCP port on 127.0.0.1 instead of the terminal: RTU frames as they are
    int modbusTcp = 0; // the same, Modbus TCP
    int besideTcp = 0; // a TCP port on 127.0.0.1 beside the terminal: the same sensor, RTU frames
};

bool parseOptions(const QCoreApplication &app, Options &options);
QString addressesText(const Options &options);
void logLine(const Options &options, const char *what, QByteArrayView bytes = {});

// Daylight over the real time of day, with a little noise, so a loop shows live numbers.
void drift(SensorBus &bus, std::mt19937 &random);

// Bytes waiting for their time on the line. Nothing waits across a change of the port's user:
// an answer the program that asked never reads is no answer for the next one.
class Outbox
{
public:
    void add(Clock::time_point due, QByteArray bytes);
    std::optional<Clock::time_point> nextDue() const
    {
        return m_queue.empty() ? std::nullopt : std::optional(m_queue.front().due);
    }
    std::optional<QByteArray> takeDue(Clock::time_point now);
    void clear() { m_queue.clear(); }

private:
    struct Entry
    {
        Clock::time_point due;
        QByteArray bytes;
    };
    std::deque<Entry> m_queue;
};

// When the sensor pushes its next frame: one interval after uploading starts (or somebody starts
// listening), then one interval apart; after a late look the next comes an interval from now,
// never as a burst to catch up.
class UploadClock
{
public:
    // Whether a frame is due now; the clock stops while the sensor does not upload or nobody listens.
    bool due(bool listening, Clock::time_point now, const SensorBus &sensor, const Options &options);
    void stop() { m_next = kStopped; }
    // The next frame's time, Clock::time_point::max() while stopped.
    Clock::time_point next() const { return m_next; }

private:
    static constexpr Clock::time_point kStopped = Clock::time_point::max();
    Clock::time_point m_next = kStopped;
};

// A reply (or an upload frame) through the fault injection and the emulated line time.
void send(Outbox &outbox, const Options &options, QByteArray reply, qsizetype requestBytes, std::mt19937 &random);

// The sensor behind a TCP port on loopback: RTU frames cut by silence as on the terminal, or
// Modbus TCP frames cut by their length. One client at a time; what it leaves unread goes with it.
int serveTcp(const Options &options, SensorBus &sensor, std::mt19937 &random);
// The sensor on a pseudo-terminal linked as COMn; the exit status of luxsim.
int serveTerminal(const Options &options);
// Ctrl+C and the like end the serving loop; the platform's own ways to toggle and connect.
void installStopSignals(const Options &options);
