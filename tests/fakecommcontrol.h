#pragma once

#include "serial/commcontrol.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>

// A serial facility without a line. It logs every member set, keeps what was written, and lets a
// test deliver bytes (raising OnComm when the threshold is met, as the real port does) or raise
// any other notification.
class FakeCommControl final : public CommControl
{
    Q_OBJECT
public:
    using CommControl::CommControl;

    void setCommPort(int number) override;
    int commPort() const override { return m_commPort; }
    bool setSettings(const QString &settings) override;
    QString settings() const override { return m_settings; }
    bool portOpen() const override { return m_open; }
    void setPortOpen(bool open) override;
    void setInBufferCount(int count) override;
    void setOutBufferCount(int count) override;
    void setInputLen(int length) override;
    void setInputMode(int mode) override;
    void setRThreshold(int count) override;
    int rThreshold() const override { return m_rThreshold; }
    void setSThreshold(int count) override;
    void setOutput(QByteArrayView bytes) override;
    QByteArray input() override;
    int commEvent() const override { return m_event; }
    int inBufferCount() const override { return int(waiting.size()); }

    // Bytes arriving from the line; OnComm with event 2 once at least the threshold waits.
    void receive(const QByteArray &bytes);
    // The far end's answer to the next request written: waits for it to go out (the master
    // writes from the event loop), then receives bytes. False if nothing new was written.
    bool answer(const QByteArray &bytes);
    // Any other notification.
    void raise(int event);
    // The device vanished: closed at once, its EventPortLost delivered from the event loop, as the
    // real facility does.
    void lose();

    // Ports that refuse to open (busy or absent), and the reason the fake gives for it.
    QSet<int> unavailablePorts;
    QString refusal = QStringLiteral("refused");
    // Plays the far end: runs after every Output written to the open port; a receive() from here
    // answers before setOutput() returns.
    std::function<void(const QByteArray &)> onOutput;
    // When set, setPortOpen(false) leaves the port open, as a close that did not take effect.
    bool closeFails = false;

    // "CommPort=3", "PortOpen=1", "RThreshold=11", ...: the members set that change something, in
    // order. Left out, as they change nothing on the real facility: InputMode (bytes are its only
    // mode), SThreshold (it raises no transmit events) and the buffer discards on a closed port.
    QStringList log;
    QList<QByteArray> written; // every Output, in order
    QByteArray waiting;        // received bytes not yet taken

private:
    int m_commPort = 1;
    QString m_settings = QStringLiteral("9600,N,8,1");
    bool m_open = false;
    int m_rThreshold = 0;
    int m_event = 0;
    qsizetype m_outputs = 0;  // written to the open port, however `written` is cleared
    qsizetype m_answered = 0; // of those, answered by answer()
};
