#include "portlistdescriptions.h"

#include "console/frmmain.h"

PortListDescriptions::PortListDescriptions(frmMain &window, const QString &settingsDir, DeviceLister listDevices)
    : QObject(&window), m_window(window), m_settingsDir(settingsDir), m_listDevices(std::move(listDevices))
{
    connect(&m_window, &frmMain::portListOpening, this, &PortListDescriptions::refresh);
}

void PortListDescriptions::refresh()
{
    const QList<SerialDevice> devices = m_listDevices ? m_listDevices() : QList<SerialDevice>{};
    const SystemConsoles consoles = SystemConsoles::read();
    QStringList descriptions;
    for (int number = 1; number <= m_window.portListSize(); ++number)
        descriptions.append(describePort(number, routePort(number, m_settingsDir), devices, consoles));
    m_window.setPortDescriptions(descriptions);
}
