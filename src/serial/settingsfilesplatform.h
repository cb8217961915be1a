#pragma once

#include <QString>
#include <QtGlobal>

// Between the shared part of the settings files and each system's own file of them.
namespace settingsfiles {

// The texts both parts say, in the one translation context.
QString fileName(const QString &path);
QString unreadable(const QString &path, const QString &reason);
QString unwritable(const QString &path, const QString &reason);
QString tooLarge(const QString &path, qint64 limit);

// What tells that a file changed since it was read.
struct FileStamp
{
    bool present = false;
    qint64 device = 0, inode = 0, size = 0, mode = 0;
    qint64 modified = 0, changed = 0; // nanoseconds, or what the system keeps

    bool operator==(const FileStamp &) const = default;
};

// The look at path itself, never through a link.
FileStamp stampOf(const QString &path);

// Why a change of a file that was not a regular file when it was read is not saved.
QString notRegularSaveProblem(const QString &path, const QString &readProblem);

} // namespace settingsfiles
