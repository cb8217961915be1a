#pragma once

#include "serialtransport.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A Windows serial port (\\.\COMn, so COM10 and above open too) as a byte transport: overlapped
// I/O whose completions a thread-pool wait (Win32EventWait) delivers on the owner's thread, no
// thread of its own, nothing polled while the line is quiet. One read is always under way: of the
// bytes the driver holds (ClearCommError's count), or of the next one to arrive. (WaitCommEvent is
// not used: wine leaves its mask empty and misses bytes that arrive as the wait begins.) A failed
// read or write is a lost line: the port is closed and reopen() tries again until the device is
// back.
class Win32SerialTransport final : public SerialTransport
{
    Q_OBJECT
public:
    enum class OpenFault {
        None,
        NoDevice,  // no such port (ERROR_FILE_NOT_FOUND and the like)
        Busy,      // another program holds it (ERROR_ACCESS_DENIED)
        Settings,  // the driver refused the line settings
        Other,
    };

    // What a failed CreateFile's GetLastError() says of the port.
    static OpenFault openFaultOf(unsigned long code);

    explicit Win32SerialTransport(QObject *parent = nullptr);
    ~Win32SerialTransport() override;

    // portName is COMn (any n) or \\.\COMn.
    bool open(const QString &portName, const LineSettings &settings) override;
    bool setLineSettings(const LineSettings &line) override;
    // QSerialPort's number for the fault, as every transport says it.
    int openError() const override;
    QString openErrorText() const override { return m_errorText; }
    void close();
    OpenFault openFault() const { return m_openFault; }
    // The system's own words for the last failure, and its code (GetLastError()).
    QString errorText() const { return m_errorText; }
    unsigned long systemError() const { return m_systemError; }
    // Framing, parity and overrun errors the driver reported since the port opened.
    int lineErrors() const { return m_lineErrors; }
    // Bytes the driver holds that have not been taken yet.
    int queuedBytes() const;

    bool isOpen() const override;
    void write(QByteArrayView frame) override;
    void discardInput() override;
    int lineRate() const override { return m_settings.baud; }
    void reopen() override;

private:
    struct Io;
    bool openHandle();
    void fail(OpenFault fault, unsigned long code);
    // False when the driver refused the settings (RTS and DTR included) or runs at another rate
    // than asked.
    bool applyLineSettings(void *handle, const LineSettings &line);
    void readQueued();
    void onReadDone();
    void startWrite();
    void onWriteDone();
    void loseLine();
    void tryReopen();

    std::unique_ptr<Io> m_io;
    QString m_portName;
    LineSettings m_settings;
    OpenFault m_openFault = OpenFault::None;
    QString m_errorText;
    unsigned long m_systemError = 0;
    int m_lineErrors = 0;
    QByteArray m_outgoing; // written after the frame in flight
    bool m_reopening = false;
};
