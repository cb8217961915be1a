// The recording file on a POSIX system: writes and checks through the open descriptor.
#include "recordingfile.h"
#include "serial/filenamebytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RecordingTexts
{
    Q_DECLARE_TR_FUNCTIONS(RecordingFile)
};

QString writeFailure(int error)
{
    if (error == ENOSPC)
        return RecordingTexts::tr("磁盘已满");
    return qt_error_string(error);
}

// Writes all of bytes to fd; the errno of the failure, or 0.
int writeAll(int fd, QByteArrayView bytes, qint64 *done)
{
    *done = 0;
    while (*done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + *done, size_t(bytes.size() - *done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        *done += n;
    }
    return 0;
}

QString siblingName(const QString &path, int n)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    QString name = base + QStringLiteral(".kept");
    if (n > 1)
        name += QString::number(n);
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return info.dir().filePath(name);
}

} // namespace

QString RecordingFile::chosenNameProblem(const QString &path)
{
    if (!path.contains(QChar(QChar::ReplacementCharacter)))
        return {};
    // A name that truly holds U+FFFD is there under its own bytes; one decoded from others is not.
    struct stat named {};
    if (::lstat(fileNameBytes(path).constData(), &named) == 0)
        return {};
    return RecordingTexts::tr("文件夹或文件的名称不是 UTF-8（显示为 �），按此名称写入会建立另一个文件；请换一个名称或文件夹");
}

bool RecordingFile::endsWithLineEnd()
{
    if (m_goodSize == 0)
        return true;
    char last = 0;
    if (::pread(m_file.handle(), &last, 1, m_goodSize - 1) != 1)
        return true;
    return last == '\n';
}

bool RecordingFile::append(QByteArrayView bytes)
{
    qint64 done = 0;
    const int error = writeAll(m_file.handle(), bytes, &done);
    if (error == 0) {
        m_goodSize += done;
        return true;
    }
    m_error = writeFailure(error);
    // The part that reached the file would run into the next record: cut off again.
    m_file.resize(m_goodSize);
    return false;
}

RecordingFile::Fate RecordingFile::fate() const
{
    struct stat open {};
    if (::fstat(m_file.handle(), &open) != 0)
        return Fate::InPlace;
    struct stat named {};
    const bool taken = ::lstat(fileNameBytes(m_path).constData(), &named) == 0;
    if (taken && named.st_dev == open.st_dev && named.st_ino == open.st_ino)
        return Fate::InPlace;
    if (open.st_nlink > 0)
        return Fate::Moved;
    return taken ? Fate::Replaced : Fate::Deleted;
}

QString RecordingFile::rescue()
{
    for (int n = 0; n < 100; ++n) {
        const QString target = n == 0 ? m_path : siblingName(m_path, n);
        const QByteArray name = fileNameBytes(target);
        // A new file of its own: whatever holds a name is neither followed nor replaced.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            m_error = qt_error_string(errno);
            return {};
        }
        int error = 0;
        QByteArray chunk;
        for (qint64 at = 0; error == 0 && at < m_goodSize;) {
            chunk.resize(qMin<qint64>(m_goodSize - at, 1 << 20));
            const ssize_t got = ::pread(m_file.handle(), chunk.data(), size_t(chunk.size()), at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                error = got < 0 ? errno : EIO;
                break;
            }
            qint64 done = 0;
            error = writeAll(fd, QByteArrayView(chunk.constData(), got), &done);
            at += got;
        }
        if (::close(fd) != 0 && error == 0)
            error = errno;
        if (error != 0) {
            ::unlink(name.constData());
            m_error = writeFailure(error);
            return {};
        }
        return target;
    }
    m_error = RecordingTexts::tr("旁边没有空闲的文件名");
    return {};
}
