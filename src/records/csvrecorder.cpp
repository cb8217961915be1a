#include "csvrecorder.h"

#include "csv.h"

#include <QCoreApplication>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

QString CsvRecorder::lostFile()
{
#ifdef Q_OS_WIN
    return {};
#else
    struct stat open {};
    if (::fstat(m_file.handle(), &open) != 0)
        return {};
    if (open.st_nlink == 0) {
        // Deleted: rows written on would vanish with the file when it is closed.
        if (restoreDeleted())
            return tr("文件在记录中被删除，已记录的内容已重新写回原处");
        m_rows = 0;
        return tr("文件在记录中被删除，已记录的内容无法恢复");
    }
    struct stat named {};
    const QByteArray path = QFile::encodeName(m_file.fileName());
    if (::stat(path.constData(), &named) != 0 || named.st_dev != open.st_dev || named.st_ino != open.st_ino)
        return tr("文件在记录中被移走或替换，已记录的行留在移走的文件中");
    return {};
#endif
}

bool CsvRecorder::restoreDeleted()
{
#ifdef Q_OS_LINUX
    // The deleted file is still open here; the system lets it be read again through this
    // process's own descriptor.
    QFile kept(QStringLiteral("/proc/self/fd/%1").arg(m_file.handle()));
    if (!kept.open(QIODevice::ReadOnly))
        return false;
    // A new file of its own: whatever took the name meanwhile is neither followed nor replaced.
    const QByteArray path = QFile::encodeName(m_file.fileName());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool whole = true;
    for (qint64 left = m_goodSize; whole && left > 0;) {
        const QByteArray chunk = kept.read(qMin<qint64>(left, 1 << 20));
        whole = !chunk.isEmpty();
        for (qsizetype done = 0; whole && done < chunk.size();) {
            const ssize_t n = ::write(fd, chunk.constData() + done, size_t(chunk.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            whole = n > 0;
            done += whole ? n : 0;
        }
        left -= chunk.size();
    }
    whole = ::close(fd) == 0 && whole;
    if (!whole)
        ::unlink(path.constData());
    return whole;
#else
    return false;
#endif
}
