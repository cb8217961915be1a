#pragma once

// A responder on a pseudo-terminal whose own cost is known: it watches the line without sleeping,
// answers a read of registers 0-3 (stations 1..N: lux 400 + 100 x station, 23.45 °C, 60 %RH,
// 1013.0 hPa) exactly when a strict slave's reply would have ended on the wire (its 3.5 characters
// of silence after the request, and with line time the request's and the reply's characters), and
// timestamps every request and reply to the microsecond. What a master takes between a reply and
// its next request is then measured on the peer's clock, apart from the peer's own lateness.
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class StrictPeer
{
public:
    struct Figures
    {
        // Reply written to the next request's last byte read, per exchange, in milliseconds.
        std::vector<double> turnaround;
        // Reply written after the moment it was due, in milliseconds.
        std::vector<double> late;
    };

    // Linked as COMn in dir; lineTime adds the request's and the reply's characters at baud.
    StrictPeer(const QString &dir, int port, int baud, bool lineTime, int stations = 1);
    ~StrictPeer();
    StrictPeer(const StrictPeer &) = delete;
    StrictPeer &operator=(const StrictPeer &) = delete;

    bool isValid() const { return m_far >= 0 && m_linked; }
    // The figures since the last call; the next turnaround is counted from the next reply.
    Figures take();

private:
    void serve();

    int m_far = -1;
    int m_near = -1; // held open so the far side never sees a hang-up between masters
    bool m_linked = false;
    QString m_link;
    int m_baud;
    bool m_lineTime;
    int m_stations;
    std::atomic<bool> m_stop{ false };
    std::atomic<bool> m_restart{ false };
    std::mutex m_lock;
    Figures m_figures;
    std::thread m_thread;
};
