#pragma once

#include "link/exchange.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>

#include <deque>

class ByteTransport;
class QTimer;

namespace lux {

// The one Modbus master of a line. Requests wait in a queue and go out one at a time, each after
// the line has been silent for 3.5 characters; an exchange ends at its judged answer, at the
// silence after bytes that make none (a serial line), at the response timeout, or (station 0, a
// broadcast write) after the turnaround delay. A frame from another station or for another
// function is set aside and the timeout kept running. Every end is published from the event
// loop, never inside send(); the master knows nothing of who listens.
class ModbusMaster : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultResponseTimeout = 1000;
    static constexpr int kBroadcastTurnaround = 100;

    enum class State : quint8 {
        Idle,          // nothing on the line, nothing queued
        WaitingForGap, // a request queued, the line's silence not yet long enough
        OnTheLine,     // a request written (or an upload frame arriving), its answer awaited
        Turnaround,    // a broadcast written; every device applies it, none answers
        LineDown,      // the transport was lost; requests end as disconnected until it is back
    };

    explicit ModbusMaster(ByteTransport &transport, QObject *parent = nullptr);
    ~ModbusMaster() override;

    // Queues a complete RTU frame (CRC included) and returns the id its exchange will carry;
    // nothing is emitted before it returns. A read to station 0 is refused: 0, nothing queued.
    quint64 send(RequestKind kind, const QByteArray &frame);
    // Takes back a request that has not gone out yet; one on the line runs to its end.
    void cancel(quint64 id);
    // Queued or on the line.
    bool isPending(quint64 id) const;
    // Nothing on the line, nothing queued.
    bool isIdle() const;
    State state() const { return m_state; }

    void setResponseTimeout(int milliseconds);
    int responseTimeout() const;

    // RTU unless the line is Modbus TCP: then each request goes out in an MBAP frame with a
    // transaction id of its own, and only the reply with that id is judged (an earlier request's
    // late reply is set aside as bytes nobody asked for).
    void setFraming(Framing framing) { m_framing = framing; }
    Framing framing() const { return m_framing; }

    // Once the line is lost, try to reopen it every `milliseconds` until it is back (0: never).
    // Requests sent meanwhile end as Disconnected: nothing waits to burst out later.
    void setReconnectInterval(int milliseconds) { m_reconnectMs = milliseconds; }
    int reconnectInterval() const { return m_reconnectMs; }
    bool isLineDown() const { return m_state == State::LineDown; }
    // Lost, and being tried again.
    bool isReconnecting() const { return isLineDown() && m_reconnectMs > 0; }

    // An adapter that echoes what it sends (an RS-485 adapter with its receiver always on): while
    // on, the request's own bytes are taken off the front of what arrives before the reply is
    // judged, and kept as the exchange's echo. RTU lines only.
    void setEchoCancel(bool on) { m_echoCancel = on; }
    bool echoCancel() const { return m_echoCancel; }

    // While on, frames that arrive with no request on the line are taken as the sensor's uploads.
    // A Modbus TCP gateway passes on answers only: there, listening stays off and
    // listeningUnavailable() says so.
    void setListening(bool on);
    bool isListening() const { return m_listening; }

    // Silence kept before every write: 3.5 characters of 10 bits, 1.75 ms above 19200 baud.
    static int frameGapMs(int baud);
    // Silence after which received bytes are judged as they stand on a serial line: 3.5
    // characters, but never under 20 ms, the gap a USB adapter may leave inside one frame.
    static int frameEndMs(int baud);

signals:
    // A request went out (outcome Open).
    void exchangeStarted(const lux::Exchange &exchange);
    // An exchange ended, an upload frame was judged, or bytes nobody asked for were taken in.
    void exchangeEnded(const lux::Exchange &exchange);
    // The line went away; with a reconnect interval it is being tried again.
    void lineLost();
    // The line is open again after a loss.
    void lineRestored();
    // Listening was asked for on a line whose frames the sensor's uploads never reach.
    void listeningUnavailable();
    void listeningChanged(bool on);
    // Bytes past the largest frame were dropped (during an exchange or with none on the line):
    // how many since the last report, said at most once a second.
    void bytesDropped(qint64 bytes);

private:
    struct Queued
    {
        quint64 id = 0;
        RequestKind kind = RequestKind::Measurement;
        QByteArray frame;
    };
    // Why the received bytes are judged now.
    enum class Moment : quint8 { Arrival, Silence, Timeout };

    void scheduleNext();
    void writeNext();
    void onReceived(QByteArray bytes);
    void judge(Moment moment);
    void judgeRtu(Moment moment);
    void judgeMbap(Moment moment);
    bool setAside(const Verdict &verdict);
    void takeBackEcho(QByteArray &bytes);
    void end(const Verdict &verdict, State after = State::Idle);
    void onLost();
    void lineBack();
    void publishStray(const QByteArray &bytes);
    // Bytes nobody asked for, gathered into one frame until the line falls silent.
    void takeStray(QByteArrayView bytes);
    void endStray();
    qsizetype maxFrame() const { return m_framing == Framing::Mbap ? kMaxMbapFrame : kMaxRtuFrame; }
    void drop(qint64 bytes);
    bool exchangeOpen() const { return m_state == State::OnTheLine || m_state == State::Turnaround; }
    static void startUntil(QTimer *timer, QDeadlineTimer &deadline, int milliseconds);
    static bool rearmedUntil(QTimer *timer, const QDeadlineTimer &deadline);

    ByteTransport &m_transport;
    std::deque<Queued> m_queue;
    quint64 m_lastId = 0;
    State m_state = State::Idle;

    bool m_listening = false;
    bool m_echoCancel = false;
    bool m_echoExpected = false; // the request's echo has not all come back yet
    Framing m_framing = Framing::Rtu;
    quint16 m_transaction = 0;
    Exchange m_exchange; // the one under way; its reply is where received bytes gather
    QElapsedTimer m_sinceWrite;
    QElapsedTimer m_lineQuiet; // since the last byte written or received

    QTimer *m_gapTimer = nullptr;
    QTimer *m_frameEndTimer = nullptr;
    QTimer *m_responseTimer = nullptr;
    QTimer *m_turnaroundTimer = nullptr;
    // When each truly ends: a timer may fire early (by up to 4 ms under wine).
    QDeadlineTimer m_responseDeadline;
    QDeadlineTimer m_turnaroundDeadline;
    int m_responseTimeoutMs = kDefaultResponseTimeout;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_strayEndTimer = nullptr;
    QTimer *m_dropReportTimer = nullptr;
    QByteArray m_stray;        // bytes nobody asked for since the line was last silent
    qint64 m_strayDropped = 0; // of those, past the largest frame
    qint64 m_unreported = 0;   // dropped bytes not yet said
    int m_reconnectMs = 0;
};

} // namespace lux
