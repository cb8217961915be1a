#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

// A line as the Modbus master sees it: frames written whole, bytes handed over as they arrive.
// Implemented by the serial transport (one file per platform), the TCP transport, and the port
// front that stands for whichever of them its route chose.
class ByteTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The most a transport takes from the system per event-loop turn: a flood waits in the
    // system (or is dropped there), never in this process, and other events come in between.
    static constexpr qint64 kReadChunk = 4096;

    virtual bool isOpen() const = 0;
    virtual void write(QByteArrayView frame) = 0;
    // Drops what the line delivered and nobody has taken yet.
    virtual void discardInput() = 0;
    // Bits per second on the wire, for the silences that delimit RTU frames; 0 where unknown.
    virtual int lineRate() const = 0;
    // A byte stream (a TCP connection): silence inside a frame says nothing of its end.
    virtual bool isStream() const { return false; }
    // Tries to open the same line again after it was lost, with the same settings; reopened()
    // follows once it is open (at once or later).
    virtual void reopen() = 0;
    // Closes the line; nothing more is received. Safe on a closed line.
    virtual void close() = 0;

signals:
    // Delivered on the owner's thread, between other events.
    void received(const QByteArray &bytes);
    // The line went away (device unplugged, connection dropped); it is closed now.
    void lost();
    void reopened();
};
