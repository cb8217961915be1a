// The request half of every exchange (port preparation, the frame with its CRC, the two send
// sequences) and the exchange's life from the written request to its judged end.
#include "frmmain.h"

#include "link/hextext.h"
#include "serial/commcontrol.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// USB serial adapters hand bytes over in chunks up to about 16 ms apart; a gap shorter than this
// is not the end of a frame whatever the line rate says.
constexpr int kSilenceFloorMs = 20;
} // namespace

void frmMain::preparePort()
{
    MSComm1.setInBufferCount(0); // a late reply to an earlier request is dropped here
    MSComm1.setInputLen(0);
    MSComm1.setInputMode(1);
    MSComm1.setRThreshold(0);    // no notification while the request is assembled
}

QByteArray frmMain::completeFrame(const lux::Request &request)
{
    const QByteArray frame = request.frame();
    // HiByte and LoByte keep the CRC bytes of the last frame, first and second on the wire.
    HiByte = quint8(frame[6]);
    LoByte = quint8(frame[7]);
    return frame;
}

// Sequence A (single measurement, parameter read): the port is tested first and a closed port is
// reported; the reply length follows from the register count in byte 5.
void frmMain::sendSequenceA(Awaiting awaiting, lux::RequestKind kind, const lux::Request &request)
{
    supersedeExchange();
    if (!MSComm1.portOpen()) {
        showMessage(tr("打开串口出错，请确定串口是否已被占用"));
        showIndicator(imgNotConnected);
        PortReady = false;
        return;
    }
    showIndicator(ImgYellow);
    preparePort();
    const QByteArray frame = completeFrame(request);
    ReplyLen = qint16(2 * request.word + 5);
    MSComm1.setRThreshold(ReplyLen);
    CmdState = awaiting;
    MSComm1.setOutput(frame);
    SendText = lux::requestTrace(frame);
    if (txtCommand->text() != SendText) // a loop sends the same request every tick
        txtCommand->setText(SendText);
    openExchange(kind, frame);
}

// Sequence B (parameter write, address change and read): the request is traced whatever happens
// and the port is tested only at the end, silently. A written request awaits its echo in yellow
// like any other: green before the device has confirmed would claim a success nobody saw.
void frmMain::sendSequenceB(lux::RequestKind kind, const lux::Request &request, qint16 replyLen)
{
    supersedeExchange();
    preparePort();
    const QByteArray frame = completeFrame(request);
    ReplyLen = replyLen;
    SendText = lux::requestTrace(frame);
    MSComm1.setRThreshold(6);
    txtCommand->setText(SendText);
    if (MSComm1.portOpen()) {
        showIndicator(ImgYellow);
        MSComm1.setOutput(frame);
        openExchange(kind, frame);
    } else {
        showIndicator(imgNotConnected);
    }
}

void frmMain::setResponseTimeout(int milliseconds)
{
    m_responseTimer->setInterval(milliseconds);
}

int frmMain::responseTimeout() const
{
    return m_responseTimer->interval();
}

int frmMain::silenceGap() const
{
    // 3.5 characters of 10 bits at the line's rate.
    const int rate = CommRate > 0 ? CommRate : 9600;
    return std::max(kSilenceFloorMs, int(std::ceil(3.5 * 10 * 1000.0 / rate)));
}

void frmMain::openExchange(lux::RequestKind kind, const QByteArray &request)
{
    m_uploadArmed = false;
    m_exchange = lux::Exchange{};
    m_exchange.kind = kind;
    m_exchange.station = quint8(request.at(0));
    m_exchange.request = request;
    m_exchange.sentAt = QDateTime::currentDateTimeUtc();
    m_exchangeClock.start();
    m_exchangeOpen = true;
    m_silenceTimer->stop();
    m_responseTimer->start();
    emit exchangeStarted(m_exchange);
}

