#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// "127.0.0.1:PORT", as gateways are named.
inline QString loopbackAddress(quint16 port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// A loopback port nothing listens on at the moment of asking.
inline quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// A gateway on loopback: hands every request (8 bytes of RTU, or 12 of MBAP) to `answer` with its
// number, counting from 0. Listens on `port` when one is given, else on any free one.
class FakeGateway : public QObject
{
public:
    FakeGateway(qsizetype requestLength, std::function<void(QTcpSocket &, const QByteArray &, int)> answer, quint16 port = 0)
        : m_length(requestLength), m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost, port);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    m_pending += socket->readAll();
                    while (m_pending.size() >= m_length) {
                        const QByteArray request = m_pending.first(m_length);
                        m_pending.remove(0, m_length);
                        m_answer(*socket, request, m_requests++);
                    }
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    qsizetype m_length;
    std::function<void(QTcpSocket &, const QByteArray &, int)> m_answer;
    QByteArray m_pending;
    int m_requests = 0;
};
