#include "modbusmaster.h"

#include "link/mbap.h"

#include "link/replies.h"
#include "link/requests.h"
#include "serial/bytetransport.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace lux {

namespace {

constexpr int kBitsPerCharacter = 10;
constexpr double kGapCharacters = 3.5;
constexpr int kFastLineRate = 19200;
constexpr int kFastLineGapUs = 1750;
constexpr int kFrameEndFloorMs = 20;
constexpr quint8 kBroadcastStation = 0;

int gapMicroseconds(int baud)
{
    if (baud <= 0)
        return 0;
    if (baud > kFastLineRate)
        return kFastLineGapUs;
    return int(std::ceil(kGapCharacters * kBitsPerCharacter * 1e6 / baud));
}

// The readings of an answered register read, by value box as the window places them.
void decodeReadings(Exchange &exchange, QByteArrayView frame)
{
    const quint8 function = quint8(frame[1]);
    if (function != 0x03 && function != 0x04)
        return;
    const int startSlot = exchange.kind == RequestKind::Upload
        ? 0
        : measurementStartSlot(QString::number(quint8(exchange.request.at(3))));
    for (const MeasuredValue &value : decodeMeasurement(frame, int(frame.size()), startSlot)) {
        if (value.slot >= 0 && value.slot < int(exchange.values.size()))
            exchange.values[std::size_t(value.slot)] = value.text;
    }
}

// A reply whose byte count disagrees with the length its header announced is broken on the way,
// not an answer of another shape.
bool mbapConsistent(QByteArrayView frame)
{
    constexpr qsizetype kFunction = kMbapHeaderLength;
    if (frame.size() <= kFunction + 1)
        return true;
    const quint8 function = quint8(frame[kFunction]);
    const bool counted = (function >= 0x01 && function <= 0x04) || function == kFunctionReadAddress;
    return !counted || quint8(frame[kFunction + 1]) == frame.size() - kFunction - 2;
}

} // namespace

ModbusMaster::ModbusMaster(ByteTransport &transport, QObject *parent) : QObject(parent), m_transport(transport)
{
    const auto singleShot = [this](auto slot) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, slot);
        return timer;
    };
    m_gapTimer = singleShot([this] { scheduleNext(); });
    m_frameEndTimer = singleShot([this] {
        if (m_open && (!m_exchange.reply.isEmpty() || m_echoExpected))
            judge(true);
    });
    m_responseTimer = singleShot([this] {
        if (m_open)
            judge(true);
    });
    m_responseTimer->setInterval(kDefaultResponseTimeout);
    m_turnaroundTimer = singleShot([this] {
        if (m_open)
            end({ Outcome::Broadcast, 0, 0 });
    });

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
    const auto restored = [this] {
        if (!m_lineDown)
            return;
        m_lineDown = false;
        m_reconnectTimer->stop();
        emit lineRestored();
    };
    connect(m_reconnectTimer, &QTimer::timeout, this, [this, restored] {
        // Whoever owns the port may have opened it again meanwhile.
        if (m_transport.isOpen())
            restored();
        else
            m_transport.reopen();
    });
    connect(&m_transport, &ByteTransport::reopened, this, restored);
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
    const quint64 id = ++m_lastId;
    m_queue.push_back({ id, kind, frame });
    scheduleNext();
    return id;
}

void ModbusMaster::cancel(quint64 id)
{
    std::erase_if(m_queue, [id](const Queued &queued) { return queued.id == id; });
}

bool ModbusMaster::isPending(quint64 id) const
{
    if (id == 0)
        return false;
    if (m_open && m_exchange.id == id)
        return true;
    return std::any_of(m_queue.begin(), m_queue.end(), [id](const Queued &queued) { return queued.id == id; });
}

bool ModbusMaster::isIdle() const
{
    return !m_open && m_queue.empty();
}

void ModbusMaster::setResponseTimeout(int milliseconds)
{
    m_responseTimer->setInterval(milliseconds);
}

