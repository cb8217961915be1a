#include "settingsfiles.h"
#include "settingsfilesplatform.h"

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

using namespace settingsfiles;

namespace {

// The translation context of the texts below.
struct SettingsTexts
{
    Q_DECLARE_TR_FUNCTIONS(SettingsFiles)
};

} // namespace

QString settingsfiles::fileName(const QString &path)
{
    return displayFileName(QFileInfo(path).fileName());
}

QString settingsfiles::unreadable(const QString &path, const QString &reason)
{
    return SettingsTexts::tr("%1 未读取：%2").arg(fileName(path), reason);
}

QString settingsfiles::unwritable(const QString &path, const QString &reason)
{
    return SettingsTexts::tr("%1 未能写入：%2").arg(fileName(path), reason);
}

QString settingsfiles::tooLarge(const QString &path, qint64 limit)
{
    return SettingsTexts::tr("%1 未读取：大于 %2 KiB").arg(fileName(path)).arg(limit / 1024);
}

SettingsFileRead settingsfiles::refused(SettingsFileRead::State state, const QString &problem)
{
    SettingsFileRead read;
    read.state = state;
    read.problem = problem;
    return read;
}

SettingsFileRead settingsfiles::readResult(const QString &path, QByteArray content, qint64 got, qint64 limit, const QString &readError,
                                          Wording wording)
{
    using State = SettingsFileRead::State;
    const bool named = wording == Wording::Named;
    if (!readError.isEmpty())
        return refused(State::Unreadable, named ? readError : unreadable(path, readError));
    if (got > limit)
        return refused(State::TooLarge, named ? SettingsTexts::tr("大于 %1 KiB").arg(limit / 1024) : tooLarge(path, limit));
    content.truncate(got);
    SettingsFileRead read;
    read.state = State::Read;
    read.content = std::move(content);
    return read;
}

namespace {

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
    return iniValues(content).value_or(QMap<QString, QVariant>());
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

std::optional<QMap<QString, QVariant>> iniValues(const QByteArray &content)
{
    QMap<QString, QVariant> values;
    if (content.isEmpty())
        return values;
    const PrivateIniCopy copy(content);
    if (!copy.isValid())
        return std::nullopt;
    const QSettings ini(copy.path(), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return std::nullopt;
    for (const QString &key : ini.allKeys())
        values.insert(key, ini.value(key));
    return values;
}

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
    case SettingsFileRead::State::NotRegular:
        why = notRegularSaveProblem(path, current.problem);
        return false;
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
