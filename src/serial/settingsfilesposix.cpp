// The settings files on POSIX systems: every look with lstat, every open without following a
// link or blocking on a FIFO, every save a new file renamed over the old one.
#include "settingsfiles.h"
#include "settingsfilesplatform.h"
#include "filenamebytes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace settingsfiles;

namespace {

// The translation context of the texts below.
struct SettingsTexts
{
    Q_DECLARE_TR_FUNCTIONS(SettingsFiles)
};

// What stands where a regular file was expected.
QString kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return SettingsTexts::tr("符号链接");
    if (S_ISFIFO(mode))
        return SettingsTexts::tr("命名管道（FIFO）");
    if (S_ISDIR(mode))
        return SettingsTexts::tr("目录");
    return SettingsTexts::tr("设备或套接字");
}

QString notReadAsNotRegular(const QString &path, mode_t mode)
{
    return SettingsTexts::tr("%1 未读取：它是%2，不是普通文件").arg(fileName(path), kindOf(mode));
}

QString notWrittenAsNotRegular(const QString &path, mode_t mode)
{
    return SettingsTexts::tr("%1 是%2，不是普通文件，未写入").arg(fileName(path), kindOf(mode));
}

QString systemError(int error)
{
    return qt_error_string(error);
}

// Whether a save may put a file at path: nothing there, or a regular file (*old, *exists).
bool writableName(const QString &path, struct stat *old, bool *exists, QString &why)
{
    *exists = ::lstat(fileNameBytes(path).constData(), old) == 0;
    if (!*exists && errno != ENOENT) {
        why = unwritable(path, systemError(errno));
        return false;
    }
    if (*exists && !S_ISREG(old->st_mode)) {
        why = notWrittenAsNotRegular(path, old->st_mode);
        return false;
    }
    return true;
}

// Up to wanted bytes of fd into content; how many came, and a failed read's errno in *error.
qint64 readUpTo(int fd, QByteArray &content, qint64 wanted, int *error)
{
    content.resize(wanted);
    qint64 got = 0;
    *error = 0;
    while (got < wanted) {
        const ssize_t n = ::read(fd, content.data() + got, size_t(wanted - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            *error = errno;
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

} // namespace

SettingsFileRead readSettingsFile(const QString &path, qint64 limit, bool firstPart)
{
    using State = SettingsFileRead::State;
    const QByteArray name = fileNameBytes(path);
    // The type is looked at before anything is opened: an open of a FIFO waits for a writer.
    struct stat named {};
    if (::lstat(name.constData(), &named) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return refused(State::Unreadable, unreadable(path, systemError(errno)));
    }
    if (!S_ISREG(named.st_mode))
        return refused(State::NotRegular, notReadAsNotRegular(path, named.st_mode));
    if (!firstPart && named.st_size > limit)
        return refused(State::TooLarge, tooLarge(path, limit));

    // Whatever was swapped in meanwhile is not followed, and does not block.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            return refused(State::NotRegular, notReadAsNotRegular(path, S_IFLNK));
        return refused(State::Unreadable, unreadable(path, systemError(errno)));
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        const mode_t mode = opened.st_mode;
        ::close(fd);
        return refused(State::NotRegular, notReadAsNotRegular(path, mode));
    }
    // One byte past the bound tells a file that grew past it since it was looked at.
    QByteArray content;
    int error = 0;
    const qint64 got = readUpTo(fd, content, firstPart ? limit : limit + 1, &error);
    ::close(fd);
    return readResult(path, std::move(content), got, limit, error != 0 ? systemError(error) : QString());
}

SettingsFileRead readNamedFile(const QString &path, qint64 limit)
{
    using State = SettingsFileRead::State;
    const int fd = ::open(fileNameBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return refused(error == ENOENT || error == ENOTDIR ? State::Missing : State::Unreadable, systemError(error));
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !(S_ISREG(opened.st_mode) || S_ISFIFO(opened.st_mode))) {
        const mode_t mode = opened.st_mode;
        ::close(fd);
        return refused(State::NotRegular, SettingsTexts::tr("它是%1，不是普通文件").arg(kindOf(mode)));
    }
    // A pipe (a shell's <(...)) is read as its writer writes; one without a writer reads as empty.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QByteArray content;
    int error = 0;
    const qint64 got = readUpTo(fd, content, limit + 1, &error);
    ::close(fd);
    return readResult(path, std::move(content), got, limit, error != 0 ? systemError(error) : QString(), Wording::Named);
}

bool replaceSettingsFile(const QString &path, QByteArrayView content, QString *problem)
{
    QString ignored;
    QString &why = problem ? *problem : ignored;
    const QByteArray name = fileNameBytes(path);
    struct stat old {};
    bool exists = false;
    if (!writableName(path, &old, &exists, why))
        return false;

    // A new file of its own beside the old one. rename() replaces the name, never what a link
    // there leads to: a link swapped in after the look above is replaced, its target untouched.
    const QFileInfo info(path);
    QByteArray temporary = fileNameBytes(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                             + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        why = unwritable(path, systemError(errno));
        return false;
    }
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        why = unwritable(path, systemError(error));
        return false;
    };
    // The old file's permissions and, where this user may give them, its owner.
    if (exists) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not root: the file stays this user's, as any file it writes.
        }
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        ::fchmod(fd, 0644);
    }
    qsizetype done = 0;
    while (done < content.size()) {
        // Past a file-size limit this fails with EFBIG (the program ignores SIGXFSZ).
        const ssize_t n = ::write(fd, content.data() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        done += n;
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        why = unwritable(path, systemError(error));
        return false;
    }
    if (::rename(temporary.constData(), name.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        why = unwritable(path, systemError(error));
        return false;
    }
    return true;
}

bool openRecordingFile(QFile &file, const QString &path, bool truncate, QString *problem)
{
    QString ignored;
    QString &why = problem ? *problem : ignored;
    const QByteArray name = fileNameBytes(path);
    struct stat named {};
    if (::lstat(name.constData(), &named) == 0 && !S_ISREG(named.st_mode)) {
        why = notWrittenAsNotRegular(path, named.st_mode);
        return false;
    }
    // Whatever was swapped in meanwhile is not followed, and a FIFO does not block the open.
    const int flags = O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(name.constData(), flags, 0666);
    if (fd < 0) {
        const int error = errno;
        why = error == ELOOP ? notWrittenAsNotRegular(path, S_IFLNK) : systemError(error);
        return false;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        const mode_t mode = opened.st_mode;
        ::close(fd);
        why = notWrittenAsNotRegular(path, mode);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (truncate && ::ftruncate(fd, 0) != 0) {
        why = systemError(errno);
        ::close(fd);
        return false;
    }
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        why = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

FileStamp settingsfiles::stampOf(const QString &path)
{
    FileStamp stamp;
    struct stat info {};
    if (::lstat(fileNameBytes(path).constData(), &info) != 0)
        return stamp;
    stamp.present = true;
    stamp.device = qint64(info.st_dev);
    stamp.inode = qint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    stamp.mode = qint64(info.st_mode);
    stamp.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changed = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

QString settingsfiles::notRegularSaveProblem(const QString &path, const QString &readProblem)
{
    struct stat old {};
    bool exists = false;
    QString why;
    if (writableName(path, &old, &exists, why)) // a regular file again since the read
        return readProblem;
    return why;
}
