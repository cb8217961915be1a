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

// The fields an answer fills, by the kind of request it answers: the registers the master
// decoded, placed in the boxes by the window's slot rule.
void frmMain::decodeAnswer(const lux::Exchange &exchange)
{
    switch (exchange.kind) {
    case lux::RequestKind::Measurement:
    case lux::RequestKind::Upload: {
        // Registers only: the bits of functions 1 and 2 are in the trace.
        if (exchange.function != 0x03 && exchange.function != 0x04)
            break;
        // A position beyond ReplyLen (a reply length left by another request) keeps no box.
        const qsizetype shown = std::min<qsizetype>(exchange.registers.size(), std::max(0, (ReplyLen - 4) / 2));
        int slot = lux::measurementStartSlot(txtStartID->text());
        for (qsizetype i = 0; i < shown; ++i, ++slot) {
            const lux::MeasuredValue value = lux::measuredValue(slot, exchange.registers[i]);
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
        if (ParamIndex >= 0 && ParamIndex < int(txtsetValue.size()) && !exchange.registers.isEmpty())
            txtsetValue[ParamIndex]->setText(lux::parameterText(ParamIndex, exchange.registers.first()));
        break;
    case lux::RequestKind::AddressChange: {
        // The echo of the write carries the new address as the value written.
        if (exchange.registers.isEmpty())
            break;
        const QString address = QString::number(quint8(exchange.registers.first()));
        txtSetID[0]->setText(address);
        txtStationID->setText(address);
        break;
    }
    case lux::RequestKind::AddressRead:
        if (!exchange.registers.isEmpty() && exchange.registers.first() <= 0xFF) {
            txtSetID[0]->setText(QString::number(exchange.registers.first()));
            txtStationID->setText(QString::number(exchange.registers.first()));
        }
        break;
    case lux::RequestKind::ParameterWrite:
    case lux::RequestKind::Unsolicited:
        break;
    }
}
