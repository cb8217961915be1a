#pragma once

#include "link/exchange.h"
#include "trafficframe.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>

#include <deque>
#include <vector>

class QIODevice;
class QTimer;

// Every frame written or received, newest last, for a table view: time, direction, bytes as hex,
// request kind, and for received frames the outcome and the response time. An exchange that
// ended with nothing received still gets a received row (no bytes, "无应答"), so failures show.
//
// Frames are taken in as they come but reach the view in batches, at most every BatchMs: a view
// following the end repaints every row it shows for each batch. The log keeps the last Capacity
// frames; older ones drop out.
class TrafficLogModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TimeColumn, DirectionColumn, BytesColumn, KindColumn, OutcomeColumn, ResponseColumn, ColumnCount };
    static constexpr qsizetype DefaultCapacity = 100'000;
    static constexpr int BatchMs = 250;

    explicit TrafficLogModel(QObject *parent = nullptr, qsizetype capacity = DefaultCapacity);
    ~TrafficLogModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    qsizetype capacity() const { return m_capacity; }
    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }

    // While paused the table stands still for reading; frames keep being taken in (within the
    // same bound) and appear when it resumes.
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    void clear();

    // Texts at least as wide as any the column shows, for a view to size it without measuring up
    // to Capacity rows: every word it can hold, and for the numbers the longest so far with each
    // digit (the bytes at least those of a measurement's 11-byte reply).
    QStringList widestTexts(int column) const;

    // The given rows as shown, one line each, columns separated by tabs.
    QString copyText(QList<int> rows) const;
    // The rows of the table as CSV (UTF-8, header, RFC 4180): ISO 8601 times and English words.
    bool exportCsv(QIODevice &device) const;
    bool exportCsv(const QString &path, QString *error = nullptr) const;

public slots:
    void takeStarted(const lux::Exchange &exchange); // the request written
    void takeEnded(const lux::Exchange &exchange);   // what came back, or that nothing did
    // Moves the frames taken in so far into the table (unless paused).
    void flush();

private:
    using Frame = TrafficFrame;
    void take(Frame frame);
    QString text(const Frame &frame, int column) const;

    qsizetype m_capacity;
    std::deque<Frame> m_rows;
    std::deque<Frame> m_pending;
    QTimer *m_batch;
    bool m_paused = false;
    qsizetype m_longestFrame = 0;  // bytes, of the frames in the table since it was cleared
    qsizetype m_longestResponse = 0; // digits of the response times, likewise
};
