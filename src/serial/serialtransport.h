#pragma once

#include "bytetransport.h"
#include "linecontrol.h"

#include <QString>

#include <memory>

// "9600,N,8,1": rate, parity (N, E, O, M, S), data bits 5-8, stop bits 1, 1.5 or 2.
struct LineSettings
{
    enum class Parity : quint8 { None, Even, Odd, Mark, Space };
    enum class StopBits : quint8 { One, OneAndHalf, Two };

    qint32 baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;
    // Applied when the port opens; a port that refuses it does not open.
    DirectionControl direction;

    // The rate and format from "9600,N,8,1"; direction stays as it was.
    static bool parse(const QString &text, LineSettings *out);
    friend bool operator==(const LineSettings &, const LineSettings &) = default;
};

// A serial device as a byte transport. One implementation per platform, each in a file of its own
// (QSerialPort here); createSerialTransport() makes the one the build holds. A read, write or
// resource error (an adapter pulled out, the far end of a pseudo-terminal closed) closes the line
// and raises lost() once, from the event loop.
class SerialTransport : public ByteTransport
{
    Q_OBJECT
public:
    using ByteTransport::ByteTransport;

    // Opens the device with these settings; false with openError() and openErrorText() set.
    virtual bool open(const QString &device, const LineSettings &line) = 0;
    // Applies at once to an open line; kept for the next open otherwise. False when the open
    // line did not take the rate (it keeps the one it had).
    virtual bool setLineSettings(const LineSettings &line) = 0;
    // QSerialPort::SerialPortError of the last failed open (the same numbers on every platform),
    // and the system's own words.
    virtual int openError() const = 0;
    virtual QString openErrorText() const = 0;
};

std::unique_ptr<SerialTransport> createSerialTransport(QObject *parent = nullptr);

// Why a port that opened was given up: its driver refused this rate.
QString rateRefusedText(qint32 baud);
