#include "fakecommcontrol.h"

#include <QTest>

void FakeCommControl::setCommPort(int number)
{
    log << QStringLiteral("CommPort=%1").arg(number);
    if (number >= 1)
        m_commPort = number;
}

bool FakeCommControl::setSettings(const QString &settings)
{
    log << QStringLiteral("Settings=") + settings;
    m_settings = settings;
    return true;
}

void FakeCommControl::setPortOpen(bool open)
{
    log << QStringLiteral("PortOpen=%1").arg(open ? 1 : 0);
    if (!open) {
        if (!closeFails)
            m_open = false;
        return;
    }
    if (m_open)
        return;
    m_open = !unavailablePorts.contains(m_commPort);
    reportOpenAttempt(m_open ? QString() : refusal);
}

void FakeCommControl::setInBufferCount(int count)
{
    if (m_open)
        log << QStringLiteral("InBufferCount=%1").arg(count);
    if (count == 0)
        waiting.clear();
}

void FakeCommControl::setOutBufferCount(int count)
{
    if (m_open)
        log << QStringLiteral("OutBufferCount=%1").arg(count);
}

void FakeCommControl::setInputLen(int length)
{
    log << QStringLiteral("InputLen=%1").arg(length);
}

void FakeCommControl::setInputMode(int)
{
}

void FakeCommControl::setRThreshold(int count)
{
    log << QStringLiteral("RThreshold=%1").arg(count);
    m_rThreshold = count;
}

void FakeCommControl::setSThreshold(int)
{
}

void FakeCommControl::setOutput(QByteArrayView bytes)
{
    log << QStringLiteral("Output");
    if (!m_open)
        return;
    const QByteArray frame = bytes.toByteArray();
    written << frame;
    ++m_outputs;
    if (onOutput)
        onOutput(frame);
}

QByteArray FakeCommControl::input()
{
    return std::exchange(waiting, QByteArray());
}

void FakeCommControl::receive(const QByteArray &bytes)
{
    m_answered = m_outputs; // whatever was written before this is answered, or past answering
    waiting += bytes;
    emit bytesArrived();
    if (m_rThreshold > 0 && waiting.size() >= m_rThreshold) {
        m_event = EventReceive;
        emit OnComm();
    }
}

void FakeCommControl::lose()
{
    m_open = false;
    m_event = EventPortLost;
    QMetaObject::invokeMethod(this, &CommControl::OnComm, Qt::QueuedConnection);
}

void FakeCommControl::raise(int event)
{
    m_event = event;
    emit OnComm();
}

bool FakeCommControl::answer(const QByteArray &bytes)
{
    if (!QTest::qWaitFor([this] { return m_outputs > m_answered; }, 10000))
        return false;
    receive(bytes);
    return true;
}
