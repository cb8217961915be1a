#include "tcptransport.h"
#include "transportlog.h"

#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTcpSocket>
#include <QTimer>

TcpTransport::TcpTransport(const QString &host, quint16 port, QObject *parent)
    : ByteTransport(parent), m_host(host), m_port(port), m_socket(new QTcpSocket(this)), m_connectTimer(new QTimer(this))
{
    m_connectTimer->setSingleShot(true);
    m_connectTimer->setInterval(kConnectTimeoutMs);
    connect(m_connectTimer, &QTimer::timeout, this, [this] {
        m_socket->abort();
        qCDebug(lcTransport) << "connect to" << address() << "timed out";
        emit failed(tr("连接超时：%1").arg(address()));
    });
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_connectTimer->stop();
        // Requests are a few bytes each and wait for their answer: none may sit in Nagle's buffer.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        qCDebug(lcTransport) << "connected to" << address();
        emit opened();
        emit reopened();
    });
    m_socket->setReadBufferSize(kReadChunk);
    // The one place bytes are taken from the socket.
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        const QByteArray bytes = m_socket->readAll();
        if (bytes.isEmpty())
            return;
        m_read += bytes.size();
        emit received(bytes);
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpTransport::onError);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpTransport::onDisconnected);
}

TcpTransport::~TcpTransport()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

QString TcpTransport::address() const
{
    return m_host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(m_host).arg(m_port)
                                             : QStringLiteral("%1:%2").arg(m_host).arg(m_port);
}

QString TcpTransport::lostText() const
{
    return tr("连接已断开：%1").arg(address());
}

void TcpTransport::open()
{
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    m_connectTimer->start();
    m_socket->connectToHost(m_host, m_port);
}

bool TcpTransport::isOpen() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TcpTransport::write(QByteArrayView frame)
{
    if (!isOpen())
        return;
    m_socket->write(frame.data(), frame.size());
    m_written += frame.size();
}

void TcpTransport::close()
{
    m_connectTimer->stop();
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    {
        // A close asked for is no loss.
        const QSignalBlocker quiet(m_socket);
        m_socket->abort();
    }
    qCDebug(lcTransport) << "closed" << address() << "bytes in" << m_read << "out" << m_written;
}

void TcpTransport::discardInput()
{
    m_socket->readAll();
}

void TcpTransport::onError(QAbstractSocket::SocketError error)
{
    if (m_connectTimer->isActive()) {
        m_connectTimer->stop();
        const QString reason = error == QAbstractSocket::ConnectionRefusedError ? tr("连接被拒绝：%1").arg(address())
            : error == QAbstractSocket::HostNotFoundError ? tr("找不到主机：%1").arg(address())
                                                          : tr("无法连接 %1：%2").arg(address(), m_socket->errorString());
        m_socket->abort();
        qCDebug(lcTransport) << "connect to" << address() << "failed:" << reason;
        emit failed(reason);
    }
    // Errors of an open connection end in disconnected().
}

void TcpTransport::onDisconnected()
{
    if (m_connectTimer->isActive())
        return;
    qCDebug(lcTransport) << "connection to" << address() << "lost; bytes in" << m_read << "out" << m_written;
    emit lost();
}
