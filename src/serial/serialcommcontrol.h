#pragma once

#include "commcontrol.h"
#include "gateway.h"
#include "portnames.h"

#include <QSerialPort>

#include <memory>
#include <optional>

class TcpTransport;

// CommControl over QSerialPort. Receive notifications come from readyRead on the thread that owns
// this object; a read, write or resource error (an adapter pulled out, the far end of a
// pseudo-terminal closed) closes the port and raises one EventPortLost notification.
// A port assigned a network gateway is a TCP connection instead: it counts as open once connected
// (openAttempted follows the connect), its settings are kept and not applied, and a refused,
// timed-out or dropped connection raises one EventPortLost until it is connected again.
class SerialCommControl final : public CommControl
{
    Q_OBJECT
public:
    // settingsDir holds the COMn links and ports.ini that say which device a port number opens.
    explicit SerialCommControl(const QString &settingsDir, QObject *parent = nullptr);
    ~SerialCommControl() override;

    // Where the system tells which tty is its console, never opened (systemconsoles.h): /sys, or
    // a fake directory in tests.
    void setSysfsRoot(const QString &root) { m_sysfsRoot = root; }
    // Opens this device instead of the port number's (a path named on a command line); empty:
    // the port rule again.
    void setDevicePath(const QString &path) { m_devicePath = path; }

    void setCommPort(int number) override;
    int commPort() const override;
    bool setSettings(const QString &settings) override;
    QString settings() const override;
    bool portOpen() const override;
    void setPortOpen(bool open) override;
    void setInBufferCount(int count) override;
    void setOutBufferCount(int count) override;
    void setInputLen(int length) override;
    void setInputMode(int mode) override;
    void setRThreshold(int count) override;
    int rThreshold() const override;
    void setSThreshold(int count) override;
    void setOutput(QByteArrayView bytes) override;
    QByteArray input() override;
    int commEvent() const override;
    int inBufferCount() const override;
    bool isModbusTcp() const override;
    bool isStream() const override { return m_gateway != nullptr; }

private:
    struct LineSettings
    {
        qint32 baud = 9600;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    };
    static bool parseSettings(const QString &text, LineSettings *out);
    void applyLineSettings();
    qint64 driverHeldBytes() const;
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void openGateway(const GatewayAddress &gateway);
    void closeGateway();
    void gatewayFailed(const QString &reason);
    void raisePortLost();

    QString m_settingsDir;
    QString m_sysfsRoot = QStringLiteral("/sys");
    // The route of the last open since the port was chosen: the only one a reopen may take.
    std::optional<PortRoute> m_openedBy;
    QString m_devicePath;
    QSerialPort m_port;
    int m_commPort = 1;
    QString m_settingsText = QStringLiteral("9600,N,8,1");
    LineSettings m_line;
    int m_inputLen = 0;
    int m_rThreshold = 0;
    int m_event = 0;

    struct GatewayDeleter
    {
        void operator()(TcpTransport *transport) const;
    };
    std::unique_ptr<TcpTransport, GatewayDeleter> m_gateway; // while the port is a gateway's
    GatewayAddress m_gatewayAddress;
    QByteArray m_gatewayInput; // received, not yet taken
    bool m_gatewayLossRaised = false; // once per loss, not once per failed reconnect
};
