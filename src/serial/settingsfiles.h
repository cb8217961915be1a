#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class QFile;
class QSettings;

// The files of the settings directory (comm.set, luxtool.ini, ports.ini) as they are read and
// written. Whoever may write that directory must not be able to turn them against the operator,
// whom the program may run as (root, with the settings beside the program):
// - a file is read only when it is a regular file. A symbolic link, a FIFO, a device or a
//   directory in its place is not opened at all (nothing can block the start) and counts as
//   unreadable;
// - it is read at most up to a bound, and an INI file once for as long as it does not change;
// - a save writes a new file beside the old one and renames it over it, so it never writes
//   through a link (symbolic or hard) into another file, and it refuses when the name is taken
//   by anything but a regular file.
// The COMn entries of the directory are no settings files: they are links on purpose.

struct SettingsFileRead
{
    enum class State {
        Missing,    // no such file
        Read,       // content holds it
        NotRegular, // a link, FIFO, device or directory: not opened
        TooLarge,   // larger than the bound: not read
        Unreadable, // the system refused to read it
    };
    State state = State::Missing;
    QByteArray content;
    QString problem; // why a file that is there was not read, for the status bar; else empty
};

// comm.set is one short line; an INI file of this program a few lines.
inline constexpr qint64 kCommSetReadLimit = 4096;
inline constexpr qint64 kIniFileLimit = 64 * 1024;

// Reads the file at path, at most limit bytes. A larger file is TooLarge, unless firstPart: then
// its first limit bytes are read (comm.set, of which only the first two numbers count).
SettingsFileRead readSettingsFile(const QString &path, qint64 limit, bool firstPart = false);

// Replaces the file at path with content, whole or not at all. False, with the reason in
// *problem, when the name is taken by something other than a regular file (left as it is) or the
// new file could not be written whole (the old one stays as it was).
bool replaceSettingsFile(const QString &path, QByteArrayView content, QString *problem = nullptr);

// Opens the file at path for a recording (the traffic file, a CSV recording) by the same rules:
// never through a symbolic link, never a FIFO, a device or a directory (refused without waiting
// for a reader), created when missing, emptied first when truncate. file is opened read-write
// and unbuffered; false, with the reason in *problem, when it cannot be.
bool openRecordingFile(QFile &file, const QString &path, bool truncate, QString *problem);

// A file the operator named on the command line (a profile, a --config file, a password file):
// opened by its name's own bytes and, unlike a settings file, through a link, since the operator
// chose it; a FIFO does not block the open, a directory or device is refused, at most limit
// bytes are read. Missing and Unreadable carry the system's reason alone in problem (the caller
// names the file and the option).
inline constexpr qint64 kNamedFileLimit = 1024 * 1024; // a profile, a --config file: a few kilobytes
SettingsFileRead readNamedFile(const QString &path, qint64 limit);

// INI text as QSettings reads it, by "group/key"; none when it is not INI.
std::optional<QMap<QString, QVariant>> iniValues(const QByteArray &content);

// An INI file of the settings directory (luxtool.ini, ports.ini): its values as QSettings reads
// them, by "group/key", none when the file could not be read.
struct IniFileContent
{
    SettingsFileRead::State state = SettingsFileRead::State::Missing;
    QString problem;
    QMap<QString, QVariant> values;
};

// Read once and kept: a later call reads the file again only when it has changed (another
// inode, size or time of change).
IniFileContent readIniFile(const QString &path);

// Changes an INI file: change() gets QSettings over the values as they are, and the result
// replaces the file as replaceSettingsFile() does. A file too large to be read starts from no
// values (none of them was in force); one that is not a regular file, or that the system refused
// to read, is left as it is and the change is not saved.
bool updateIniFile(const QString &path, const std::function<void(QSettings &)> &change,
                   QString *problem = nullptr);

// One line for each settings file of dir that is there but was not read, for the status bar.
QStringList settingsFileNotes(const QString &dir);
