#include "csvrecorder.h"

#include "csv.h"

#include <QCoreApplication>

CsvRecorder::CsvRecorder(QObject *parent) : QObject(parent) {}

CsvRecorder::~CsvRecorder() = default;

QByteArray CsvRecorder::header()
{
    return csvRecord({ QStringLiteral("time"), QStringLiteral("station"), QStringLiteral("lux"),
                       QStringLiteral("temperature"), QStringLiteral("humidity"), QStringLiteral("outcome") });
}

QByteArray CsvRecorder::row(const Reading &reading)
{
    return csvRecord({ isoLocalTime(reading.at), QString::number(reading.station), reading.values[0],
                       reading.values[1], reading.values[2], outcomeWord(reading.outcome) });
}

bool CsvRecorder::start(const QString &path, Mode mode)
{
    stop();
    m_error.clear();
    m_rows = 0;
    m_file.setFileName(path);
    // Unbuffered: every write reaches the kernel at once, so nothing waits in this process to be
    // lost with it, and a failure is seen on the row that caused it.
    QIODevice::OpenMode openMode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    openMode |= mode == Mode::Append ? QIODevice::Append : QIODevice::Truncate;
    if (!m_file.open(openMode)) {
        m_error = m_file.errorString();
        return false;
    }
    m_goodSize = m_file.size();
    QByteArray lead;
    if (m_goodSize == 0) {
        lead = header();
    } else {
        // A row cut short by an earlier crash would swallow the first new one.
        QFile tail(path);
        if (tail.open(QIODevice::ReadOnly) && tail.seek(m_goodSize - 1) && tail.read(1) != "\n")
            lead = "\r\n";
    }
    if (!lead.isEmpty() && !writeWhole(lead)) {
        m_file.close();
        return false;
    }
    emit started();
    return true;
}

void CsvRecorder::stop()
{
    if (!m_file.isOpen())
        return;
    m_file.close();
    emit stopped({});
}

void CsvRecorder::record(const lux::Exchange &exchange)
{
    if (!m_file.isOpen())
        return;
    const auto reading = readingOf(exchange);
    if (!reading)
        return;
    if (!writeWhole(row(*reading))) {
        fail(m_error);
        return;
    }
    ++m_rows;
    emit rowWritten(m_rows);
}

bool CsvRecorder::writeWhole(const QByteArray &bytes)
{
    const qint64 written = m_file.write(bytes);
    if (written == bytes.size()) {
        m_goodSize += written;
        return true;
    }
    // A short write sets no error; writing the rest brings out the reason (EFBIG, ENOSPC, ...).
    if (written > 0)
        m_file.write(bytes.mid(written));
    m_error = m_file.error() != QFileDevice::NoError ? m_file.errorString()
                                                      : QCoreApplication::translate("CsvRecorder", "写入不完整");
    m_file.resize(m_goodSize);
    return false;
}

void CsvRecorder::fail(const QString &reason)
{
    m_file.close();
    emit stopped(reason);
}
