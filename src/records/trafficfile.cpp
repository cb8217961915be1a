/*
 * Turns the exchanges it is handed into CSV rows and appends them to a file in batches.
 * takeStarted() and takeEnded() add rows to m_pending and start a one-shot timer; its timeout runs
 * flush(), which first settles what became of the file, then rotates it if the batch would pass
 * the limit, then appends. An open m_file marks the log as writing, and frames offered without one
 * are dropped. An error during a flush goes through fail(), which also drops the batch, so
 * m_pending is empty whenever no file is open.
 */
#include "trafficfile.h"

#include "trafficframe.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

TrafficFile::TrafficFile(QObject *parent) : QObject(parent), m_batch(new QTimer(this))
{
    // One shot, and started only when it is not running: the first frame of a batch sets the
    // deadline and later ones cannot push it back.
    m_batch->setSingleShot(true);
    m_batch->setInterval(BatchMs);
    connect(m_batch, &QTimer::timeout, this, &TrafficFile::flush);
}

TrafficFile::~TrafficFile()
{
    if (m_file.isOpen())
        flush();
}

QString TrafficFile::rotatedName(const QString &path, int n)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // "a.b.csv" with n = 2 gives "a.b.2.csv"; a name without a suffix, such as "traffic", gives
    // "traffic.2".
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    QString name = base + QLatin1Char('.') + QString::number(n);
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return info.dir().filePath(name);
}

bool TrafficFile::start(const QString &path, qint64 limitBytes, int keep)
{
    // Ends a running log while m_path and the limits are still its own: its last batch may yet
    // rotate or reopen that file.
    stop();
    m_path = path;
    m_limit = std::max<qint64>(limitBytes, 1024);
    m_keep = std::max(1, keep);
    m_frames = 0;
    m_error.clear();
    if (!open())
        return false;
    emit started();
    return true;
}

bool TrafficFile::open()
{
    if (!m_file.open(m_path, false)) {
        m_error = m_file.errorString();
        return false;
    }
    QByteArray lead;
    if (m_file.size() == 0)
        lead = trafficCsvHeader();
    else if (!m_file.endsWithLineEnd())
        lead = "\r\n"; // a line cut short (a full disk at the last run) would swallow the first new one
    if (!lead.isEmpty() && !m_file.append(lead)) {
        m_error = m_file.errorString();
        m_file.close();
        return false;
    }
    return true;
}

void TrafficFile::stop()
{
    if (!m_file.isOpen())
        return;
    flush();
    if (!m_file.isOpen())
        return; // the last batch failed and said so
    m_file.close();
    emit stopped({});
}

void TrafficFile::takeStarted(const lux::Exchange &exchange)
{
    if (!m_file.isOpen())
        return;
    if (const auto frame = sentFrame(exchange)) {
        m_pending += trafficCsvRow(*frame);
        ++m_pendingFrames;
        if (!m_batch->isActive())
            m_batch->start();
    }
}

void TrafficFile::takeEnded(const lux::Exchange &exchange)
{
    if (!m_file.isOpen())
        return;
    // The echo need not start the timer: it exists only for an ended exchange, which also gives a
    // received frame below.
    if (const auto echo = echoFrame(exchange)) {
        m_pending += trafficCsvRow(*echo);
        ++m_pendingFrames;
    }
    if (const auto frame = receivedFrame(exchange)) {
        m_pending += trafficCsvRow(*frame);
        ++m_pendingFrames;
        if (!m_batch->isActive())
            m_batch->start();
    }
}

void TrafficFile::flush()
{
    m_batch->stop();
    if (!m_file.isOpen() || m_pending.isEmpty())
        return;
    // Comes before the size is read, since it may close the old file and open another.
    if (!followFile())
        return;
    const qint64 headerSize = trafficCsvHeader().size();
    // A file holding no more than its header takes the batch whatever its size: no empty files.
    if (m_file.size() + m_pending.size() > m_limit && m_file.size() > headerSize && !rotate())
        return;
    if (!m_file.append(m_pending)) {
        fail(m_file.errorString());
        return;
    }
    m_frames += m_pendingFrames;
    m_pending.clear();
    m_pendingFrames = 0;
    emit written(m_frames);
}

