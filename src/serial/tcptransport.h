#pragma once

#include "bytetransport.h"

#include <QAbstractSocket>
#include <QString>

class QTcpSocket;
class QTimer;

// A line through the network: a transparent serial server (RTU frames as they are) or a Modbus TCP
// gateway (the master frames them). Connecting is asynchronous; opened() or failed() follows open().
class TcpTransport final : public ByteTransport
{
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 3000;

    TcpTransport(const QString &host, quint16 port, QObject *parent = nullptr);
    ~TcpTransport() override;

    void open();
    QString address() const;
    // What the status bar says once an open connection went away.
    QString lostText() const;

    bool isOpen() const override;
    void write(QByteArrayView frame) override;
    void discardInput() override;
    // No serial line behind the socket that this end knows of.
    int lineRate() const override { return 0; }
    bool isStream() const override { return true; }
    void reopen() override { open(); }
    void close() override;

signals:
    void opened();
    // The connection was refused, timed out or could not be made, in the status bar's words.
    void failed(const QString &reason);

private:
    void onError(QAbstractSocket::SocketError error);
    void onDisconnected();

    QString m_host;
    quint16 m_port = 0;
    QTcpSocket *m_socket = nullptr;
    QTimer *m_connectTimer = nullptr;
    qint64 m_read = 0;
    qint64 m_written = 0;
};
