// The settings files on Windows: every look at the name itself (a symbolic link, a junction or
// any other reparse point counts as not a regular file), every open without following one,
// every save a new file renamed over the old one.
#include "settingsfiles.h"
#include "settingsfilesplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

using namespace settingsfiles;

namespace {

// The translation context of the texts below.
struct SettingsTexts
{
    Q_DECLARE_TR_FUNCTIONS(SettingsFiles)
};

constexpr DWORD kNotRegular = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;

std::wstring nativeName(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

QString systemError(DWORD error)
{
    return qt_error_string(int(error));
}

enum class Named { Missing, Regular, NotRegular, Failed };

// What stands at path, the name itself: GetFileAttributes does not follow a reparse point.
Named lookAt(const QString &path, DWORD *error)
{
    const DWORD attributes = GetFileAttributesW(nativeName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *error = GetLastError();
        return *error == ERROR_FILE_NOT_FOUND || *error == ERROR_PATH_NOT_FOUND ? Named::Missing : Named::Failed;
    }
    return attributes & kNotRegular ? Named::NotRegular : Named::Regular;
}

// An open handle to a file on a disk, not a reparse point swapped in since the look.
bool isRegularHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)
        && !(info.dwFileAttributes & kNotRegular);
}

QString notRegular()
{
    return SettingsTexts::tr("不是普通文件");
}

} // namespace

SettingsFileRead readSettingsFile(const QString &path, qint64 limit, bool firstPart)
{
    using State = SettingsFileRead::State;
    DWORD error = 0;
    switch (lookAt(path, &error)) {
    case Named::Missing:
        return {};
    case Named::Failed:
        return refused(State::Unreadable, unreadable(path, systemError(error)));
    case Named::NotRegular:
        return refused(State::NotRegular, unreadable(path, notRegular()));
    case Named::Regular:
        break;
    }
    const HANDLE handle = CreateFileW(nativeName(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        return refused(State::Unreadable, unreadable(path, systemError(error)));
    }
    if (!isRegularHandle(handle)) {
        CloseHandle(handle);
        return refused(State::NotRegular, unreadable(path, notRegular()));
    }
    // One byte past the bound tells a file too large, whatever its size said a moment ago.
    const qint64 wanted = firstPart ? limit : limit + 1;
    QByteArray content(wanted, Qt::Uninitialized);
    qint64 got = 0;
    error = 0;
    while (got < wanted) {
        DWORD n = 0;
        if (!ReadFile(handle, content.data() + got, DWORD(wanted - got), &n, nullptr)) {
            error = GetLastError();
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    CloseHandle(handle);
    return readResult(path, std::move(content), got, limit, error != 0 ? systemError(error) : QString());
}

SettingsFileRead readNamedFile(const QString &path, qint64 limit)
{
    using State = SettingsFileRead::State;
    // A Windows name is UTF-16 as Qt carries it: QFile opens exactly the file named.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(file.exists() ? State::Unreadable : State::Missing, file.errorString());
    QByteArray content = file.read(limit + 1);
    const qint64 got = content.size();
    const QString error = file.error() != QFileDevice::NoError ? file.errorString() : QString();
    return readResult(path, std::move(content), got, limit, error, Wording::Named);
}

bool replaceSettingsFile(const QString &path, QByteArrayView content, QString *problem)
{
    QString ignored;
    QString &why = problem ? *problem : ignored;
    DWORD error = 0;
    switch (lookAt(path, &error)) {
    case Named::Failed:
        why = unwritable(path, systemError(error));
        return false;
    case Named::NotRegular:
        why = unwritable(path, notRegular());
        return false;
    case Named::Missing:
    case Named::Regular:
        break;
    }
    // A new file beside the old one, renamed over the name: a link put there meanwhile is
    // replaced, what it leads to stays untouched.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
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
}

bool openRecordingFile(QFile &file, const QString &path, bool truncate, QString *problem)
{
    QString ignored;
    QString &why = problem ? *problem : ignored;
    DWORD error = 0;
    if (lookAt(path, &error) == Named::NotRegular) {
        why = SettingsTexts::tr("%1 不是普通文件，未写入").arg(fileName(path));
        return false;
    }
    // The reparse point itself, were one swapped in: seen below and refused, never followed.
    const HANDLE handle = CreateFileW(nativeName(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why = systemError(GetLastError());
        return false;
    }
    if (!isRegularHandle(handle)) {
        CloseHandle(handle);
        why = SettingsTexts::tr("%1 不是普通文件，未写入").arg(fileName(path));
        return false;
    }
    if (truncate && !SetEndOfFile(handle)) {
        why = systemError(GetLastError());
        CloseHandle(handle);
        return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        why = SettingsTexts::tr("%1 不是普通文件，未写入").arg(fileName(path));
        return false;
    }
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        why = file.errorString();
        _close(fd);
        return false;
    }
    // Records are added at the end, as an append-only open does elsewhere.
    if (!file.seek(file.size())) {
        why = file.errorString();
        file.close();
        return false;
    }
    return true;
}

FileStamp settingsfiles::stampOf(const QString &path)
{
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(nativeName(path).c_str(), GetFileExInfoStandard, &info))
        return stamp;
    stamp.present = true;
    stamp.size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.mode = qint64(info.dwFileAttributes);
    stamp.modified = (qint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    stamp.changed = (qint64(info.ftCreationTime.dwHighDateTime) << 32) | info.ftCreationTime.dwLowDateTime;
    return stamp;
}

QString settingsfiles::notRegularSaveProblem(const QString &path, const QString &readProblem)
{
    Q_UNUSED(readProblem);
    return unwritable(path, notRegular());
}
