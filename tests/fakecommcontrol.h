#pragma once

#include "serial/bytetransport.h"
#include "serial/commcontrol.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>

class FakeCommControl;

// A line without a far end: what is written is kept by its port, what arrives is handed in by the
// test.
class FakeTransport final : public ByteTransport
{
    Q_OBJECT
public:
    FakeTransport(FakeCommControl &port, int number);

    bool isOpen() const override { return m_open; }
    void write(QByteArrayView frame) override;
    void discardInput() override;
    int lineRate() const override { return 0; }
    void reopen() override {}
    void close() override;

    void deliver(const QByteArray &bytes) { emit received(bytes); }
    // Closed at once, its loss delivered from the event loop, as the serial transport does.
    void drop();

private:
    FakeCommControl &m_port;
    int m_number = 0;
    bool m_open = true;
};

// The window's port front, opening fake transports: every port number opens unless the test says
// it is unavailable. It logs what reaches the line, keeps what was written, and lets a test deliver
// bytes or pull the device.
class FakeCommControl final : public CommControl
{
    Q_OBJECT
public:
    explicit FakeCommControl(QObject *parent = nullptr);
    // Closed while the log it writes to is still there.
    ~FakeCommControl() override;

    // Bytes arriving from the line of the open port.
    void receive(const QByteArray &bytes);
    // The far end's answer to the next request written: waits for it to go out (the master
    // writes from the event loop), then receives bytes. False if nothing new was written.
    bool answer(const QByteArray &bytes);
    // The device vanished: closed at once, its loss delivered from the event loop.
    void lose();

    // Ports that refuse to open (busy or absent), and the reason the fake gives for it.
    QSet<int> unavailablePorts;
    QString refusal = QStringLiteral("refused");
    // Plays the far end: runs after every frame written to the open port; a receive() from here
    // answers before the write returns.
    std::function<void(const QByteArray &)> onOutput;
    // When set, a close does not take effect: the port stays open.
    bool closeFails = false;

    // What reached the line, in order: "open 3 9600,N,8,1", "discard", "write", "close 3".
    QStringList log;
    QList<QByteArray> written; // every frame written to an open port, in order

private:
    friend class FakeTransport;
    Line openFake(int number);

    QPointer<FakeTransport> m_line;
    qsizetype m_outputs = 0;  // written to the open port, however `written` is cleared
    qsizetype m_answered = 0; // of those, answered by answer()
};
