#include "modbusmaster.h"

#include "link/mbap.h"
#include "link/requests.h"
#include "serial/bytetransport.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcMaster, "lux.master", QtInfoMsg)

namespace lux {

namespace {

constexpr int kBitsPerCharacter = 10;
constexpr double kGapCharacters = 3.5;
constexpr int kFastLineRate = 19200;
constexpr int kFastLineGapUs = 1750;
constexpr int kFrameEndFloorMs = 20;

int gapMicroseconds(int baud)
{
    if (baud <= 0)
        return 0;
    if (baud > kFastLineRate)
        return kFastLineGapUs;
    return int(std::ceil(kGapCharacters * kBitsPerCharacter * 1e6 / baud));
}

const char *outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Open: return "open";
    case Outcome::Answered: return "answered";
    case Outcome::Refused: return "refused";
    case Outcome::Garbled: return "garbled";
    case Outcome::Mismatched: return "mismatched";
    case Outcome::Unanswered: return "unanswered";
    case Outcome::Broadcast: return "broadcast";
    case Outcome::Disconnected: return "disconnected";
    case Outcome::Unsolicited: return "unsolicited";
    }
    return "?";
}

quint8 byteAt(QByteArrayView bytes, qsizetype i)
{
    return i < bytes.size() ? quint8(bytes[i]) : 0;
}

} // namespace

ModbusMaster::ModbusMaster(ByteTransport &transport, QObject *parent) : QObject(parent), m_transport(transport)
{
    const auto singleShot = [this](auto slot, const char *name = nullptr) {
        auto *timer = new QTimer(this);
        if (name)
            timer->setObjectName(QLatin1StringView(name));
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, slot);
        return timer;
    };
    m_gapTimer = singleShot([this] { writeNext(); });
    m_frameEndTimer = singleShot([this] {
        if (m_state == State::OnTheLine && (!m_exchange.reply.isEmpty() || m_echoExpected))
            judge(Moment::Silence);
    });
    m_responseTimer = singleShot(
        [this] {
            if (m_state == State::OnTheLine && !rearmedUntil(m_responseTimer, m_responseDeadline))
                judge(Moment::Timeout);
        },
        "responseTimer");
    m_turnaroundTimer = singleShot(
        [this] {
            if (m_state == State::Turnaround && !rearmedUntil(m_turnaroundTimer, m_turnaroundDeadline))
                end({ Outcome::Broadcast, 0, 0 });
        },
        "turnaroundTimer");

    m_strayEndTimer = singleShot([this] { endStray(); });
    m_dropReportTimer = new QTimer(this);
    m_dropReportTimer->setInterval(1000);
    connect(m_dropReportTimer, &QTimer::timeout, this, [this] {
        if (m_unreported == 0) {
            m_dropReportTimer->stop();
            return;
        }
        emit bytesDropped(std::exchange(m_unreported, 0));
    });

    connect(&m_transport, &ByteTransport::received, this, &ModbusMaster::onReceived);
    connect(&m_transport, &ByteTransport::lost, this, &ModbusMaster::onLost);
    m_reconnectTimer = new QTimer(this);
    connect(m_reconnectTimer, &QTimer::timeout, this, [this] {
        // Whoever owns the port may have opened it again meanwhile.
        if (m_transport.isOpen())
            lineBack();
        else {
            qCDebug(lcMaster) << "reconnecting";
            m_transport.reopen();
        }
    });
    connect(&m_transport, &ByteTransport::reopened, this, [this] {
        lineBack();
        scheduleNext();
    });
}

ModbusMaster::~ModbusMaster() = default;

int ModbusMaster::frameGapMs(int baud)
{
    return (gapMicroseconds(baud) + 999) / 1000;
}

int ModbusMaster::frameEndMs(int baud)
{
    return std::max(kFrameEndFloorMs, frameGapMs(baud));
}

quint64 ModbusMaster::send(RequestKind kind, const QByteArray &frame)
{
    if (byteAt(frame, 0) == kBroadcastStation && !broadcastable(byteAt(frame, 1))) {
        qCDebug(lcMaster) << "refused: function" << byteAt(frame, 1) << "to station 0, which no device answers";
        return 0;
    }
    const quint64 id = ++m_lastId;
    m_queue.push_back({ id, kind, frame });
    scheduleNext();
    return id;
}

