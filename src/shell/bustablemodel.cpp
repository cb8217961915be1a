/*
 * Holds one row of results per station and turns it into cells, colours and tooltips for a table
 * view. Rows are found by station number and not by position, so the list can be reordered while
 * results come in. record() writes an ended request into its row, and data() derives what is shown
 * from the row at each call. The stale flag drives the look of old values, and a next round above
 * 0 marks a station as backed off.
 */
#include "bustablemodel.h"

#include "link/busplan.h"
#include "records/exchangetext.h"
#include "records/reading.h"

#include <QBrush>
#include <QFont>
#include <QPalette>

namespace {

QString clockText(const QDateTime &at)
{
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("HH:mm:ss")) : QString();
}

} // namespace

// The new rows are built from the old ones in the order of the argument, then swapped in within
// the reset. From 1, 2, 3 to 3, 1, 4, the rows of 3 and 1 move with their results, 2 is forgotten
// and 4 starts blank.
void BusTableModel::setStations(const QList<int> &stations)
{
    QList<Row> rows;
    rows.reserve(stations.size());
    for (const int station : stations) {
        const int existing = rowOf(station);
        if (existing >= 0) {
            rows << m_rows.at(existing);
        } else {
            Row fresh;
            fresh.station = station;
            rows << fresh;
        }
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QList<int> BusTableModel::stations() const
{
    QList<int> stations;
    for (const Row &row : m_rows)
        stations << row.station;
    return stations;
}

int BusTableModel::rowOf(int station) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).station == station)
            return int(i);
    }
    return -1;
}

void BusTableModel::record(const lux::Exchange &exchange, int failuresInARow, qint64 nextRound)
{
    const int index = rowOf(exchange.station);
    // A request can end after its station was taken off the list; its result is dropped.
    if (index < 0)
        return;
    Row &row = m_rows[index];
    row.outcome = outcomeText(exchange.kind, exchange.outcome, exchange.exceptionCode);
    // -1 stands for no response time and is shown as an empty cell.
    row.responseMs = exchange.outcome == lux::Outcome::Answered ? exchange.responseMs : -1;
    row.lastEndedAt = exchange.endedAt;
    row.failuresInARow = failuresInARow;
    row.nextRound = nextRound;
    if (exchange.outcome == lux::Outcome::Answered) {
        ++row.answered;
        // Values are replaced only if the answer yields a reading; otherwise those of an earlier
        // answer stay.
        if (const std::optional<Reading> reading = readingOf(exchange))
            row.values = reading->values;
        row.stale = false;
        row.lastAnsweredAt = exchange.endedAt;
    } else {
        ++row.failed;
        row.stale = true;
    }
    // No roles are named, so the view refreshes colour, font and tooltip as well as text, across
    // the whole row.
    emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
}

// Signals changed data and not a reset, so the rows keep their selection. The station number is
// carried over the blank row, as rowOf() needs it to find the row again.
void BusTableModel::clearCounts()
{
    for (Row &row : m_rows) {
        const int station = row.station;
        row = Row{};
        row.station = station;
    }
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

int BusTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BusTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString BusTableModel::outcomeCell(const Row &row) const
{
    if (row.nextRound > 0)
        return tr("%1（连续 %2 轮失败，每 %3 轮问一次）").arg(row.outcome).arg(row.failuresInARow).arg(lux::kDeadRoundStride);
    return row.outcome;
}

// A fresh or lately answered station has no lines and gives an empty string, which data() turns
// into an invalid value so that no tooltip appears. A failed one tells when its old values were
// read, or that there were none yet.
QString BusTableModel::toolTip(const Row &row) const
{
    QStringList lines;
    if (row.stale && row.lastAnsweredAt.isValid())
        lines << tr("旧值：%1 读到，之后%2").arg(clockText(row.lastAnsweredAt), row.outcome);
    else if (row.stale)
        lines << tr("尚无读数：%1").arg(row.outcome);
    if (row.nextRound > 0)
        lines << tr("连续 %1 轮失败：每 %2 轮问一次，下次在第 %3 轮").arg(row.failuresInARow).arg(lux::kDeadRoundStride).arg(row.nextRound);
    return lines.join(QLatin1Char('\n'));
}

QVariant BusTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    // Lux, Temperature and Humidity must stay next to each other in the enum, in the order of
    // Row::values: Humidity is column 3 and Lux column 1, so it reads values[2].
    const bool valueColumn = index.column() >= Lux && index.column() <= Humidity;
    switch (role) {
    case Qt::TextAlignmentRole:
        return index.column() == Outcome ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
    case Qt::ForegroundRole:
        if (row.stale && (valueColumn || index.column() == LastAnswered))
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        if (row.stale && index.column() == Outcome)
            return QBrush(QColor(176, 0, 0));
        return {};
    case Qt::FontRole:
        if (row.stale && valueColumn) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    case Qt::ToolTipRole: {
        const QString tip = toolTip(row);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    // The roles above return on their own; just the display text goes on to the switch over
    // columns.
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    switch (index.column()) {
    case Address:
        return row.station;
    case Lux:
    case Temperature:
    case Humidity:
        return row.values[std::size_t(index.column() - Lux)];
    case Outcome:
        return outcomeCell(row);
    case ResponseTime:
        return row.responseMs >= 0 ? tr("%1 ms").arg(row.responseMs) : QString();
    case Answered:
        return row.answered;
    case Failed:
        return row.failed;
    case LastAnswered:
        return clockText(row.lastAnsweredAt);
    default:
        return {};
    }
}

QVariant BusTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Address:
        return tr("地址");
    case Lux:
        return tr("光照度(Lux)");
    case Temperature:
        return tr("温度(℃)");
    case Humidity:
        return tr("湿度(%RH)");
    case Outcome:
        return tr("结果");
    case ResponseTime:
        return tr("应答时间");
    case Answered:
        return tr("应答");
    case Failed:
        return tr("失败");
    case LastAnswered:
        return tr("最后应答");
    default:
        return {};
    }
}
