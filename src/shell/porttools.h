#pragma once

#include "serial/serialdevices.h"

#include <QObject>
#include <QString>

class PortListDescriptions;
class QAction;
class QWidget;
class frmMain;

// 串口映射…, and where each item of the port list leads, shown in its drop-down and brought up
// to date when the mapping changes.
class PortTools : public QObject
{
    Q_OBJECT
public:
    // For window's port list; listDevices defaults to the system's list; the dialog opens over
    // dialogParent.
    PortTools(frmMain &window, const QString &settingsDir, DeviceLister listDevices, QWidget &dialogParent);

    QAction *mappingAction() const { return m_mappingAction; }

public slots:
    void showMappingDialog();

private:
    QString m_settingsDir;
    DeviceLister m_listDevices;
    QWidget &m_dialogParent;
    PortListDescriptions *m_descriptions;
    QAction *m_mappingAction;
};
