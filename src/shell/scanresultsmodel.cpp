#include "scanresultsmodel.h"

#include "serial/portnames.h"

void ScanResultsModel::append(Row row)
{
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append(std::move(row));
    endInsertRows();
}

void ScanResultsModel::addHit(const ScanHit &hit)
{
    append({ hit.port, hit.rate, hit.address, hit.reading,
             hit.reading ? QString() : tr("地址已应答，测量值未读到") });
}

void ScanResultsModel::addSkipped(const ReachablePort &port, int rate, const QString &reason)
{
    append({ port, rate, 0, std::nullopt, tr("跳过：%1").arg(reason) });
}

void ScanResultsModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int ScanResultsModel::sensorCount() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const Row &row) { return row.address > 0; }));
}

int ScanResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ScanResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ScanResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == Device || index.column() == Note ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                                                  : QVariant(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    const Row &row = m_rows.at(index.row());
    switch (index.column()) {
    case Port:
        return portName(row.port.number);
    case Device:
        return row.port.device;
    case Rate:
        return row.rate > 0 ? QString::number(row.rate) : QString();
    case Address:
        return row.address > 0 ? QString::number(row.address) : QString();
    case Lux:
    case Temperature:
    case Humidity:
        return row.reading ? (*row.reading)[index.column() - Lux] : QString();
    case Note:
        return row.note;
    default:
        return {};
    }
}

QVariant ScanResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Port:
        return tr("串口");
    case Device:
        return tr("设备");
    case Rate:
        return tr("波特率");
    case Address:
        return tr("地址");
    case Lux:
        return tr("光照度(Lux)");
    case Temperature:
        return tr("温度(℃)");
    case Humidity:
        return tr("湿度(%RH)");
    case Note:
        return tr("说明");
    default:
        return {};
    }
}
