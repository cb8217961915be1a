#include "csvfilechoice.h"

#include "serial/toolsettings.h"

#include <QDir>
#include <QFileInfo>

QString withCsvSuffix(const QString &typed)
{
    if (typed.isEmpty() || !QFileInfo(typed).suffix().isEmpty())
        return typed;
    // "traffic." has no suffix either; it becomes traffic.csv, not traffic..csv.
    return typed + (typed.endsWith(QLatin1Char('.')) ? QStringLiteral("csv") : QStringLiteral(".csv"));
}

CsvFileChoice::CsvFileChoice(QString settingsDir, QString documentsFolder)
    : m_settingsDir(std::move(settingsDir)), m_documentsFolder(std::move(documentsFolder))
{
}

QString CsvFileChoice::startFolder() const
{
    for (const QString &folder : { readRecordsFolder(m_settingsDir), m_documentsFolder }) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

QString CsvFileChoice::choose(const std::function<QString(const QString &folder)> &ask) const
{
    const QString file = withCsvSuffix(ask(startFolder()));
    if (file.isEmpty())
        return {};
    const QString folder = QFileInfo(file).absolutePath();
    // Only a convenience: a folder that cannot be kept does not stop the file being written.
    if (readRecordsFolder(m_settingsDir) != folder)
        writeRecordsFolder(m_settingsDir, folder);
    return file;
}
