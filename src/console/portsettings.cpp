// Start-up, the port list's choice and 保存设置: the only places that open or close the port.
#include "frmmain.h"

#include "serial/commcontrol.h"
#include "serial/settingsfile.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>

namespace {

QString lineSettings(qint16 rate)
{
    return QStringLiteral("%1,N,8,1").arg(rate);
}

// The chosen list position, or -1. Text typed into the edit part that differs from the item
// means no item is chosen.
int chosenPosition(const QComboBox *combo)
{
    const int index = combo->currentIndex();
    if (index < 0 || combo->currentText() != combo->itemText(index))
        return -1;
    return index;
}

constexpr int kPortSearchPositions = 25;

} // namespace

void frmMain::load()
{
    PictureShow->setVisible(true);

    // A missing or unreadable file starts on port 1 at 9600 baud, quietly.
    const PortSettings saved = readPortSettings(m_settingsDir).value_or(PortSettings{});
    CommNum = saved.commNum;
    CommRate = saved.commRate;

    txtStationID->setText(QStringLiteral("1"));

    MSComm1.setCommPort(CommNum);
    MSComm1.setInputMode(1);
    MSComm1.setInputLen(0);
    MSComm1.setInBufferCount(0);
    MSComm1.setOutBufferCount(0);
    MSComm1.setSThreshold(0);
    MSComm1.setRThreshold(1);
    MSComm1.setInputMode(1);

    if (CommRate == 0)
        CommRate = 9600;
    MSComm1.setSettings(lineSettings(CommRate));

    for (int p = 0; p < Combo2->count(); ++p) {
        if (Combo2->itemText(p).toInt() == CommRate)
            Combo2->setCurrentIndex(p);
    }

    const QString savedPort = QStringLiteral("COM%1").arg(CommNum);
    for (int p = 0; p < kPortSearchPositions && p < Combo1->count(); ++p) {
        if (Combo1->itemText(p) == savedPort) {
            // Selecting the saved port runs the same handling as the operator's choice: it opens it.
            Combo1->setCurrentIndex(p);
            choosePort();
            break;
        }
    }

    ReplyLen = 11;
    MSComm1.setRThreshold(11);
}

bool frmMain::applyChosenPort()
{
    if (MSComm1.portOpen())
        MSComm1.setPortOpen(false);
    const int position = chosenPosition(Combo1);
    if (position < 0) {
        showMessage(tr("请选择端口"));
        return false;
    }
    MSComm1.setCommPort(position + 1);
    CommNum = qint16(MSComm1.commPort());
    return true;
}

void frmMain::choosePort()
{
    if (!applyChosenPort())
        return;
    MSComm1.setSettings(lineSettings(CommRate));
    if (MSComm1.portOpen())
        return;
    // A port that fails to open is not reported here; the next request finds it closed.
    MSComm1.setPortOpen(true);
    OpenOnComm();
    PortReady = true;
}

void frmMain::savePortSettings()
{
    if (!applyChosenPort())
        return;
    const int rate = chosenPosition(Combo2);
    CommRate = qint16(Combo2->itemText(rate >= 0 ? rate : 0).toInt());
    MSComm1.setSettings(lineSettings(CommRate));
    if (MSComm1.portOpen()) {
        showMessage(tr("所选的串行端口已被其他设备所使用!"), tr("系统信息"),
                    MessageSeam::Icon::Exclamation);
        return;
    }
    MSComm1.setPortOpen(true);
    OpenOnComm();
    PortReady = true;

    if (writePortSettings(m_settingsDir, PortSettings{ CommNum, CommRate }))
        showMessage(tr("串口设置保存成功"), tr("系统提示"));
    else
        showMessage(tr("串口设置保存失败"), tr("系统提示"));
}
