/*
 * Plays a serial line for tests, recording what reaches it. Opening a port hands the base class a
 * new transport and keeps a guarded pointer to it, through which bytes and device loss are
 * injected. Each frame written raises a count that answer() compares with the count already
 * answered.
 */
#include "fakecommcontrol.h"

#include <QTest>

FakeTransport::FakeTransport(FakeCommControl &port, int number) : m_port(port), m_number(number)
{
}

void FakeTransport::write(QByteArrayView frame)
{
    // Logged even when closed; `written` and the count take only frames from an open line.
    m_port.log << QStringLiteral("write");
    if (!m_open)
        return;
    const QByteArray bytes = frame.toByteArray();
    m_port.written << bytes;
    // Counted before onOutput runs, so a receive() from there marks this frame answered too.
    ++m_port.m_outputs;
    if (m_port.onOutput)
        m_port.onOutput(bytes);
}

void FakeTransport::discardInput()
{
    if (m_open)
        m_port.log << QStringLiteral("discard");
}

void FakeTransport::close()
{
    if (!m_open)
        return;
    m_port.log << QStringLiteral("close %1").arg(m_number);
    if (!m_port.closeFails)
        m_open = false;
}

void FakeTransport::drop()
{
    m_open = false;
    QMetaObject::invokeMethod(this, &ByteTransport::lost, Qt::QueuedConnection);
}

FakeCommControl::FakeCommControl(QObject *parent)
    : CommControl([this](int number, const LineSettings &) { return openFake(number); }, parent)
{
}

FakeCommControl::~FakeCommControl()
{
    // Left set, it would keep the transport open through the close below.
    closeFails = false;
    close();
}

CommControl::Line FakeCommControl::openFake(int number)
{
    log << QStringLiteral("open %1 %2").arg(number).arg(settings());
    Line line;
    if (unavailablePorts.contains(number)) {
        line.failure = refusal;
        return line;
    }
    auto transport = std::make_unique<FakeTransport>(*this, number);
    // Taken before the move empties `transport`.
    m_line = transport.get();
    line.transport = std::move(transport);
    return line;
}

void FakeCommControl::receive(const QByteArray &bytes)
{
    // After two writes, one receive() makes both counts 2, so answer() waits for a third.
    m_answered = m_outputs; // whatever was written before this is answered, or past answering
    if (m_line && m_line->isOpen())
        m_line->deliver(bytes);
}

void FakeCommControl::lose()
{
    if (m_line)
        m_line->drop();
}

bool FakeCommControl::answer(const QByteArray &bytes)
{
    if (!QTest::qWaitFor([this] { return m_outputs > m_answered; }, 10000))
        return false;
    receive(bytes);
    return true;
}
