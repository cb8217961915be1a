// Every notification of the serial facility: counted, and for received bytes traced and decoded
// by position under the exchange state of this moment.
#include "frmmain.h"

#include "link/hextext.h"
#include "link/replies.h"
#include "serial/commcontrol.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

void frmMain::handleComm()
{
    countEvent();
    if (MSComm1.commEvent() != CommControl::EventReceive)
        return;

    const QByteArray reply = MSComm1.input();
    MSComm1.setInBufferCount(0);
    setTrace(lux::receiveTrace(reply));

    switch (CmdState) {
    case 1: {
        const int startSlot = lux::measurementStartSlot(txtStartID->text());
        for (const lux::MeasuredValue &value : lux::decodeMeasurement(reply, ReplyLen, startSlot)) {
            if (value.countsAsFault)
                countEvent();
            if (value.slot < 0 || value.slot >= int(txtValue.size()))
                continue;
            txtValue[value.slot]->setText(value.text);
            setValueColour(txtValue[value.slot], false);
        }
        MSComm1.setInBufferCount(0);
        MSComm1.setInputLen(0);
        MSComm1.setInputMode(1);
        break;
    }
    case 2:
        if (ParamIndex >= 0 && ParamIndex < int(txtsetValue.size()))
            txtsetValue[ParamIndex]->setText(lux::parameterText(ParamIndex, lux::parameterRegister(reply)));
        break;
    case 5:
        if (const auto address = lux::addressReadBack(reply)) {
            txtSetID[0]->setText(QString::number(*address));
            txtStationID->setText(QString::number(*address));
        }
        break;
    default:
        break;
    }
    showIndicator(imgConnected);
}
