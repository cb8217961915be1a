#pragma once

#include "serial/commcontrol.h"
#include "serial/gateway.h"
#include "serial/portnames.h"
#include "serial/win32serialtransport.h"

#include <memory>
#include <optional>

class ByteTransport;
class TcpTransport;

// The Windows build's CommControl (chosen by CMake in place of the QSerialPort one): COMn through
// the Win32 serial transport, or the network gateway assigned to it. Received bytes are kept until
// taken; a lost line raises one EventPortLost, and the port is opened again by setPortOpen(true).
class SerialCommControl final : public CommControl
{
    Q_OBJECT
public:
    explicit SerialCommControl(const QString &settingsDir, QObject *parent = nullptr);
    ~SerialCommControl() override;

    // Opens this port (COMn, any n, or \\.\COMn) instead of the port number's; empty: the port
    // rule again.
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

    // "9600,N,8,1" as the Win32 line takes it; none for anything else.
    static std::optional<Win32SerialTransport::LineSettings> parseSettings(const QString &text);

private:
    void attach(ByteTransport *line);
    void onReceived(const QByteArray &bytes);
    void lineFailed(const QString &reason);
    void raisePortLost();
    void closeLine();

    QString m_settingsDir;
    QString m_devicePath;
    // The route of the last open since the port was chosen: the only one a reopen may take.
    std::optional<PortRoute> m_openedBy;
    int m_commPort = 1;
    QString m_settingsText = QStringLiteral("9600,N,8,1");
    Win32SerialTransport::LineSettings m_line;
    Win32SerialTransport *m_serial = nullptr;
    QString m_portPath; // what m_serial opened
    TcpTransport *m_gateway = nullptr;
    GatewayAddress m_gatewayAddress;
    QByteArray m_input; // received, not yet taken
    int m_inputLen = 0;
    int m_rThreshold = 0;
    int m_event = 0;
    bool m_lossRaised = false; // once per loss, not once per failed reconnect
};
