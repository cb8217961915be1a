#include "settingsfiles.h"
#include "filenamebytes.h"

#include "portnames.h"
#include "settingsfile.h"
#include "toolsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QTemporaryDir>

#ifdef Q_OS_WIN
#include <QSaveFile>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The translation context of the texts below.
struct SettingsTexts
{
    Q_DECLARE_TR_FUNCTIONS(SettingsFiles)
};

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString unreadable(const QString &path, const QString &reason)
{
    return SettingsTexts::tr("%1 未读取：%2").arg(fileName(path), reason);
}

QString unwritable(const QString &path, const QString &reason)
{
    return SettingsTexts::tr("%1 未能写入：%2").arg(fileName(path), reason);
}

QString tooLarge(const QString &path, qint64 limit)
{
    return SettingsTexts::tr("%1 未读取：大于 %2 KiB").arg(fileName(path)).arg(limit / 1024);
}

#ifndef Q_OS_WIN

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

SettingsFileRead refused(SettingsFileRead::State state, const QString &problem)
{
    SettingsFileRead read;
    read.state = state;
    read.problem = problem;
    return read;
}

#endif

} // namespace

SettingsFileRead readSettingsFile(const QString &path, qint64 limit, bool firstPart)
{
    using State = SettingsFileRead::State;
#ifdef Q_OS_WIN
    SettingsFileRead read;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return read;
    if (info.isSymLink() || !info.isFile()) {
        read.state = State::NotRegular;
        read.problem = unreadable(path, SettingsTexts::tr("不是普通文件"));
        return read;
    }
    if (!firstPart && info.size() > limit) {
        read.state = State::TooLarge;
        read.problem = tooLarge(path, limit);
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.state = State::Unreadable;
        read.problem = unreadable(path, file.errorString());
        return read;
    }
    read.content = file.read(limit);
    read.state = State::Read;
    return read;
#else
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
    const qint64 wanted = firstPart ? limit : limit + 1;
    QByteArray content(wanted, Qt::Uninitialized);
    qint64 got = 0;
    int error = 0;
    while (got < wanted) {
        const ssize_t n = ::read(fd, content.data() + got, size_t(wanted - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (error != 0)
        return refused(State::Unreadable, unreadable(path, systemError(error)));
    if (got > limit)
        return refused(State::TooLarge, tooLarge(path, limit));
    content.truncate(got);
    SettingsFileRead read;
    read.state = State::Read;
    read.content = content;
    return read;
#endif
}

bool replaceSettingsFile(const QString &path, QByteArrayView content, QString *problem)
{
    QString ignored;
    QString &why = problem ? *problem : ignored;
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isFile())) {
        why = unwritable(path, SettingsTexts::tr("不是普通文件"));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        why = unwritable(path, file.errorString());
        return false;
    }
    if (file.write(content.data(), content.size()) != content.size() || !file.flush()) {
        why = unwritable(path, file.errorString());
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        why = unwritable(path, file.errorString());
        return false;
    }
    return true;
#else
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
#endif
}

bool openRecordingFile(QFile &file, const QString &path, bool truncate, QString *problem)
{
    QString ignored;
    QString &why = problem ? *problem : ignored;
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isFile())) {
        why = SettingsTexts::tr("%1 不是普通文件，未写入").arg(fileName(path));
        return false;
    }
    file.setFileName(path);
    QIODevice::OpenMode mode = QIODevice::ReadWrite | QIODevice::Unbuffered;
    mode |= truncate ? QIODevice::Truncate : QIODevice::Append;
    if (!file.open(mode)) {
        why = file.errorString();
        return false;
    }
    return true;
#else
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
#endif
}

