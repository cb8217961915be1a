// Every notification of the serial facility: counted, its bytes traced and added to the exchange
// in flight; an answer is decoded into the fields only once it has been judged whole and valid.
#include "frmmain.h"

#include "link/hextext.h"
#include "link/replies.h"
#include "master/modbusmaster.h"
#include "serial/commcontrol.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
// A steady reading comes back unchanged most of the time; setting it again would lay the text
// out, repaint it and announce it to assistive technology as new.
void showValue(QLineEdit *box, const QString &text)
{
    if (box->text() != text)
        box->setText(text);
}
} // namespace

// The fields an answer fills, by the kind of request it answers (the measurement decode by
// position, bounded by ReplyLen, as ever).
void frmMain::decodeAnswer(const lux::Exchange &exchange)
{
    // A gateway's Modbus TCP frames are read as the RTU frames they stand for.
    const QByteArray request = lux::rtuRequest(exchange);
    const QByteArray reply = lux::rtuReply(exchange);
    const qsizetype length = lux::expectedReplyLength(exchange.kind, request, reply);
    const QByteArrayView frame = QByteArrayView(reply).first(length > 0 ? std::min(length, reply.size()) : reply.size());
    switch (exchange.kind) {
    case lux::RequestKind::Measurement:
    case lux::RequestKind::Upload: {
        // Registers only: the bits of functions 1 and 2 are in the trace.
        if (quint8(frame[1]) != 0x03 && quint8(frame[1]) != 0x04)
            break;
        const int startSlot = lux::measurementStartSlot(txtStartID->text());
        for (const lux::MeasuredValue &value : lux::decodeMeasurement(frame, ReplyLen, startSlot)) {
            if (value.countsAsFault)
                countEvent();
            if (value.slot < 0 || value.slot >= int(txtValue.size()))
                continue;
            showValue(txtValue[value.slot], value.text);
            setValueColour(txtValue[value.slot], false);
        }
        break;
    }
    case lux::RequestKind::ParameterRead:
        if (ParamIndex >= 0 && ParamIndex < int(txtsetValue.size()))
            txtsetValue[ParamIndex]->setText(lux::parameterText(ParamIndex, lux::parameterRegister(frame)));
        break;
    case lux::RequestKind::AddressChange: {
        // The echo of the write carries the new address as the value written, byte 5; its byte 3
        // is the register's low byte, 0.
        const QString address = QString::number(quint8(frame[5]));
        txtSetID[0]->setText(address);
        txtStationID->setText(address);
        break;
    }
    case lux::RequestKind::AddressRead:
        if (const auto address = lux::addressReadBack(frame)) {
            txtSetID[0]->setText(QString::number(*address));
            txtStationID->setText(QString::number(*address));
        }
        break;
    case lux::RequestKind::ParameterWrite:
    case lux::RequestKind::Unsolicited:
        break;
    }
}
