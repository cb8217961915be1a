#pragma once

#include "serial/serialdevices.h"

#include <QObject>
#include <QString>

class frmMain;

// Tells the window, for its port list's drop-down, where each COMn item leads: "COM3 —
// /dev/ttyUSB0 (FT232R USB UART)". Read afresh each time the drop-down opens, so an adapter
// plugged in a moment ago shows; listing the system's devices is left until then.
class PortListDescriptions : public QObject
{
    Q_OBJECT
public:
    // Descriptions for the window's ports, from the COMn entries and the mapping in settingsDir
    // and the devices listDevices reports.
    PortListDescriptions(frmMain &window, const QString &settingsDir, DeviceLister listDevices);

public slots:
    void refresh();

private:
    frmMain &m_window;
    QString m_settingsDir;
    DeviceLister m_listDevices;
};
