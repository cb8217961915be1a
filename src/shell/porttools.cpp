#include "porttools.h"

#include "portlistdescriptions.h"
#include "portmappingdialog.h"
#include "serial/commcontrol.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>

namespace {

// Keeps the reason a port did not open in the status bar until an open succeeds, and takes away
// only its own message.
class OpenFailureStatus final : public QObject
{
public:
    OpenFailureStatus(QStatusBar *bar, CommControl &comm) : QObject(bar), m_bar(bar)
    {
        connect(&comm, &CommControl::openAttempted, this, &OpenFailureStatus::show);
        show(comm.openFailure());
    }

private:
    void show(const QString &reason)
    {
        if (!reason.isEmpty()) {
            m_bar->showMessage(reason);
            m_shown = reason;
        } else if (!m_shown.isEmpty() && m_bar->currentMessage() == m_shown) {
            m_bar->clearMessage();
            m_shown.clear();
        }
    }

    QStatusBar *m_bar;
    QString m_shown;
};

} // namespace

void installPortTools(QMainWindow &frame, QMenu *menu, CommControl &comm, const QString &settingsDir,
                      DeviceLister listDevices)
{
    if (!listDevices)
        listDevices = [] { return presentSerialDevices(); };

    QPointer<PortListDescriptions> descriptions;
    if (auto *portList = frame.findChild<QComboBox *>(QStringLiteral("Combo1")))
        descriptions = new PortListDescriptions(portList, settingsDir, listDevices);

    QAction *action = menu->addAction(QCoreApplication::translate("PortTools", "串口映射…"));
    action->setObjectName(QStringLiteral("portMappingAction"));
    QObject::connect(action, &QAction::triggered, &frame, [&frame, settingsDir, listDevices, descriptions] {
        auto *dialog = new PortMappingDialog(settingsDir, listDevices, &frame);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (descriptions)
            QObject::connect(dialog, &PortMappingDialog::mappingChanged, descriptions, &PortListDescriptions::refresh);
        dialog->open();
    });

    new OpenFailureStatus(frame.statusBar(), comm);
}
