#pragma once

#include "poll/sensorscanner.h"

#include <QAbstractTableModel>

// What a scan turned up, row by row as it arrives: the sensors found, and the ports and rates
// that could not be tried with the reason, so a busy port is never taken for an empty one.
class ScanResultsModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Port, Device, Rate, Address, Lux, Temperature, Humidity, Note, ColumnCount };

    struct Row
    {
        ReachablePort port;
        int rate = 0;    // 0: the whole port was skipped
        int address = 0; // 0: not a sensor but a skipped port or rate
        std::optional<std::array<QString, 3>> reading;
        QString note;
    };

    using QAbstractTableModel::QAbstractTableModel;

    void addHit(const ScanHit &hit);
    void addSkipped(const ReachablePort &port, int rate, const QString &reason);
    void clear();

    const Row &row(int index) const { return m_rows.at(index); }
    bool isSensor(int index) const { return index >= 0 && index < m_rows.size() && m_rows.at(index).address > 0; }
    int sensorCount() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void append(Row row);

    QList<Row> m_rows;
};