namespace {

// What tells that a file changed since it was read.
struct FileStamp
{
    bool present = false;
    qint64 device = 0, inode = 0, size = 0, mode = 0;
    qint64 modified = 0, changed = 0; // nanoseconds

    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &path)
{
    FileStamp stamp;
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    stamp.present = info.exists() || info.isSymLink();
    stamp.size = info.size();
    stamp.modified = info.lastModified().toMSecsSinceEpoch();
#else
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
#endif
    return stamp;
}

// QSettings reads and writes its INI format only from a file of its own choosing: it gets a copy
// in a private directory, never the file in the settings directory.
class PrivateIniCopy
{
public:
    explicit PrivateIniCopy(const QByteArray &content)
    {
        if (!m_dir.isValid())
            return;
        QFile file(path());
        m_valid = file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
    }
    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.filePath(QStringLiteral("settings.ini")); }
    QByteArray content() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

QMap<QString, QVariant> parseIni(const QByteArray &content)
{
    QMap<QString, QVariant> values;
    if (content.isEmpty())
        return values;
    const PrivateIniCopy copy(content);
    if (!copy.isValid())
        return values;
    const QSettings ini(copy.path(), QSettings::IniFormat);
    for (const QString &key : ini.allKeys())
        values.insert(key, ini.value(key));
    return values;
}

struct KeptIni
{
    FileStamp stamp;
    IniFileContent content;
};

QMutex keptMutex;
QHash<QString, KeptIni> &keptIniFiles()
{
    static QHash<QString, KeptIni> kept;
    return kept;
}

} // namespace

IniFileContent readIniFile(const QString &path)
{
    const FileStamp stamp = stampOf(path);
    {
        const QMutexLocker lock(&keptMutex);
        const auto found = keptIniFiles().constFind(path);
        if (found != keptIniFiles().cend() && found->stamp == stamp)
            return found->content;
    }
    const SettingsFileRead read = readSettingsFile(path, kIniFileLimit);
    IniFileContent content;
    content.state = read.state;
    content.problem = read.problem;
    if (read.state == SettingsFileRead::State::Read)
        content.values = parseIni(read.content);
    // Kept under the look taken before the read: a change while reading is read again next time.
    const QMutexLocker lock(&keptMutex);
    keptIniFiles().insert(path, { stamp, content });
    return content;
}

bool updateIniFile(const QString &path, const std::function<void(QSettings &)> &change, QString *problem)
{
    QString ignored;
    QString &why = problem ? *problem : ignored;
    const SettingsFileRead current = readSettingsFile(path, kIniFileLimit);
    switch (current.state) {
    case SettingsFileRead::State::NotRegular: {
#ifdef Q_OS_WIN
        why = unwritable(path, SettingsTexts::tr("不是普通文件"));
#else
        struct stat old {};
        bool exists = false;
        if (writableName(path, &old, &exists, why)) // a regular file again since the read
            why = current.problem;
#endif
        return false;
    }
    case SettingsFileRead::State::Unreadable:
        // What it holds is not known: it is not replaced by what this program knows.
        why = current.problem;
        return false;
    case SettingsFileRead::State::Missing:
    case SettingsFileRead::State::Read:
    case SettingsFileRead::State::TooLarge: // never read, so nothing in it was in force
        break;
    }
    PrivateIniCopy copy(current.state == SettingsFileRead::State::Read ? current.content : QByteArray());
    if (!copy.isValid()) {
        why = unwritable(path, SettingsTexts::tr("无法建立临时文件"));
        return false;
    }
    {
        QSettings ini(copy.path(), QSettings::IniFormat);
        change(ini);
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            why = unwritable(path, SettingsTexts::tr("无法建立临时文件"));
            return false;
        }
    }
    return replaceSettingsFile(path, copy.content(), &why);
}

QStringList settingsFileNotes(const QString &dir)
{
    const QDir settings(dir);
    QStringList notes;
    // comm.set is read by the start-up itself: here it is only looked at (its first 0 bytes).
    const SettingsFileRead commSet = readSettingsFile(settings.filePath(QLatin1String(kSettingsFileName)), 0, true);
    if (!commSet.problem.isEmpty())
        notes << commSet.problem;
    for (const char *ini : { kToolSettingsFileName, kPortMappingFileName }) {
        const IniFileContent content = readIniFile(settings.filePath(QLatin1String(ini)));
        if (!content.problem.isEmpty())
            notes << content.problem;
    }
    return notes;
}
