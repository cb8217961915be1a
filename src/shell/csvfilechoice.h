#pragma once

#include <QString>

#include <functional>

// The name a file typed without a suffix is saved under: ".csv" added. A name with a suffix of its
// own is kept as typed; an empty one (a cancelled dialog) stays empty.
QString withCsvSuffix(const QString &typed);

// Where the records' files (a recording, an export of the traffic log) are chosen. Each file
// dialog starts in the folder of the last file chosen, kept in luxtool.ini, while it is still a
// folder; else in the operator's documents folder, else at home.
class CsvFileChoice
{
public:
    CsvFileChoice(QString settingsDir, QString documentsFolder);

    QString startFolder() const;
    QString settingsDir() const { return m_settingsDir; }

    // Asks through ask, given the folder to start in, for a file: the file to write, with its
    // suffix, its folder kept for the next dialog; empty when cancelled.
    QString choose(const std::function<QString(const QString &folder)> &ask) const;

private:
    QString m_settingsDir;
    QString m_documentsFolder;
};
