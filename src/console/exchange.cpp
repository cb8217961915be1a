// The request half of every exchange (the frame with its CRC, the two send sequences) and the
// window's view of what the master publishes when an exchange ends.
#include "frmmain.h"

#include "link/hextext.h"
#include "master/modbusmaster.h"
#include "serial/commcontrol.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <array>

// Bytes 0 to 5 from the request, then the CRC that Crc16 leaves in HiByte and LoByte.
QByteArray frmMain::completeFrame(const lux::Request &request)
{
    std::array<quint8, 8> cmdstring{};
    const lux::FrameBody body = request.body();
    std::copy(body.begin(), body.end(), cmdstring.begin());
    Crc16(cmdstring, 5);
    cmdstring[6] = HiByte;
    cmdstring[7] = LoByte;
    return QByteArray(reinterpret_cast<const char *>(cmdstring.data()), qsizetype(cmdstring.size()));
}

// Sequence A (single measurement, parameter read): the port is tested first and a closed port is
// reported; the reply length follows from the register count in byte 5.
void frmMain::sendSequenceA(lux::RequestKind kind, const lux::Request &request)
{
    // Lost and being tried again, or lost a moment ago with the facility's notice still on its way.
    const bool lost = m_master.reconnectInterval() > 0
        && (m_master.isLineDown() || MSComm1.wasLost());
    if (!MSComm1.portOpen() && lost) {
        // The lost port is being tried again: said once in a box that does not hold the loop up,
        // and each request still goes to the master, which ends it as port-lost, so a loop's
        // ticks are counted and recorded until the port is back.
        if (!std::exchange(m_lossNoted, true))
            m_messages->notify(tr("打开串口出错，请确定串口是否已被占用"), ProgramTitle(), MessageSeam::Icon::None);
    } else if (!MSComm1.portOpen()) {
        showMessage(tr("打开串口出错，请确定串口是否已被占用"));
        showIndicator(imgNotConnected);
        PortReady = false;
        return;
    }
    showIndicator(ImgYellow);
    const QByteArray frame = completeFrame(request);
    ReplyLen = qint16(2 * request.word + 5);
    submit(kind, frame);
    // Over Modbus TCP the frame on the wire is shown once it goes out (onExchangeStarted).
    if (MSComm1.isModbusTcp())
        return;
    const QString sent = lux::requestTrace(frame);
    if (txtCommand->text() != sent) // a loop sends the same request every tick
        txtCommand->setText(sent);
}

// Sequence B (parameter write, address change and read): the request is traced whatever happens
// and the port is tested only at the end, silently. A written request awaits its echo in yellow
// like any other: green before the device has confirmed would claim a success nobody saw.
void frmMain::sendSequenceB(lux::RequestKind kind, const lux::Request &request, qint16 replyLen)
{
    const QByteArray frame = completeFrame(request);
    ReplyLen = replyLen;
    // Over Modbus TCP the frame on the wire is shown once it goes out (onExchangeStarted).
    if (!MSComm1.isModbusTcp())
        txtCommand->setText(lux::requestTrace(frame));
    if (MSComm1.portOpen()) {
        showIndicator(ImgYellow);
        submit(kind, frame);
    } else {
        showIndicator(imgNotConnected);
    }
}

// The window's request goes to the master's queue; one of its own that has not gone out yet is
// taken back, since nobody would see its answer.
void frmMain::submit(lux::RequestKind kind, const QByteArray &frame)
{
    m_uploadArmed = false;
    m_master.setListening(false);
    m_master.cancel(m_current);
    m_current = m_master.send(kind, frame);
}

void frmMain::onExchangeStarted(const lux::Exchange &exchange)
{
    // 发送命令 shows what went on the wire: over Modbus TCP the MBAP frame, not the RTU one.
    if (exchange.id == m_current && exchange.framing == lux::Framing::Mbap) {
        txtCommand->setText(lux::requestTrace(exchange.request));
    }
}

void frmMain::lineRestored()
{
    PortReady = true;
}

void frmMain::setResponseTimeout(int milliseconds)
{
    m_master.setResponseTimeout(milliseconds);
}

int frmMain::responseTimeout() const
{
    return m_master.responseTimeout();
}

// Every exchange the master ends: the window shows its own latest request's, the sensor's
// uploads while armed, and bytes nobody asked for while it awaits nothing; those of other
// clients on the line (a bus poll) and of a request it has since replaced are theirs to show.
void frmMain::onExchangeEnded(const lux::Exchange &exchange)
{
    // Bytes nobody asked for, or a frame set aside while a request waits (another station's,
    // another function's): shown, though they end nothing.
    if (exchange.outcome == lux::Outcome::Unsolicited) {
        showStray(lux::receiveTrace(exchange.reply));
        return;
    }
    const bool upload = exchange.kind == lux::RequestKind::Upload;
    if (upload ? !m_uploadArmed : exchange.id != m_current || m_current == 0)
        return;

    if (!exchange.reply.isEmpty()) {
        countEvent();
        setTrace(lux::receiveTrace(exchange.reply));
    }
    switch (exchange.outcome) {
    case lux::Outcome::Answered:
        decodeAnswer(exchange);
        showIndicator(imgConnected);
        break;
    case lux::Outcome::Broadcast:
        showIndicator(imgConnected);
        break;
    default:
        showIndicator(imgNotConnected);
        break;
    }

    if (!upload && std::exchange(m_tickDue, false) && Timer2->isActive())
        loopTick();
}
