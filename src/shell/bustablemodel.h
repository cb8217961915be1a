#pragma once

#include "link/exchange.h"

#include <QAbstractTableModel>
#include <QDateTime>

#include <array>

// One row per station of the bus poll: the last values it answered, how its last request ended,
// and its tallies. Values a failure followed are kept but shown as old (grey, italic, a tooltip
// saying since when); a station asked only every few rounds says so.
class BusTableModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Address, Lux, Temperature, Humidity, Outcome, ResponseTime, Answered, Failed, LastAnswered, ColumnCount };

    struct Row
    {
        int station = 0;
        std::array<QString, 3> values; // the last answered reading, as the window shows it
        bool stale = false;            // a failure came after those values
        QString outcome;               // of the last request, in the status bar's words
        qint64 responseMs = -1;
        int answered = 0;
        int failed = 0;
        int failuresInARow = 0;
        qint64 nextRound = 0;          // backed off: the round it is asked next
        QDateTime lastAnsweredAt;
        QDateTime lastEndedAt;
    };

    using QAbstractTableModel::QAbstractTableModel;

    // Rows of stations still listed keep what they showed.
    void setStations(const QList<int> &stations);
    QList<int> stations() const;
    // One of the poll's requests ended; `failuresInARow` and `nextRound` (0: not backed off) as the
    // plan has them after it.
    void record(const lux::Exchange &exchange, int failuresInARow, qint64 nextRound);
    // Tallies and values forgotten, rows kept.
    void clearCounts();

    const Row &row(int index) const { return m_rows.at(index); }
    int rowOf(int station) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString outcomeCell(const Row &row) const;
    QString toolTip(const Row &row) const;

    QList<Row> m_rows;
};
