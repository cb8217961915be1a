#include "trafficfile.h"

#include "trafficframe.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

TrafficFile::TrafficFile(QObject *parent) : QObject(parent), m_batch(new QTimer(this))
{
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
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    QString name = base + QLatin1Char('.') + QString::number(n);
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return info.dir().filePath(name);
}

bool TrafficFile::start(const QString &path, qint64 limitBytes, int keep)
{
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
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_error = m_file.errorString();
        return false;
    }
    const qint64 size = m_file.size();
    QByteArray lead;
    if (size == 0) {
        lead = trafficCsvHeader();
    } else {
        // A line cut short (a full disk at the last run) would swallow the first new one.
        QFile tail(m_path);
        if (tail.open(QIODevice::ReadOnly) && tail.seek(size - 1) && tail.read(1) != "\n")
            lead = "\r\n";
    }
    if (!lead.isEmpty() && !(writeWhole(lead) && m_file.flush())) {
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
    const qint64 headerSize = trafficCsvHeader().size();
    // A file holding no more than its header takes the batch whatever its size: no empty files.
    if (m_file.size() + m_pending.size() > m_limit && m_file.size() > headerSize && !rotate())
        return;
    if (!writeWhole(m_pending) || !m_file.flush()) {
        fail(m_file.errorString());
        return;
    }
    m_frames += m_pendingFrames;
    m_pending.clear();
    m_pendingFrames = 0;
    emit written(m_frames);
}

bool TrafficFile::rotate()
{
    m_file.close();
    QFile::remove(rotatedName(m_path, m_keep - 1));
    for (int n = m_keep - 2; n >= 1; --n)
        QFile::rename(rotatedName(m_path, n), rotatedName(m_path, n + 1));
    if (m_keep > 1 && !QFile::rename(m_path, rotatedName(m_path, 1))) {
        fail(tr("无法改名为 %1").arg(QDir::toNativeSeparators(rotatedName(m_path, 1))));
        return false;
    }
    if (m_keep == 1)
        QFile::remove(m_path);
    if (!open()) {
        fail(m_error);
        return false;
    }
    return true;
}

bool TrafficFile::writeWhole(const QByteArray &bytes)
{
    return m_file.write(bytes) == bytes.size();
}

void TrafficFile::fail(const QString &reason)
{
    m_error = reason;
    m_pending.clear();
    m_pendingFrames = 0;
    m_file.close();
    emit stopped(reason);
}
