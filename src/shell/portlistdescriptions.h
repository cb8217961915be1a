#pragma once

#include "serial/serialdevices.h"

#include <QObject>
#include <QString>

class QComboBox;

// Shows, in the drop-down of the port list, where each COMn item leads: "COM3 — /dev/ttyUSB0
// (FT232R USB UART)". The items' own texts stay "COM1" to "COM16": the closed box, the port number
// taken from the position and everything the window reads are left as they are; the descriptions
// live in an item-data role that only the drop-down's delegate shows. They are read afresh each
// time the drop-down opens, so an adapter plugged in a moment ago shows.
class PortListDescriptions : public QObject
{
    Q_OBJECT
public:
    static constexpr int DescriptionRole = Qt::UserRole + 14;

    // Descriptions for the items of portList, item p standing for port p + 1, from the COMn entries
    // and the mapping in settingsDir and the devices listDevices reports.
    PortListDescriptions(QComboBox *portList, const QString &settingsDir, DeviceLister listDevices);

    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void widenPopup();

    QComboBox *m_portList;
    QString m_settingsDir;
    DeviceLister m_listDevices;
};