int ModbusMaster::responseTimeout() const
{
    return m_responseTimer->interval();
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

void ModbusMaster::scheduleNext()
{
    if (m_open || m_queue.empty())
        return;
    // A write from inside a publication would start the next exchange before every listener
    // has heard the end of this one.
    const int quietMs = m_lineQuiet.isValid() ? int(m_lineQuiet.elapsed()) : std::numeric_limits<int>::max();
    const int waitMs = std::max(0, frameGapMs(m_transport.lineRate()) - quietMs);
    if (waitMs > 0 || m_publishing > 0) {
        if (!m_gapTimer->isActive())
            m_gapTimer->start(waitMs);
        return;
    }
    m_gapTimer->stop();
    if (!m_stray.isEmpty()) {
        // What came unasked before this request is a frame of its own; its listeners may have
        // changed the queue.
        endStray();
        if (m_open || m_queue.empty())
            return;
    }
    writeNext();
}

void ModbusMaster::writeNext()
{
    const Queued next = m_queue.front();
    m_queue.pop_front();

    m_exchange = Exchange{};
    m_exchange.id = next.id;
    m_exchange.kind = next.kind;
    m_exchange.station = next.frame.isEmpty() ? 0 : quint8(next.frame.at(0));
    m_exchange.request = next.frame;
    m_exchange.framing = m_framing;
    if (m_framing == Framing::Mbap) {
        m_rtuRequest = next.frame;
        m_exchange.request = mbapOfRtu(++m_transaction, next.frame);
    }
    m_exchange.sentAt = QDateTime::currentDateTimeUtc();
    m_open = true;

    if (m_transport.isOpen())
        m_lineDown = false; // opened again by whoever owns the port
    if (!m_transport.isOpen()) {
        emit exchangeStarted(m_exchange);
        end({ Outcome::Disconnected, 0, 0 });
        return;
    }
    const bool broadcast = m_exchange.station == kBroadcastStation;
    if (broadcast)
        m_turnaroundTimer->start(std::min(kBroadcastTurnaround, responseTimeout()));
    else
        m_responseTimer->start();
    m_echoExpected = m_echoCancel && m_framing == Framing::Rtu;
    emit exchangeStarted(m_exchange);
    m_transport.discardInput(); // a late answer to an earlier request is not this one's
    m_sinceWrite.start();
    m_lineQuiet.start();
    m_transport.write(m_exchange.request);
}

void ModbusMaster::onReceived(QByteArray bytes)
{
    m_lineQuiet.start();
    if (m_open && m_echoExpected) {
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
            if (m_echoExpected && m_framing == Framing::Rtu)
                m_frameEndTimer->start(frameEndMs(m_transport.lineRate()));
            return;
        }
    }
    const bool awaitingBroadcast = m_open && m_turnaroundTimer->isActive();
    if (!m_open && m_listening && m_framing == Framing::Rtu) {
        m_exchange = Exchange{};
        m_exchange.kind = RequestKind::Upload;
        m_exchange.station = quint8(bytes.at(0));
        m_open = true;
    }
    if (!m_open || awaitingBroadcast) {
        takeStray(bytes);
        return;
    }
    const qsizetype room = maxFrame() - m_exchange.reply.size();
    if (bytes.size() > room) {
        // More than any frame may hold: broken, whatever the first bytes say; the rest is counted.
        m_exchange.reply += QByteArrayView(bytes).first(std::max<qsizetype>(room, 0));
        m_exchange.dropped += bytes.size() - std::max<qsizetype>(room, 0);
        drop(bytes.size() - std::max<qsizetype>(room, 0));
        end({ Outcome::Garbled, 0, m_exchange.reply.size() });
        return;
    }
    m_exchange.reply += bytes;
    // A Modbus TCP frame says its own length: it is waited for whole, however it is split.
    if (m_framing == Framing::Rtu)
        m_frameEndTimer->start(frameEndMs(m_transport.lineRate()));
    judge(false);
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
    m_strayEndTimer->start(frameEndMs(m_transport.lineRate()));
}

void ModbusMaster::endStray()
{
    m_strayEndTimer->stop();
    if (m_stray.isEmpty())
        return;
    Exchange stray;
    stray.reply = std::exchange(m_stray, {});
    stray.dropped = std::exchange(m_strayDropped, 0);
    stray.outcome = Outcome::Unsolicited;
    stray.endedAt = QDateTime::currentDateTimeUtc();
    ++m_publishing;
    emit exchangeEnded(stray);
    --m_publishing;
}

void ModbusMaster::publishStray(const QByteArray &bytes)
{
    Exchange stray;
    stray.reply = bytes;
    stray.outcome = Outcome::Unsolicited;
    stray.endedAt = QDateTime::currentDateTimeUtc();
    ++m_publishing;
    emit exchangeEnded(stray);
    --m_publishing;
}

