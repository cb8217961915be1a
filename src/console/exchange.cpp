// The request half of every exchange: port preparation, the frame with its CRC, and the two send
// sequences the operations share.
#include "frmmain.h"

#include "link/hextext.h"
#include "serial/commcontrol.h"

#include <QLabel>
#include <QLineEdit>

void frmMain::preparePort()
{
    MSComm1.setInBufferCount(0); // a late reply to an earlier request is dropped here
    MSComm1.setInputLen(0);
    MSComm1.setInputMode(1);
    MSComm1.setRThreshold(0);    // no notification while the request is assembled
}

QByteArray frmMain::completeFrame(const lux::FrameBody &body)
{
    std::array<quint8, 8> frame{};
    std::copy(body.begin(), body.end(), frame.begin());
    Crc16(frame, 5);
    frame[6] = HiByte;
    frame[7] = LoByte;
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
}

// Sequence A (single measurement, parameter read): the port is tested first and a closed port is
// reported; the reply length follows from the register count in byte 5.
void frmMain::sendSequenceA(qint16 cmdState, const lux::FrameBody &body)
{
    if (!MSComm1.portOpen()) {
        showMessage(QStringLiteral("打开串口出错，请确定串口是否已被占用"));
        showIndicator(imgNotConnected);
        PortReady = false;
        return;
    }
    showIndicator(ImgYellow);
    preparePort();
    const QByteArray frame = completeFrame(body);
    ReplyLen = qint16(2 * body[5] + 5);
    MSComm1.setRThreshold(ReplyLen);
    CmdState = cmdState;
    MSComm1.setOutput(frame);
    SendText = lux::requestTrace(frame);
    txtCommand->setText(SendText);
}

// Sequence B (parameter write, address change and read): the request is traced whatever happens
// and the port is tested only at the end, silently.
void frmMain::sendSequenceB(const lux::FrameBody &body, qint16 replyLen)
{
    preparePort();
    const QByteArray frame = completeFrame(body);
    ReplyLen = replyLen;
    SendText = lux::requestTrace(frame);
    MSComm1.setRThreshold(6);
    txtCommand->setText(SendText);
    if (MSComm1.portOpen()) {
        showIndicator(imgConnected);
        MSComm1.setOutput(frame);
    } else {
        showIndicator(imgNotConnected);
    }
}
