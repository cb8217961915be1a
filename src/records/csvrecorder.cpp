#include "csvrecorder.h"

#include "csv.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRecords, "lux.records", QtInfoMsg)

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
    // Unbuffered: every write reaches the kernel at once, so nothing waits in this process to be
    // lost with it, and a failure is seen on the row that caused it.
    if (!m_file.open(path, mode == Mode::Replace)) {
        m_error = m_file.errorString();
        return false;
    }
    QByteArray lead;
    if (m_file.size() == 0)
        lead = header();
    else if (!m_file.endsWithLineEnd())
        lead = "\r\n"; // a row cut short by an earlier crash would swallow the first new one
    if (!lead.isEmpty() && !m_file.append(lead)) {
        m_error = m_file.errorString();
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
    const QString lost = lostFile();
    m_file.close();
    emit stopped(lost);
}

void CsvRecorder::record(const lux::Exchange &exchange)
{
    if (!m_file.isOpen())
        return;
    const auto reading = readingOf(exchange);
    if (!reading)
        return;
    if (const QString lost = lostFile(); !lost.isEmpty()) {
        fail(lost);
        return;
    }
    if (!m_file.append(row(*reading))) {
        m_error = m_file.errorString();
        fail(m_error);
        return;
    }
    ++m_rows;
    qCDebug(lcRecords).nospace() << "row " << m_rows << ": station " << reading->station << ", registers "
                                 << exchange.registers << " from " << exchange.startRegister << " -> "
                                 << reading->values[0] << " / " << reading->values[1] << " / " << reading->values[2];
    emit rowWritten(m_rows);
}

void CsvRecorder::fail(const QString &reason)
{
    qCDebug(lcRecords) << "recording stopped:" << reason;
    m_file.close();
    emit stopped(reason);
}

QString CsvRecorder::lostFile()
{
    switch (m_file.fate()) {
    case RecordingFile::Fate::InPlace:
        return {};
    case RecordingFile::Fate::Moved:
        return tr("文件在记录中被移走或替换，已记录的行留在移走的文件中");
    case RecordingFile::Fate::Deleted:
        // Rows written on would vanish with the file when it is closed.
        if (!m_file.rescue().isEmpty())
            return tr("文件在记录中被删除，已记录的内容已重新写回原处");
        break;
    case RecordingFile::Fate::Replaced:
        if (const QString kept = m_file.rescue(); !kept.isEmpty())
            return tr("文件在记录中被换成了别的文件（未写入它），已记录的 %1 行保存在 %2")
                .arg(m_rows)
                .arg(QDir::toNativeSeparators(kept));
        break;
    }
    m_rows = 0;
    return tr("文件在记录中被删除，已记录的内容无法恢复：%1").arg(m_file.errorString());
}