void ModbusMaster::judgeMbap(bool silent)
{
    for (;;) {
        const qsizetype length = mbapFrameLength(m_exchange.reply);
        // A header announcing less than a unit and a function, or more than any frame holds, is
        // an answer broken on the way: the gateway did answer.
        if (length != 0 && (length < kMbapHeaderLength + 1 || length > kMaxMbapFrame)) {
            end({ Outcome::Garbled, 0, m_exchange.reply.size() });
            return;
        }
        if (length == 0 || m_exchange.reply.size() < length) {
            if (silent)
                end(m_exchange.reply.isEmpty() ? Verdict{ Outcome::Unanswered, 0, 0 }
                                               : Verdict{ Outcome::Garbled, 0, m_exchange.reply.size() });
            return;
        }
        const QByteArrayView frame = QByteArrayView(m_exchange.reply).first(length);
        if (mbapTransaction(frame) != m_transaction && mbapProtocol(frame) == kMbapProtocol) {
            // The late answer to an earlier request: kept for the record, not taken for this one.
            const QByteArray late = frame.toByteArray();
            m_exchange.reply.remove(0, length);
            publishStray(late);
            continue;
        }
        Verdict verdict{ Outcome::Garbled, 0, length };
        if (mbapProtocol(frame) == kMbapProtocol && mbapConsistent(frame))
            verdict = judgeReply(m_exchange.kind, m_rtuRequest, rtuOfMbap(frame), true);
        verdict.frameLength = length;
        end(verdict);
        return;
    }
}

// What was held as an echo is the front of the reply after all.
void ModbusMaster::takeBackEcho(QByteArray &bytes)
{
    bytes.prepend(std::exchange(m_exchange.echo, {}));
    m_echoExpected = false;
}

void ModbusMaster::judge(bool silent)
{
    if (silent && m_echoExpected && !m_exchange.echo.isEmpty()) {
        // Silence before the whole request came back: those bytes were no echo.
        QByteArray held;
        takeBackEcho(held);
        m_exchange.reply.prepend(held);
    }
    if (m_framing == Framing::Mbap)
        return judgeMbap(silent);
    const Verdict verdict = judgeReply(m_exchange.kind, m_exchange.request, m_exchange.reply, silent);
    if (verdict.outcome != Outcome::Open)
        end(verdict);
}

void ModbusMaster::end(const Verdict &verdict)
{
    m_frameEndTimer->stop();
    m_responseTimer->stop();
    m_turnaroundTimer->stop();
    m_open = false;
    m_echoExpected = false;

    Exchange ended = std::move(m_exchange);
    m_exchange = Exchange{};
    ended.outcome = verdict.outcome;
    ended.exceptionCode = verdict.exceptionCode;
    ended.endedAt = QDateTime::currentDateTimeUtc();
    if (ended.sentAt.isValid())
        ended.responseMs = m_sinceWrite.isValid() ? m_sinceWrite.elapsed() : 0;

    // Pushed frames that arrived together: the first is judged now, the rest starts the next.
    QByteArray following;
    if (ended.kind == RequestKind::Upload && verdict.frameLength < ended.reply.size()) {
        following = ended.reply.sliced(verdict.frameLength);
        ended.reply.truncate(verdict.frameLength);
    }
    if (verdict.outcome == Outcome::Answered
        && (ended.kind == RequestKind::Measurement || ended.kind == RequestKind::Upload))
        decodeReadings(ended, m_framing == Framing::Mbap ? rtuOfMbap(QByteArrayView(ended.reply).first(verdict.frameLength))
                                                          : ended.reply.first(verdict.frameLength));

    ++m_publishing;
    emit exchangeEnded(ended);
    --m_publishing;

    if (!following.isEmpty() && !m_open)
        onReceived(following);
    scheduleNext();
}

void ModbusMaster::onLost()
{
    if (m_open && m_exchange.id != 0)
        end({ Outcome::Disconnected, 0, 0 });
    else if (m_open)
        end({ Outcome::Garbled, 0, m_exchange.reply.size() });
    if (!m_lineDown) {
        m_lineDown = true;
        if (m_reconnectMs > 0)
            m_reconnectTimer->start(m_reconnectMs);
        emit lineLost();
    }
}

} // namespace lux
