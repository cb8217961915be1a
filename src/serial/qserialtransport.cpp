// The serial transport over QSerialPort (every platform Qt serves).
#include "rs485ioctl.h"
#include "serialtransport.h"
#include "transportlog.h"

#include <QSerialPort>

namespace {

class QSerialTransport final : public SerialTransport
{
public:
    explicit QSerialTransport(QObject *parent) : SerialTransport(parent), m_port(this)
    {
        // As the TCP transport: a flood waits in the driver, never in this process.
        m_port.setReadBufferSize(kReadChunk);
        connect(&m_port, &QSerialPort::readyRead, this, &QSerialTransport::readArrivals);
        connect(&m_port, &QSerialPort::errorOccurred, this, &QSerialTransport::onError);
    }

    bool open(const QString &device, const LineSettings &line) override
    {
        close();
        m_device = device;
        m_line = line;
        m_port.setPortName(device);
        // DTR and RTS are left alone: a pseudo-terminal refuses them, and Modbus needs neither.
        if (!m_port.open(QIODevice::ReadWrite)) {
            m_openError = m_port.error();
            m_openErrorText = m_port.errorString();
            qCDebug(lcTransport) << "open" << device << "failed:" << m_openErrorText;
            return false;
        }
        m_openError = QSerialPort::NoError;
        m_openErrorText.clear();
        // A rate the port cannot run is an open that failed, as the frame gaps are reckoned from it.
        if (!applyLineSettings(m_line)) {
            m_port.close();
            m_openError = QSerialPort::UnsupportedOperationError;
            m_openErrorText = rateRefusedText(m_line.baud);
            qCDebug(lcTransport) << "open" << device << "failed:" << m_openErrorText;
            return false;
        }
        // A choice the port cannot carry out is an open that failed, never a line that seems fine.
        if (!applyDirectionControl()) {
            m_port.close();
            m_openError = QSerialPort::UnsupportedOperationError;
            m_openErrorText = directionRefusedText(m_line.direction);
            qCDebug(lcTransport) << "open" << device << "failed:" << m_openErrorText;
            return false;
        }
        qCDebug(lcTransport) << "opened" << device << m_line.baud;
        return true;
    }

    bool setLineSettings(const LineSettings &line) override
    {
        // The line in force is the one the port took: a refused change leaves the old one whole.
        if (m_port.isOpen() && !applyLineSettings(line)) {
            qCDebug(lcTransport) << m_device << "refused" << line.baud << "baud";
            return false;
        }
        m_line = line;
        return true;
    }

    int openError() const override { return m_openError; }
    QString openErrorText() const override { return m_openErrorText; }

    bool isOpen() const override { return m_port.isOpen(); }

    void write(QByteArrayView frame) override
    {
        if (!m_port.isOpen())
            return;
        m_port.write(frame.data(), frame.size());
        // Hand the bytes to the driver now rather than on the next pass of the event loop.
        m_port.flush();
        m_written += frame.size();
    }

    void discardInput() override
    {
        // What the driver holds and what the port has read already.
        if (m_port.isOpen())
            m_port.clear(QSerialPort::Input);
    }

    int lineRate() const override { return m_line.baud; }

    void reopen() override
    {
        if (m_port.isOpen() || m_device.isEmpty())
            return;
        if (open(m_device, m_line)) {
            qCDebug(lcTransport) << "reopened" << m_device;
            emit reopened();
        }
    }

    void close() override
    {
        if (!m_port.isOpen())
            return;
        m_port.close();
        qCDebug(lcTransport) << "closed" << m_device << "bytes in" << m_read << "out" << m_written;
    }

private:
    // The one place bytes are taken from the port.
    void readArrivals()
    {
        // readAll() hands back the port's whole read chunk (16 KiB) however few bytes it holds; a
        // reply is kept as long as the traffic log keeps its frame, so it keeps only its own bytes.
        QByteArray bytes = m_port.readAll();
        bytes.squeeze();
        if (bytes.isEmpty())
            return;
        m_read += bytes.size();
        emit received(bytes);
    }

    // False when the rate was refused; the port is then left as it was.
    bool applyLineSettings(const LineSettings &line)
    {
        if (!m_port.setBaudRate(line.baud))
            return false;
        // A pseudo-terminal takes only 8N1; a format the line refuses stays as it was, and the
        // port stays usable.
        m_port.setDataBits(QSerialPort::DataBits(line.dataBits));
        static constexpr QSerialPort::Parity parities[] = { QSerialPort::NoParity, QSerialPort::EvenParity,
                                                            QSerialPort::OddParity, QSerialPort::MarkParity,
                                                            QSerialPort::SpaceParity };
        m_port.setParity(parities[int(line.parity)]);
        static constexpr QSerialPort::StopBits stops[] = { QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                           QSerialPort::TwoStop };
        m_port.setStopBits(stops[int(line.stopBits)]);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
        return true;
    }

    // RTS by the driver's RS-485 mode or held, DTR held; the driver's own where nothing was chosen.
    bool applyDirectionControl()
    {
        const DirectionControl &control = m_line.direction;
        switch (control.rts) {
        case DirectionControl::Rts::Toggle:
            if (!enableRtsOnSend(m_port.handle()))
                return false;
            break;
        case DirectionControl::Rts::On:
        case DirectionControl::Rts::Off:
            if (!m_port.setRequestToSend(control.rts == DirectionControl::Rts::On))
                return false;
            break;
        case DirectionControl::Rts::Driver:
            break;
        }
        if (control.dtr != DirectionControl::Dtr::Driver && !m_port.setDataTerminalReady(control.dtr == DirectionControl::Dtr::On))
            return false;
        return true;
    }

    void onError(QSerialPort::SerialPortError error)
    {
        switch (error) {
        case QSerialPort::ReadError:
        case QSerialPort::WriteError:
        case QSerialPort::ResourceError:
            break;
        default:
            // NoError comes with every open; a refused DTR/RTS or an unsupported setting leaves
            // the port working.
            return;
        }
        if (!m_port.isOpen())
            return;
        // Qt repeats a read error as fast as it can while the device is gone; closing here ends
        // that, and the owner hears of it once, after this slot has returned.
        qCDebug(lcTransport) << "lost" << m_device << m_port.errorString();
        close();
        QMetaObject::invokeMethod(this, &ByteTransport::lost, Qt::QueuedConnection);
    }

    QSerialPort m_port;
    QString m_device;
    LineSettings m_line;
    int m_openError = QSerialPort::NoError;
    QString m_openErrorText;
    qint64 m_read = 0;
    qint64 m_written = 0;
};

} // namespace

std::unique_ptr<SerialTransport> createSerialTransport(QObject *parent)
{
    return std::make_unique<QSerialTransport>(parent);
}
