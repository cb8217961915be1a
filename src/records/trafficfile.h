#pragma once

#include "link/exchange.h"
#include "recordingfile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QTimer;

// The traffic log's frames appended to a file as they happen, in the columns of its CSV export,
// for runs longer than the log holds and for what a crash would take with it. Frames are
// gathered and written in batches, at most BatchMs apart, each batch handed to the system whole:
// a killed process loses at most the batch it was gathering. Past the size limit the file is
// rotated: "traffic.csv" becomes "traffic.1.csv", the earlier "traffic.1.csv" "traffic.2.csv" and
// so on, and of all of them `keep` files (the one written and the newest earlier ones) stay.
// Every file begins with the header line. The file is opened by the settings files' rules (never
// through a link, never a FIFO, a device or a directory). Before each batch it is checked to be
// still the one under its name: one deleted is written back there from what is still open and
// writing goes on in it; one moved keeps its frames where it went and a new file is begun; one
// replaced (by a link, another file) has its frames written to a file beside it. Each is said
// by notice(). A rotation that cannot rename says why and goes on in a new file beside it. A
// batch that cannot be written whole (a full disk) is cut back off the file and ends writing.
class TrafficFile : public QObject
{
    Q_OBJECT
public:
    static constexpr int BatchMs = 250;
    static constexpr qint64 DefaultLimitBytes = 50LL * 1024 * 1024;
    static constexpr int DefaultKeep = 5;

    explicit TrafficFile(QObject *parent = nullptr);
    ~TrafficFile() override;

    // Opens the file at path, appending to what it holds; false with errorString() when it cannot.
    // limitBytes is at least one frame's line; keep at least 1.
    bool start(const QString &path, qint64 limitBytes = DefaultLimitBytes, int keep = DefaultKeep);
    // Writes what was gathered and closes the file.
    void stop();

    bool isWriting() const { return m_file.isOpen(); }
    // The file being written (after a failed rotation, the new file beside the first).
    QString fileName() const { return m_path; }
    qint64 limitBytes() const { return m_limit; }
    int keep() const { return m_keep; }
    // Frames handed to the system since start().
    qint64 frameCount() const { return m_frames; }
    QString errorString() const { return m_error; }
    // The name of the n-th earlier file of path (n >= 1): "traffic.csv" -> "traffic.<n>.csv".
    static QString rotatedName(const QString &path, int n);

public slots:
    void takeStarted(const lux::Exchange &exchange);
    void takeEnded(const lux::Exchange &exchange);
    // Writes the frames gathered so far.
    void flush();

signals:
    void started();
    // A batch was written; frames since start().
    void written(qint64 frames);
    // Writing ended: by stop(), or by a write that failed, with its reason.
    void stopped(const QString &failure);
    // Something happened to the file that writing went on through (deleted, moved, replaced, a
    // rotation that failed), in a sentence for the status bar.
    void notice(const QString &text);

private:
    bool open();
    bool rotate();
    // Whether the batch may go on after what became of the file since the last one.
    bool followFile();
    void fail(const QString &reason);

    RecordingFile m_file;
    QString m_path;
    qint64 m_limit = DefaultLimitBytes;
    int m_keep = DefaultKeep;
    QByteArray m_pending;
    qint64 m_pendingFrames = 0;
    qint64 m_frames = 0;
    QString m_error;
    QTimer *m_batch;
};
