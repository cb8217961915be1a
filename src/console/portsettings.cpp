// Start-up, the port list's choice and 保存设置: the only places that open or close the port.
#include "frmmain.h"

#include "serial/commcontrol.h"
#include "serial/settingsfile.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>

#include <limits>
#include <optional>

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

// The rate the rate list shows: the chosen item's, or a whole number typed in that comm.set and
// CommRate can hold (1 to 32767). Nothing for anything else: a rate is never saved or set other
// than the box shows it.
std::optional<qint16> shownRate(const QComboBox *combo)
{
    const int position = chosenPosition(combo);
    const QString text = position >= 0 ? combo->itemText(position) : combo->currentText().trimmed();
    bool ok = false;
    const int rate = text.toInt(&ok);
    if (!ok || rate < 1 || rate > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(rate);
}

} // namespace

void frmMain::load()
{
    PictureShow->setVisible(true);

    // A missing or unreadable file starts on port 1 at 9600 baud, quietly; so does a port the list
    // does not hold (0, -5, 17), and a rate below 0 becomes 9600 as 0 does.
    PortSettings saved = readPortSettings(m_settingsDir).value_or(PortSettings{});
    if (saved.commNum < 1 || saved.commNum > Combo1->count())
        saved.commNum = PortSettings{}.commNum;
    if (saved.commRate < 0)
        saved.commRate = PortSettings{}.commRate;
    CommNum = saved.commNum;
    CommRate = saved.commRate;

    txtStationID->setText(QStringLiteral("1"));

    MSComm1.setCommPort(CommNum);

    if (CommRate == 0)
        CommRate = 9600;
    MSComm1.setSettings(lineSettings(CommRate));

    for (int p = 0; p < Combo2->count(); ++p) {
        if (Combo2->itemText(p).toInt() == CommRate)
            Combo2->setCurrentIndex(p);
    }
    // A rate no item holds (2400) is shown as it is: the box never shows a rate not in force.
    if (Combo2->currentIndex() < 0)
        Combo2->setEditText(QString::number(CommRate));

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
}

bool frmMain::applyChosenPort()
{
    // Checked before anything is closed: a name typed wrong (COM999, a path) leaves the working
    // port open and working.
    const int position = chosenPosition(Combo1);
    if (position < 0) {
        showMessage(tr("请选择端口"));
        return false;
    }
    if (MSComm1.portOpen())
        MSComm1.setPortOpen(false);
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
    PortReady = true;
}

void frmMain::savePortSettings()
{
    // The rate too is checked before the working port is closed.
    const std::optional<qint16> rate = shownRate(Combo2);
    if (chosenPosition(Combo1) >= 0 && !rate) {
        showMessage(tr("你输入的波特率格式有误,正确的值应该为1-32767!"));
        return;
    }
    if (!applyChosenPort())
        return;
    CommRate = *rate;
    MSComm1.setSettings(lineSettings(CommRate));
    if (MSComm1.portOpen()) {
        showMessage(tr("所选的串行端口已被其他设备所使用!"), tr("系统信息"),
                    MessageSeam::Icon::Exclamation);
        return;
    }
    MSComm1.setPortOpen(true);
    PortReady = true;

    // Never written through a link or over what is not a regular file: the reason is said.
    QString problem;
    if (writePortSettings(m_settingsDir, PortSettings{ CommNum, CommRate }, &problem))
        showMessage(tr("串口设置保存成功"), tr("系统提示"));
    else if (problem.isEmpty())
        showMessage(tr("串口设置保存失败"), tr("系统提示"));
    else
        showMessage(tr("串口设置保存失败：%1").arg(problem), tr("系统提示"));
}
