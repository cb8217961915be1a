#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

// The file a recording appends to (the traffic file, a CSV recording): opened by the settings
// files' rules (never through a link, never a FIFO, a device or a directory), written whole or cut
// back to its last whole record, and watched for being deleted, moved or replaced under its name.
class RecordingFile
{
public:
    // What became of the file since it was opened.
    enum class Fate {
        InPlace,  // still under its name
        Deleted,  // no longer anywhere; its name is free
        Moved,    // under another name, with what it holds
        Replaced, // no longer anywhere, and its name is taken by something else (a link, a file)
    };

    // Why a name chosen in Qt's file dialog cannot be written as it reads: a folder or file whose
    // name is not UTF-8 comes back with U+FFFD in place of its bytes, and writing would create
    // another file. Empty when the name is sound.
    static QString chosenNameProblem(const QString &path);

    bool open(const QString &path, bool truncate);
    void close() { m_file.close(); }
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_path; }
    // Bytes in the file after the last whole record.
    qint64 size() const { return m_goodSize; }
    bool endsWithLineEnd();
    // The reason of the last failure.
    QString errorString() const { return m_error; }

    // Appends bytes as one record, or cuts the file back to its last whole record and gives the
    // reason ("磁盘已满" for a full disk).
    bool append(QByteArrayView bytes);

    Fate fate() const;
    // Writes what the open file holds to a new file: at its own name when that is free, else
    // beside it ("traffic.csv" -> "traffic.kept.csv", "traffic.kept2.csv", ...), never through
    // what took the name. The name it went to, or empty (with errorString()) when none.
    QString rescue();

private:
    QFile m_file;
    QString m_path;
    qint64 m_goodSize = 0;
    QString m_error;
};