bool TrafficFile::followFile()
{
    const QString name = QDir::toNativeSeparators(m_path);
    QString said;
    switch (m_file.fate()) {
    case RecordingFile::Fate::InPlace:
        return true;
    case RecordingFile::Fate::Moved:
        said = tr("%1 在写入中被移走，已写入的帧留在移走的文件中").arg(name);
        break;
    case RecordingFile::Fate::Deleted:
        // Frames written on would vanish with the file when it is closed.
        if (m_file.rescue().isEmpty())
            said = tr("%1 在写入中被删除，已写入的帧无法恢复：%2").arg(name, m_file.errorString());
        else
            said = tr("%1 在写入中被删除，已写入的帧已重新写回原处").arg(name);
        break;
    case RecordingFile::Fate::Replaced:
        if (const QString kept = m_file.rescue(); kept.isEmpty())
            said = tr("%1 在写入中被换成了别的文件，已写入的帧无法恢复：%2").arg(name, m_file.errorString());
        else
            said = tr("%1 在写入中被换成了别的文件（未写入它），已写入的帧保存在 %2")
                       .arg(name, QDir::toNativeSeparators(kept));
        break;
    }
    // The rescue above works from the file still held open, so it is let go only now and m_path
    // opened afresh.
    m_file.close();
    if (!open()) {
        fail(tr("%1；%2").arg(said, m_error));
        return false;
    }
    emit notice(said + tr("；继续写入 %1").arg(name));
    return true;
}

bool TrafficFile::rotate()
{
    m_file.close();
    // With keep = 3, "traffic.2.csv" is removed, "traffic.1.csv" becomes "traffic.2.csv" and the
    // current file "traffic.1.csv". The loop counts down because QFile::rename() does not
    // overwrite: each target name has to be vacated first.
    QFile::remove(rotatedName(m_path, m_keep - 1));
    for (int n = m_keep - 2; n >= 1; --n)
        QFile::rename(rotatedName(m_path, n), rotatedName(m_path, n + 1));
    QFile current(m_path);
    if (m_keep > 1 && !current.rename(rotatedName(m_path, 1))) {
        // The full file stays as it is; the frames go on in a new file beside it.
        const QString failed = tr("无法改名为 %1：%2")
                                   .arg(QDir::toNativeSeparators(rotatedName(m_path, 1)), current.errorString());
        const QFileInfo info(m_path);
        for (int n = 1; n < 100; ++n) {
            const QString next = info.dir().filePath(
                QStringLiteral("%1.new%2%3").arg(info.suffix().isEmpty() ? info.fileName() : info.completeBaseName())
                    .arg(n)
                    .arg(info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix()));
            // exists() follows links and is false for a dangling one, so links are asked about
            // separately.
            if (QFileInfo::exists(next) || QFileInfo(next).isSymLink())
                continue;
            m_path = next;
            if (!open())
                break;
            emit notice(failed + tr("；接着写入 %1").arg(QDir::toNativeSeparators(next)));
            return true;
        }
        fail(failed);
        return false;
    }
    // No earlier file is kept, so the full one is removed and begun again.
    if (m_keep == 1)
        QFile::remove(m_path);
    if (!open()) {
        fail(m_error);
        return false;
    }
    return true;
}

void TrafficFile::fail(const QString &reason)
{
    // State is settled before the signal: a slot finds isWriting() false and the reason in
    // errorString(). Callers return at once, as their batch is gone.
    m_error = reason;
    m_pending.clear();
    m_pendingFrames = 0;
    m_file.close();
    emit stopped(reason);
}
