#pragma once

#include "serial/serialdevices.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;

// 通讯 -> 串口映射…: the serial devices that are present, and which of them (or which network
// gateway) stands behind which COMn. An adapter put behind a number is kept in the settings
// directory by its stable name, so it is found again after a restart and after re-plugging in
// another socket or order; a gateway by its address and protocol.
class PortMappingDialog : public QDialog
{
    Q_OBJECT
public:
    PortMappingDialog(const QString &settingsDir, DeviceLister listDevices, QWidget *parent = nullptr);

public slots:
    // Lists the devices afresh and shows the numbers as they lead now.
    void refresh();
    // Puts the selected device behind the selected number.
    void assignSelected();
    // Puts the gateway typed in below the table behind the selected number.
    void assignGateway();
    // Takes the adapter or gateway away from the selected number.
    void clearSelected();

signals:
    void mappingChanged();

private:
    int selectedPortRow() const;
    int selectedDeviceRow() const;
    void updateButtons();
    void fillPorts();
    void fillDevices();
    void reportSaved(int number, bool saved);
    // The system's own port COMn among the listed devices, or nullptr.
    const SerialDevice *systemPort(int number) const;

    QString m_settingsDir;
    DeviceLister m_listDevices;
    QList<SerialDevice> m_devices;
    QStandardItemModel *m_portModel = nullptr;
    QStandardItemModel *m_deviceModel = nullptr;
    QTableView *m_portTable = nullptr;   // each port number: assigned adapter, where it leads now
    QTableView *m_deviceTable = nullptr; // present devices: name, stable name, description, number
    QPushButton *m_assignButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QLineEdit *m_gatewayHost = nullptr;
    QSpinBox *m_gatewayPort = nullptr;
    QComboBox *m_gatewayProtocol = nullptr;
    bool m_gatewayPortGiven = false; // by the operator, or by the port's saved gateway
    bool m_fillingGateway = false;   // the default port being put in, not given
    QPushButton *m_gatewayButton = nullptr;
    QLabel *m_note = nullptr;            // the outcome of the last assignment
};