// A new request (or the arming) ends the one in flight with what it has received so far; bytes
// still waiting in the port belong to it and are judged before the port preparation drops them.
void frmMain::supersedeExchange()
{
    m_uploadArmed = false;
    if (!m_exchangeOpen)
        return;
    if (MSComm1.inBufferCount() > 0) {
        m_exchange.reply += MSComm1.input();
        setTrace(lux::receiveTrace(m_exchange.reply));
    }
    judgeExchange(true);
}

// Bytes taken from the port by the reply handler or at a silence. Where an exchange is open (or
// an upload frame is arriving) they are added to it and judged; otherwise nobody asked for them,
// and they are traced and published but decoded into no field.
void frmMain::takeBytes(const QByteArray &bytes)
{
    if (!m_exchangeOpen && m_uploadArmed && !bytes.isEmpty()) {
        m_exchange = lux::Exchange{};
        m_exchange.kind = lux::RequestKind::Upload;
        m_exchange.station = quint8(bytes.at(0));
        m_exchangeOpen = true;
    }
    if (!m_exchangeOpen) {
        setTrace(lux::receiveTrace(bytes));
        lux::Exchange stray;
        stray.reply = bytes;
        stray.outcome = lux::Outcome::Unsolicited;
        stray.endedAt = QDateTime::currentDateTimeUtc();
        emit exchangeEnded(stray);
        return;
    }
    m_exchange.reply += bytes;
    setTrace(lux::receiveTrace(m_exchange.reply));
    judgeExchange(false);
}

void frmMain::judgeExchange(bool silent)
{
    const lux::Verdict verdict = lux::judgeReply(m_exchange.kind, m_exchange.request, m_exchange.reply, silent);
    if (verdict.outcome != lux::Outcome::Open)
        endExchange(verdict);
}

void frmMain::endExchange(const lux::Verdict &verdict)
{
    m_silenceTimer->stop();
    m_responseTimer->stop();
    m_exchangeOpen = false;
    m_exchange.outcome = verdict.outcome;
    m_exchange.exceptionCode = verdict.exceptionCode;
    m_exchange.endedAt = QDateTime::currentDateTimeUtc();
    if (m_exchange.sentAt.isValid())
        m_exchange.responseMs = m_exchangeClock.elapsed();

    // Pushed frames that arrived together: the first is judged now, the rest starts the next.
    QByteArray following;
    if (m_exchange.kind == lux::RequestKind::Upload && verdict.frameLength < m_exchange.reply.size()) {
        following = m_exchange.reply.sliced(verdict.frameLength);
        m_exchange.reply.truncate(verdict.frameLength);
    }

    const bool answered = verdict.outcome == lux::Outcome::Answered;
    if (answered)
        decodeAnswer(QByteArrayView(m_exchange.reply).first(verdict.frameLength));
    showIndicator(answered ? imgConnected : imgNotConnected);
    emit exchangeEnded(m_exchange);

    if (!following.isEmpty())
        takeBytes(following);
}

void frmMain::onBytesArrived()
{
    if (m_exchangeOpen || m_uploadArmed)
        m_silenceTimer->start(silenceGap());
}

// The line fell silent. What waits below the receive threshold (an exception frame, a reply cut
// short) raised no notification; it is taken now and the exchange judged on all it received.
void frmMain::onSilence()
{
    if (MSComm1.inBufferCount() > 0 && (m_exchangeOpen || m_uploadArmed)) {
        const QByteArray bytes = MSComm1.input();
        MSComm1.setInBufferCount(0);
        if (!m_exchangeOpen) {
            takeBytes(bytes); // opens the upload frame
            if (!m_exchangeOpen)
                return;
        } else {
            m_exchange.reply += bytes;
            setTrace(lux::receiveTrace(m_exchange.reply));
        }
    }
    if (m_exchangeOpen && !m_exchange.reply.isEmpty())
        judgeExchange(true);
}

void frmMain::onResponseTimeout()
{
    if (!m_exchangeOpen)
        return;
    if (MSComm1.inBufferCount() > 0) {
        m_exchange.reply += MSComm1.input();
        MSComm1.setInBufferCount(0);
        setTrace(lux::receiveTrace(m_exchange.reply));
    }
    judgeExchange(true);
}
