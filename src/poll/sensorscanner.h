#pragma once

#include "link/exchange.h"
#include "link/scanplan.h"
#include "serial/commcontrol.h"
#include "serial/reachableports.h"

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QTimer;
namespace lux {
class ModbusMaster;
}

// A sensor found: where it answered and what it read first.
struct ScanHit
{
    ReachablePort port;
    int rate = 0;
    int address = 0;
    // Illuminance, temperature and humidity as the window shows them; nothing when the sensor
    // answered the address read but not the measurement read that followed it.
    std::optional<std::array<QString, 3>> reading;
};

// Goes through the scan plan on serial facilities of its own, one port at a time, each with a
// master of its own (a port assigned a gateway connects first, and its tries are framed for it): a try is handed to the master and the scanner returns to the event loop
// until the master publishes how it ended. Nothing waits on the thread.
class SensorScanner : public QObject
{
    Q_OBJECT
public:
    // A fresh facility for one port, closed; the scanner sets its port number and rate.
    using FacilityFactory = std::function<std::unique_ptr<CommControl>()>;

    // Well above the 8 bytes out and 6 back at 4800 baud (about 30 ms), so one port at four
    // rates takes under a second.
    static constexpr int kResponseTimeMs = 150;

    explicit SensorScanner(FacilityFactory makeFacility, QObject *parent = nullptr);
    ~SensorScanner() override;

    // How long a try waits for its answer; kResponseTimeMs unless changed.
    void setResponseTime(int milliseconds);

    void start(const QList<ReachablePort> &ports, lux::ScanMode mode);
    // Ends the scan at once: the try in flight is dropped and the port let go before this returns.
    void stop();
    bool isRunning() const { return m_running; }

signals:
    // A new pair is being tried; rate 0 at a gateway.
    void trying(const ReachablePort &port, int rate);
    // done of total tries are over, including those of ports and rates that were skipped.
    void progress(int done, int total);
    void found(const ScanHit &hit);
    // A port that did not open (rate 0) or a rate it refused, with the reason.
    void skipped(const ReachablePort &port, int rate, const QString &reason);
    // The plan is through, or stop() ended it.
    void finished(bool stopped);

private:
    void scheduleStep();
    void step();
    bool openPort(const ReachablePort &port);
    void portOpened(const ReachablePort &port, const QString &failure);
    const std::vector<lux::ScanTry> &triesOfPair() const;
    int totalTries() const;
    void releasePort();
    void skipRestOfPort();
    void send(const lux::ScanTry &scanTry);
    void onEnded(const lux::Exchange &exchange);
    void portLost();
    void finish(bool stopped);
    ReachablePort portOfPair() const;

    FacilityFactory m_makeFacility;
    int m_responseTimeMs = kResponseTimeMs;
    QTimer *m_stepTimer = nullptr;

    bool m_running = false;
    QList<ReachablePort> m_ports;
    std::vector<lux::ScanPair> m_pairs;
    std::vector<lux::ScanTry> m_tries;
    std::vector<lux::ScanTry> m_gatewayTries; // every address: a gateway may not pass the address read on
    bool m_connecting = false; // a gateway's connection is being made
    qsizetype m_pairIndex = -1; // the pair being tried
    size_t m_tryIndex = 0;      // the next try at this pair

    CommControl *m_comm = nullptr;          // the open port, a child of the scanner
    lux::ModbusMaster *m_master = nullptr;  // speaking on it, a child of the port
    int m_openPort = 0;                     // its number
    std::optional<lux::ScanTry> m_current;
    std::optional<lux::ScanTry> m_followUp; // reads the address the address read just named
    bool m_followingUp = false;             // m_current is that read
    std::set<quint8> m_foundHere; // addresses found at the pair now tried
};
