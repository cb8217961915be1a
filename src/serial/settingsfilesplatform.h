#pragma once

#include "settingsfiles.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Between the shared part of the settings files and each system's own file of them.
namespace settingsfiles {

// The texts both parts say, in the one translation context.
QString fileName(const QString &path);
QString unreadable(const QString &path, const QString &reason);
QString unwritable(const QString &path, const QString &reason);
QString tooLarge(const QString &path, qint64 limit);

// A file that is there but was not read: in which state, and why.
SettingsFileRead refused(SettingsFileRead::State state, const QString &problem);
// Whom a read's problems are worded for: a settings file's name it (the status bar); a named
// file's give the reason alone (the caller names the file and the option).
enum class Wording { SettingsFile, Named };
// The end of a read of up to limit + 1 bytes, got of them into content: the system's readError
// (empty when none) makes it unreadable, more than limit bytes too large; else content is read.
SettingsFileRead readResult(const QString &path, QByteArray content, qint64 got, qint64 limit, const QString &readError,
                            Wording wording = Wording::SettingsFile);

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
