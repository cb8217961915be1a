#include "porttools.h"

#include "portlistdescriptions.h"
#include "portmappingdialog.h"

#include <QAction>
#include <QWidget>

PortTools::PortTools(frmMain &window, const QString &settingsDir, DeviceLister listDevices, QWidget &dialogParent)
    : QObject(&dialogParent), m_settingsDir(settingsDir),
      m_listDevices(listDevices ? std::move(listDevices) : DeviceLister([] { return presentSerialDevices(); })),
      m_dialogParent(dialogParent),
      m_descriptions(new PortListDescriptions(window, settingsDir, m_listDevices)),
      m_mappingAction(new QAction(tr("串口映射…"), this))
{
    m_mappingAction->setObjectName(QStringLiteral("portMappingAction"));
    connect(m_mappingAction, &QAction::triggered, this, &PortTools::showMappingDialog);
}

void PortTools::showMappingDialog()
{
    auto *dialog = new PortMappingDialog(m_settingsDir, m_listDevices, &m_dialogParent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &PortMappingDialog::mappingChanged, m_descriptions, &PortListDescriptions::refresh);
    dialog->open();
}
