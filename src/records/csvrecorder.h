#pragma once

#include "reading.h"
#include "recordingfile.h"

#include <QObject>
#include <QString>

// Readings written to a CSV file as they happen, one row per measurement exchange: time,
// station, lux, temperature, humidity, outcome. Every row goes to the file with its own write,
// so a crash or a killed process loses at most the row being written. A row that cannot be
// written whole (a full disk, a file-size limit, a file gone read-only) ends the recording: the
// part of it that reached the file is cut off again, so the file ends with the last whole row.
// The file is opened by the settings files' rules: never through a link, never a FIFO, a device
// or a directory. Before each row, and at the stop, it is checked to be still the one under its
// name: one deleted meanwhile is written back there from what this recorder still holds open, one
// moved keeps its rows where it went, one replaced (by a link, another file) has its rows written
// to a file beside it, which is named; each ends the recording with what happened.
class CsvRecorder : public QObject
{
    Q_OBJECT
public:
    enum class Mode { Append, Replace };

    explicit CsvRecorder(QObject *parent = nullptr);
    ~CsvRecorder() override;

    static QByteArray header();
    static QByteArray row(const Reading &reading);

    // Opens (or creates) the file. A new, replaced or empty file gets the header line; rows are
    // appended after whatever an existing file holds. False with errorString() when it cannot.
    bool start(const QString &path, Mode mode);
    void stop();

    bool isRecording() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.path(); }
    // Rows written since start() that the file keeps (0 once it was deleted and could not be
    // written back).
    qint64 rowCount() const { return m_rows; }
    QString errorString() const { return m_error; }

public slots:
    // Any ended exchange; those that are no measurement are ignored.
    void record(const lux::Exchange &exchange);

signals:
    void started();
    void rowWritten(qint64 rows);
    // Recording ended: by stop(), or by a write that failed, with its reason.
    void stopped(const QString &failure);

private:
    void fail(const QString &reason);
    // What became of the file since it was opened, or empty while it is still under its name.
    QString lostFile();

    RecordingFile m_file;
    qint64 m_rows = 0;
    QString m_error;
};
