#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

// The serial facility as the window uses it: a port chosen by number, "rate,parity,data,stop"
// settings kept while closed, a receive threshold that raises OnComm, and whole-buffer reads.
// Every member is safe to call on a closed port; those that need an open port do nothing then.
class CommControl : public QObject
{
    Q_OBJECT
public:
    // Values of CommEvent. Receive is the only one the window decodes.
    enum Event : int {
        EventReceive = 2,
        EventPortLost = 1100, // the device vanished or the line failed; the port has been closed
    };

    using QObject::QObject;

    virtual void setCommPort(int number) = 0;
    virtual int commPort() const = 0;
    // "9600,N,8,1"; false when the text is not a setting the facility can apply.
    virtual bool setSettings(const QString &settings) = 0;
    virtual QString settings() const = 0;
    virtual bool portOpen() const = 0;
    virtual void setPortOpen(bool open) = 0;
    virtual void setInBufferCount(int count) = 0;   // 0 discards every received byte
    virtual void setOutBufferCount(int count) = 0;  // 0 discards every byte not yet sent
    virtual void setInputLen(int length) = 0;       // 0: input() takes every waiting byte
    virtual void setInputMode(int mode) = 0;        // 1: bytes, not text
    virtual void setRThreshold(int count) = 0;      // OnComm once this many bytes wait; 0 never
    virtual int rThreshold() const = 0;
    virtual void setSThreshold(int count) = 0;      // 0: no transmit events
    virtual void setOutput(QByteArrayView bytes) = 0;
    virtual QByteArray input() = 0;
    virtual int commEvent() const = 0;
    // Received bytes not yet taken, whatever the threshold.
    virtual int inBufferCount() const = 0;
    // The port leads to a Modbus TCP gateway: requests go in MBAP frames, without a CRC.
    virtual bool isModbusTcp() const { return false; }
    // The port leads to a network gateway: bytes come as a TCP stream.
    virtual bool isStream() const { return false; }

    // Why the last attempt to open the port failed, in words that name the fix; empty once an
    // open succeeded. The window does not need it: the frame around it shows it.
    QString openFailure() const { return m_openFailure; }

signals:
    // Delivered on the window's thread, between its handlers.
    void OnComm();
    // Every arrival of bytes, before any OnComm it raises. A reply shorter than the threshold
    // (an exception frame, a reply cut short) raises no OnComm; this lets the window notice it
    // and judge it once the line falls silent.
    void bytesArrived();
    // After every attempt to open the port: reason is openFailure(), empty when it opened.
    void openAttempted(const QString &reason);

protected:
    void reportOpenAttempt(const QString &reason)
    {
        m_openFailure = reason;
        emit openAttempted(reason);
    }

private:
    QString m_openFailure;
};
