#pragma once

#include "bytetransport.h"
#include "portnames.h"
#include "serialtransport.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The port the window knows by number: its "rate,parity,data,stop" settings kept while closed,
// opened through the port route (a serial device, or a gateway's TCP connection, each a transport
// of its own) and standing for that transport towards the master. Every member is safe on a closed
// port; those that need an open one do nothing then.
class CommControl : public ByteTransport
{
    Q_OBJECT
public:
    // What an open of a port number gave: the transport (absent when nothing could be opened),
    // whether requests go in MBAP frames, and why it failed; a transport that is still connecting
    // says so later through reopened() or its own failure.
    struct Line
    {
        std::unique_ptr<ByteTransport> transport;
        bool modbusTcp = false;
        QString failure;
    };
    // Opens what a port number leads to; tests answer with transports of their own.
    using LineOpener = std::function<Line(int commPort, const LineSettings &settings)>;

    // Ports found by the route rule over the COMn links and ports.ini in settingsDir, RTS and DTR
    // as its luxtool.ini chooses.
    explicit CommControl(const QString &settingsDir, QObject *parent = nullptr);
    explicit CommControl(LineOpener opener, QObject *parent = nullptr);
    ~CommControl() override;

    // Where the system tells which tty is its console, never opened (systemconsoles.h).
    void setSysfsRoot(const QString &root) { m_sysfsRoot = root; }
    // Opens this device instead of the port number's (a path named on a command line); empty:
    // the port rule again.
    void setDevicePath(const QString &path) { m_devicePath = path; }

    void setCommPort(int number);
    int commPort() const { return m_commPort; }
    // "9600,N,8,1"; false when the text is not a setting the line can take, or the open line
    // refused the rate.
    bool setSettings(const QString &settings);
    QString settings() const { return m_settingsText; }
    // RTS and DTR as the serial line drives them, from its next open on (a gateway's are the
    // gateway's own).
    void setDirectionControl(const DirectionControl &control) { m_line.direction = control; }
    DirectionControl directionControl() const { return m_line.direction; }
    bool portOpen() const;
    void setPortOpen(bool open);
    // The open line leads to a Modbus TCP gateway: requests go in MBAP frames, without a CRC.
    bool isModbusTcp() const { return m_transport && m_modbusTcp; }
    // The line went away by itself and has not been opened since (also while its notice is still
    // on its way).
    bool wasLost() const { return m_lost || (m_transport && m_wasOpen && !m_transport->isOpen()); }
    // Why the last attempt to open failed, in words that name the fix; empty once one succeeded.
    QString openFailure() const { return m_openFailure; }

    bool isOpen() const override { return portOpen(); }
    void write(QByteArrayView frame) override;
    void discardInput() override;
    // The rate the settings give, for the silences between frames.
    int lineRate() const override { return m_line.baud; }
    // A gateway's connection: bytes come as a TCP stream.
    bool isStream() const override { return m_transport && m_transport->isStream(); }
    // The port is found again by its number: the COMn link or the assigned adapter, never
    // whatever else the system gave the old device's name.
    void reopen() override { setPortOpen(true); }
    void close() override { setPortOpen(false); }

signals:
    // After every attempt to open: reason is openFailure(), empty when it opened.
    void openAttempted(const QString &reason);
    // An open chose its line: isModbusTcp() tells how requests are framed on it.
    void lineChosen();

private:
    struct TransportDeleter
    {
        void operator()(ByteTransport *transport) const;
    };
    using TransportPtr = std::unique_ptr<ByteTransport, TransportDeleter>;

    Line openByRoute(int commPort, const LineSettings &settings);
    void adopt(Line line);
    void dropTransport();
    void reportOpenAttempt(const QString &reason);
    void onOpened();
    void onFailed(const QString &reason);

    LineOpener m_opener;
    QString m_settingsDir;
    QString m_sysfsRoot = QStringLiteral("/sys");
    QString m_devicePath;
    int m_commPort = 1;
    QString m_settingsText = QStringLiteral("9600,N,8,1");
    LineSettings m_line;
    TransportPtr m_transport;
    PortRoute m_route; // the route m_transport was opened by
    // The route of the last open since the port was chosen: the only one a reopen may take.
    std::optional<PortRoute> m_openedBy;
    bool m_modbusTcp = false;
    bool m_lost = false;
    bool m_wasOpen = false; // m_transport has been open
    bool m_lossRaised = false; // once per loss, not once per failed reconnect
    QString m_openFailure;
};