void ModbusMaster::cancel(quint64 id)
{
    std::erase_if(m_queue, [id](const Queued &queued) { return queued.id == id; });
    if (m_queue.empty() && m_state == State::WaitingForGap) {
        m_gapTimer->stop();
        m_state = State::Idle;
    }
}

bool ModbusMaster::isPending(quint64 id) const
{
    if (id == 0)
        return false;
    if (exchangeOpen() && m_exchange.id == id)
        return true;
    return std::any_of(m_queue.begin(), m_queue.end(), [id](const Queued &queued) { return queued.id == id; });
}

bool ModbusMaster::isIdle() const
{
    return !exchangeOpen() && m_queue.empty();
}

void ModbusMaster::setResponseTimeout(int milliseconds)
{
    m_responseTimeoutMs = std::max(0, milliseconds);
}

int ModbusMaster::responseTimeout() const
{
    return m_responseTimeoutMs;
}

void ModbusMaster::startUntil(QTimer *timer, QDeadlineTimer &deadline, int milliseconds)
{
    deadline.setPreciseRemainingTime(0, qint64(milliseconds) * 1000 * 1000, Qt::PreciseTimer);
    timer->start(milliseconds);
}

// A timer that fired before its deadline is started again for what is left; false once it is due.
bool ModbusMaster::rearmedUntil(QTimer *timer, const QDeadlineTimer &deadline)
{
    const qint64 leftNs = deadline.remainingTimeNSecs();
    if (leftNs <= 0)
        return false;
    qCDebug(lcMaster) << timer->objectName() << "fired" << leftNs / 1000 << "us early; waiting for the rest";
    timer->start(int((leftNs + 999'999) / 1'000'000));
    return true;
}

void ModbusMaster::setListening(bool on)
{
    if (on && m_framing == Framing::Mbap) {
        m_listening = false;
        emit listeningUnavailable();
        on = false;
    }
    if (std::exchange(m_listening, on) != on)
        emit listeningChanged(on);
}

// The next request goes out from the event loop once the line has been quiet for the gap, so
// every listener has heard the end before it, and send() returns before anything is emitted.
void ModbusMaster::scheduleNext()
{
    if (exchangeOpen() || m_queue.empty() || m_gapTimer->isActive())
        return;
    if (m_state == State::Idle)
        m_state = State::WaitingForGap;
    qint64 waitUs = 0;
    if (m_lineQuiet.isValid())
        waitUs = std::max<qint64>(0, gapMicroseconds(m_transport.lineRate()) - m_lineQuiet.nsecsElapsed() / 1000);
    m_gapTimer->start(int((waitUs + 999) / 1000));
}

void ModbusMaster::writeNext()
{
    if (exchangeOpen() || m_queue.empty())
        return;
    // The timer's millisecond may end a little before the gap's microseconds.
    if (m_lineQuiet.isValid()) {
        const qint64 leftUs = gapMicroseconds(m_transport.lineRate()) - m_lineQuiet.nsecsElapsed() / 1000;
        if (leftUs > 0) {
            m_gapTimer->start(int((leftUs + 999) / 1000));
            return;
        }
    }
    const Queued next = m_queue.front();
    m_queue.pop_front();

    m_exchange = Exchange{};
    m_exchange.id = next.id;
    m_exchange.kind = next.kind;
    m_exchange.station = byteAt(next.frame, 0);
    m_exchange.function = byteAt(next.frame, 1);
    m_exchange.startRegister = quint16(byteAt(next.frame, 2) << 8 | byteAt(next.frame, 3));
    m_exchange.request = next.frame;
    m_exchange.framing = m_framing;
    if (m_framing == Framing::Mbap)
        m_exchange.request = mbapOfRtu(++m_transaction, next.frame);
    m_exchange.sentAt = QDateTime::currentDateTimeUtc();

    if (m_transport.isOpen() && m_state == State::LineDown)
        lineBack(); // opened again by whoever owns the port
    const bool broadcast = m_exchange.station == kBroadcastStation;
    if (!m_transport.isOpen()) {
        const State after = m_state == State::LineDown ? State::LineDown : State::Idle;
        m_state = State::OnTheLine;
        emit exchangeStarted(m_exchange);
        end({ Outcome::Disconnected, 0, 0 }, after);
        return;
    }
    m_state = broadcast ? State::Turnaround : State::OnTheLine;
    m_echoExpected = m_echoCancel && m_framing == Framing::Rtu;
    emit exchangeStarted(m_exchange);
    if (!exchangeOpen() || m_exchange.id != next.id)
        return; // a listener closed the line meanwhile; the exchange has ended
    m_transport.discardInput(); // a late answer to an earlier request is not this one's
    m_sinceWrite.start();
    m_lineQuiet.start();
    // Timed from the write, whatever the listeners of its start took.
    if (broadcast)
        startUntil(m_turnaroundTimer, m_turnaroundDeadline, std::min(kBroadcastTurnaround, responseTimeout()));
    else
        startUntil(m_responseTimer, m_responseDeadline, responseTimeout());
    m_transport.write(m_exchange.request);
}

void ModbusMaster::onReceived(QByteArray bytes)
{
    m_lineQuiet.start();
    if (m_state == State::OnTheLine && m_echoExpected) {
        // Bytes equal to the request's are held as its echo until the whole request has come
        // back; one that differs first shows they were the reply's own (an answer begins with
        // the request's address and function).
        const QByteArrayView rest = QByteArrayView(m_exchange.request).sliced(m_exchange.echo.size());
        qsizetype same = 0;
        while (same < bytes.size() && same < rest.size() && bytes.at(same) == rest.at(same))
            ++same;
        m_exchange.echo += bytes.first(same);
        bytes.remove(0, same);
        if (m_exchange.echo.size() == m_exchange.request.size())
            m_echoExpected = false;
        else if (!bytes.isEmpty())
            takeBackEcho(bytes);
        if (bytes.isEmpty()) {
            if (m_echoExpected && !m_transport.isStream())
                m_frameEndTimer->start(frameEndMs(m_transport.lineRate()));
            return;
        }
    }
    if ((m_state == State::Idle || m_state == State::WaitingForGap) && m_listening && m_framing == Framing::Rtu) {
        m_exchange = Exchange{};
        m_exchange.kind = RequestKind::Upload;
        m_exchange.station = byteAt(bytes, 0);
        m_state = State::OnTheLine;
        if (m_transport.isStream())
            startUntil(m_responseTimer, m_responseDeadline, responseTimeout()); // no silence ends a pushed frame on a stream
    }
    if (m_state != State::OnTheLine) {
        takeStray(bytes);
        return;
    }
    const qsizetype room = std::max<qsizetype>(0, maxFrame() - m_exchange.reply.size());
    if (bytes.size() > room) {
        // More than any frame may hold: broken, whatever the first bytes say; the rest is counted.
        m_exchange.reply += QByteArrayView(bytes).first(room);
        m_exchange.dropped += bytes.size() - room;
        drop(bytes.size() - room);
        end({ Outcome::Garbled, 0, m_exchange.reply.size() });
        return;
    }
    // The one place received bytes gather.
    m_exchange.reply += bytes;
    // A serial frame ends at the silence; a stream's at the length it announces, however split.
    if (!m_transport.isStream() && m_framing == Framing::Rtu)
        m_frameEndTimer->start(frameEndMs(m_transport.lineRate()));
    judge(Moment::Arrival);
}

void ModbusMaster::drop(qint64 bytes)
{
    if (bytes <= 0)
        return;
    if (m_unreported == 0 && !m_dropReportTimer->isActive()) {
        emit bytesDropped(bytes);
        m_dropReportTimer->start();
        return;
    }
    m_unreported += bytes;
}

void ModbusMaster::takeStray(QByteArrayView bytes)
{
    const qsizetype room = std::max<qsizetype>(0, maxFrame() - m_stray.size());
    m_stray += bytes.first(std::min(room, bytes.size()));
    if (bytes.size() > room) {
        m_strayDropped += bytes.size() - room;
        drop(bytes.size() - room);
    }
    // Published as it comes, the read's bytes beyond the largest frame counted with it.
    endStray();
}

void ModbusMaster::endStray()
{
    m_strayEndTimer->stop();
    if (m_stray.isEmpty())
        return;
    qCDebug(lcMaster) << "set aside, nobody asked for:" << m_stray.size() << "bytes," << m_strayDropped << "more dropped";
    Exchange stray;
    stray.reply = std::exchange(m_stray, {});
    stray.dropped = std::exchange(m_strayDropped, 0);
    stray.outcome = Outcome::Unsolicited;
    stray.endedAt = QDateTime::currentDateTimeUtc();
    emit exchangeEnded(stray);
}

void ModbusMaster::publishStray(const QByteArray &bytes)
{
    qCDebug(lcMaster) << "set aside, nobody asked for:" << bytes.toHex(' ');
    Exchange stray;
    stray.reply = bytes;
    stray.outcome = Outcome::Unsolicited;
    stray.endedAt = QDateTime::currentDateTimeUtc();
    emit exchangeEnded(stray);
}

// What was held as an echo is the front of the reply after all.
void ModbusMaster::takeBackEcho(QByteArray &bytes)
{
    bytes.prepend(std::exchange(m_exchange.echo, {}));
    m_echoExpected = false;
}

void ModbusMaster::judge(Moment moment)
{
    if (moment != Moment::Arrival && m_echoExpected && !m_exchange.echo.isEmpty()) {
        // Silence before the whole request came back: those bytes were no echo.
        QByteArray held;
        takeBackEcho(held);
        m_exchange.reply.prepend(held);
    }
    if (m_framing == Framing::Mbap)
        judgeMbap(moment);
    else
        judgeRtu(moment);
}

// A whole frame from another station, or for another function, is not this request's answer:
// a late answer to an earlier one, or a second device at that address. It is published as bytes
// nobody asked for and the wait goes on.
bool ModbusMaster::setAside(const Verdict &verdict)
{
    if (verdict.outcome != Outcome::Mismatched || m_exchange.kind == RequestKind::Upload
        || m_exchange.kind == RequestKind::AddressRead)
        return false;
    const QByteArrayView whole(m_exchange.reply);
    const qsizetype unitAt = m_framing == Framing::Mbap ? kMbapHeaderLength - 1 : 0;
    const quint8 unit = byteAt(whole, unitAt);
    const quint8 function = byteAt(whole, unitAt + 1) & 0x7F;
    if (unit == m_exchange.station && function == m_exchange.function)
        return false;
    qCDebug(lcMaster) << "exchange" << m_exchange.id << "frame from station" << unit << "function" << function
                      << "set aside, the response timeout keeps running";
    m_exchange.strayStation = unit;
    const QByteArray frame = m_exchange.reply.first(verdict.frameLength);
    m_exchange.reply.remove(0, verdict.frameLength);
    publishStray(frame);
    return true;
}

void ModbusMaster::judgeRtu(Moment moment)
{
    const bool stream = m_transport.isStream();
    while (m_state == State::OnTheLine) {
        const QByteArrayView received(m_exchange.reply);
        // On a stream only the timeout says no further byte belongs to the reply.
        const bool silent = moment == Moment::Timeout || (moment == Moment::Silence && !stream);
        Verdict verdict = judgeReply(m_exchange.kind, m_exchange.request, received, silent);
        if (verdict.outcome == Outcome::Open) {
            // A whole frame of another shape (another function) ends where its header says.
            const qsizetype announced = announcedRtuLength(received);
            if (announced == 0 || received.size() < announced)
                return;
            verdict = judgeReply(m_exchange.kind, m_exchange.request, received.first(announced), true);
            // On a serial line the silence still decides; a stream's whole frame is all there is.
            if (verdict.outcome != Outcome::Mismatched && !(stream && verdict.outcome == Outcome::Garbled))
                return;
        }
        if (setAside(verdict)) {
            if (m_exchange.reply.isEmpty() && moment != Moment::Timeout)
                return;
            continue;
        }
        if (verdict.outcome == Outcome::Unanswered && moment != Moment::Timeout)
            return; // only set-aside frames so far: the timeout runs on
        end(verdict);
        return;
    }
}

void ModbusMaster::judgeMbap(Moment moment)
{
    while (m_state == State::OnTheLine) {
        const qsizetype length = mbapFrameLength(m_exchange.reply);
        // A header announcing more than any frame holds is an answer broken on the way.
        if (length > kMaxMbapFrame) {
            end({ Outcome::Garbled, 0, m_exchange.reply.size() });
            return;
        }
        if (length == 0 || m_exchange.reply.size() < length) {
            if (moment == Moment::Timeout)
                end(m_exchange.reply.isEmpty() ? Verdict{ Outcome::Unanswered, 0, 0 }
                                               : Verdict{ Outcome::Garbled, 0, m_exchange.reply.size() });
            return;
        }
        const QByteArrayView frame = QByteArrayView(m_exchange.reply).first(length);
        if (mbapTransaction(frame) != m_transaction && mbapProtocol(frame) == kMbapProtocol) {
            // The late answer to an earlier request: kept for the record, not taken for this one.
            qCDebug(lcMaster) << "exchange" << m_exchange.id << "transaction" << mbapTransaction(frame)
                              << "is not" << m_transaction << ": set aside";
            const QByteArray late = frame.toByteArray();
            m_exchange.reply.remove(0, length);
            publishStray(late);
            continue;
        }
        const Verdict verdict = judgeMbapReply(m_exchange.kind, m_exchange.request, frame);
        if (setAside(verdict))
            continue;
        end(verdict);
        return;
    }
}

void ModbusMaster::end(const Verdict &verdict, State after)
{
    m_frameEndTimer->stop();
    m_responseTimer->stop();
    m_turnaroundTimer->stop();
    m_echoExpected = false;
    m_state = after;

    Exchange ended = std::move(m_exchange);
    m_exchange = Exchange{};
    ended.outcome = verdict.outcome;
    ended.exceptionCode = verdict.exceptionCode;
    ended.frameLength = verdict.frameLength;
    ended.endedAt = QDateTime::currentDateTimeUtc();
    if (ended.sentAt.isValid())
        ended.responseMs = m_sinceWrite.isValid() ? m_sinceWrite.elapsed() : 0;
    if (verdict.outcome != Outcome::Unanswered)
        ended.strayStation = -1;

    // Pushed frames that arrived together: the first is judged now, the rest starts the next.
    QByteArray following;
    if (ended.kind == RequestKind::Upload && verdict.frameLength < ended.reply.size()) {
        following = ended.reply.sliced(verdict.frameLength);
        ended.reply.truncate(verdict.frameLength);
    }
    if (verdict.outcome == Outcome::Answered)
        decodeReply(ended);
    qCDebug(lcMaster).nospace() << "exchange " << ended.id << " station " << ended.station << ": "
                                << outcomeName(ended.outcome) << " after " << ended.responseMs << " ms, "
                                << ended.reply.size() << " bytes"
                                << (ended.strayStation >= 0 ? ", only another station's frame came" : "");

    emit exchangeEnded(ended);

    if (!following.isEmpty() && m_state == State::Idle)
        onReceived(following);
    scheduleNext();
}

void ModbusMaster::lineBack()
{
    if (m_state != State::LineDown)
        return;
    m_reconnectTimer->stop();
    m_state = m_queue.empty() ? State::Idle : State::WaitingForGap;
    qCDebug(lcMaster) << "line restored";
    emit lineRestored();
}

void ModbusMaster::onLost()
{
    if (exchangeOpen() && m_exchange.id != 0)
        end({ Outcome::Disconnected, 0, 0 });
    else if (exchangeOpen())
        end({ Outcome::Garbled, 0, m_exchange.reply.size() });
    if (m_state == State::LineDown)
        return;
    qCDebug(lcMaster) << "line lost" << (m_reconnectMs > 0 ? "; trying again" : "");
    m_state = State::LineDown;
    if (m_reconnectMs > 0)
        m_reconnectTimer->start(m_reconnectMs);
    emit lineLost();
}

} // namespace lux
