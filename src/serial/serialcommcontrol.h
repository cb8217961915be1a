#pragma once

#include "commcontrol.h"

#include <QSerialPort>

// CommControl over QSerialPort. Receive notifications come from readyRead on the thread that owns
// this object; a read, write or resource error (an adapter pulled out, the far end of a
// pseudo-terminal closed) closes the port and raises one EventPortLost notification.
class SerialCommControl final : public CommControl
{
    Q_OBJECT
public:
    // settingsDir holds the COMn links and ports.ini that say which device a port number opens.
    explicit SerialCommControl(const QString &settingsDir, QObject *parent = nullptr);

    // Where the system tells which tty is its console, never opened (systemconsoles.h): /sys, or
    // a fake directory in tests.
    void setSysfsRoot(const QString &root) { m_sysfsRoot = root; }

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

    QString m_settingsDir;
    QString m_sysfsRoot = QStringLiteral("/sys");
    QSerialPort m_port;
    int m_commPort = 1;
    QString m_settingsText = QStringLiteral("9600,N,8,1");
    LineSettings m_line;
    int m_inputLen = 0;
    int m_rThreshold = 0;
    int m_event = 0;
};
