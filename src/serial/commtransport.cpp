#include "commtransport.h"

#include "commcontrol.h"

CommTransport::CommTransport(CommControl &comm, QObject *parent) : ByteTransport(parent), m_comm(comm)
{
    connect(&m_comm, &CommControl::bytesArrived, this, &CommTransport::takeArrivals);
    connect(&m_comm, &CommControl::OnComm, this, &CommTransport::onComm);
    // A gateway connects after the call that opened it; a serial port opens within it.
    connect(&m_comm, &CommControl::openAttempted, this, [this](const QString &reason) {
        if (reason.isEmpty() && m_comm.portOpen())
            emit reopened();
    });
}

bool CommTransport::isOpen() const
{
    return m_comm.portOpen();
}

void CommTransport::write(QByteArrayView frame)
{
    m_comm.setOutput(frame);
}

void CommTransport::discardInput()
{
    m_comm.setInBufferCount(0);
}

int CommTransport::lineRate() const
{
    // "9600,N,8,1": the rate leads.
    const QString settings = m_comm.settings();
    return settings.section(QLatin1Char(','), 0, 0).trimmed().toInt();
}

bool CommTransport::isStream() const
{
    return m_comm.isStream();
}

void CommTransport::reopen()
{
    // The port is found again by its number: the COMn link or the assigned adapter, never whatever
    // else the system gave the old device's name.
    m_comm.setPortOpen(true);
}

void CommTransport::takeArrivals()
{
    const QByteArray bytes = m_comm.input();
    if (!bytes.isEmpty())
        emit received(bytes);
}

void CommTransport::onComm()
{
    if (m_comm.commEvent() == CommControl::EventPortLost)
        emit lost();
}
