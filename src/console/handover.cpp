// Lending the port to the sensor scan: the window steps back while the scan has the line, and
// takes back its port, or the sensor the scan found.
#include "frmmain.h"

#include "serial/commcontrol.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

void frmMain::suspendForScan()
{
    if (m_scanPause.active)
        return;
    m_scanPause = {};
    m_scanPause.active = true;

    m_scanPause.loopWasRunning = Timer2->isActive();
    Timer2->stop();

    // Everything that writes a request or (re)opens the port; 停止 and the fields stay usable.
    QList<QWidget *> controls{ comDoOnce, cmdOneM, Command1, cmdChangeID, cmdReadAdd, cmdCom, Combo1, Combo2 };
    for (QPushButton *button : cmdREAD)
        controls << button;
    for (QPushButton *button : cmdSet)
        controls << button;
    for (QWidget *control : controls) {
        m_scanPause.enabled.append({ control, control->isEnabled() });
        control->setEnabled(false);
    }

    m_scanPause.portWasOpen = MSComm1.portOpen();
    if (m_scanPause.portWasOpen)
        MSComm1.setPortOpen(false);
}

void frmMain::resumeAfterScan()
{
    if (!m_scanPause.active)
        return;
    const ScanPause pause = std::exchange(m_scanPause, {});
    for (const auto &[control, wasEnabled] : pause.enabled)
        control->setEnabled(wasEnabled);
    // The facility kept its port number and settings while closed: reopening is all it takes.
    if (pause.portWasOpen && !pause.sensorApplied && !MSComm1.portOpen()) {
        MSComm1.setPortOpen(true);
        // Taken meanwhile (another program, the adapter pulled): the lamp must not stay green.
        if (!MSComm1.portOpen() && !MSComm1.openFailure().isEmpty()) {
            showIndicator(imgNotConnected);
            PortReady = false;
        }
    }
    if (pause.loopWasRunning)
        Timer2->start();
}

void frmMain::applyFoundSensor(int port, int rate, int address)
{
    // Rate 0: found behind a gateway, which sets its serial side's rate itself.
    const int rateIndex = rate > 0 ? Combo2->findText(QString::number(rate)) : Combo2->currentIndex();
    if (port < 1 || port > Combo1->count() || rateIndex < 0 || address < 1)
        return;
    Combo1->setCurrentIndex(port - 1);
    Combo2->setCurrentIndex(rateIndex);
    if (m_scanPause.active)
        m_scanPause.sensorApplied = true;
    savePortSettings();
    txtStationID->setText(QString::number(address));
    // As 读地址 leaves it: the address change starts from the sensor's present address.
    txtSetID[0]->setText(QString::number(address));
}
