/*
 * Keeps a bounded list of traffic frames and shows it as a table. New frames go through take()
 * into m_pending; flush(), run by a one-shot timer, drops the oldest rows that no longer fit and
 * moves the waiting frames into m_rows, telling the views in between. Pausing only holds back that
 * move. text() makes the cells for both the view and the clipboard, while the CSV export goes by
 * the frames themselves and leaves out those still waiting.
 */
#include "trafficlog.h"

#include "exchangetext.h"
#include "link/hextext.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>

namespace {

// A measurement's reply: the bytes column is at least this wide, so common traffic never widens it.
constexpr qsizetype kMeasurementReplyBytes = 11;

// Counts by dividing by ten: 0 and 9 give 1, 10 gives 2, 1234 gives 4. The value must not be
// negative; flush() asks only for response times of 0 or more.
qsizetype digitCount(qint32 value)
{
    qsizetype digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

// The pattern with its zeros replaced by each of the digits in turn: the widest of these is as
// wide as any text of that shape.
QStringList withEachDigit(const QString &pattern, QLatin1StringView digits)
{
    // "00:00" gives "00:00", "11:11" and so on. In a proportional font the widest digit is not
    // known beforehand, so the view measures them all.
    QStringList texts;
    for (const QChar digit : digits)
        texts << QString(pattern).replace(QLatin1Char('0'), digit);
    return texts;
}

} // namespace

TrafficLogModel::TrafficLogModel(QObject *parent, qsizetype capacity)
    : QAbstractTableModel(parent), m_capacity(std::max<qsizetype>(1, capacity)), m_batch(new QTimer(this))
{
    m_batch->setSingleShot(true);
    m_batch->setInterval(BatchMs);
    connect(m_batch, &QTimer::timeout, this, &TrafficLogModel::flush);
}

TrafficLogModel::~TrafficLogModel() = default;

int TrafficLogModel::rowCount(const QModelIndex &parent) const
{
    // A table has no children: under a valid parent the model interface expects a count of 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TrafficLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrafficLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Frame &frame = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return text(frame, index.column());
    // A failed exchange: dark red on its own light ground, readable under any theme's colours.
    case Qt::ForegroundRole:
        if (frame.received && frame.outcome != lux::Outcome::Answered)
            return QBrush(QColor(176, 0, 0));
        return {};
    case Qt::BackgroundRole:
        if (frame.received && frame.outcome != lux::Outcome::Answered)
            return QBrush(QColor(255, 235, 235));
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == ResponseColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TrafficLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers are left to the base class, which numbers the rows from 1.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn:
        return tr("时间");
    case DirectionColumn:
        return tr("方向");
    case BytesColumn:
        return tr("数据");
    case KindColumn:
        return tr("请求");
    case OutcomeColumn:
        return tr("结果");
    case ResponseColumn:
        return tr("响应(ms)");
    default:
        return {};
    }
}

QString TrafficLogModel::text(const Frame &frame, int column) const
{
    switch (column) {
    case TimeColumn:
        return QDateTime::fromMSecsSinceEpoch(frame.atMs).toString(QStringLiteral("HH:mm:ss.zzz"));
    case DirectionColumn:
        return frame.echo ? tr("回显") : frame.received ? tr("接收") : tr("发送");
    case BytesColumn:
        return trafficBytesText(frame);
    case KindColumn:
        return requestKindText(frame.kind);
    case OutcomeColumn:
        return frame.received && !frame.echo ? outcomeText(frame.kind, frame.outcome, frame.exceptionCode) : QString();
    case ResponseColumn:
        return frame.received && !frame.echo && frame.responseMs >= 0 ? QString::number(frame.responseMs) : QString();
    default:
        return {};
    }
}

void TrafficLogModel::takeStarted(const lux::Exchange &exchange)
{
    if (auto frame = sentFrame(exchange))
        take(std::move(*frame));
}

void TrafficLogModel::takeEnded(const lux::Exchange &exchange)
{
    // The echo goes in first, so that it stands above the reply it came before.
    if (auto echo = echoFrame(exchange))
        take(std::move(*echo));
    if (auto frame = receivedFrame(exchange))
        take(std::move(*frame));
}

void TrafficLogModel::take(Frame frame)
{
    m_pending.push_back(std::move(frame));
    // Paused, the frames wait here; only the newest Capacity can ever be shown.
    if (qsizetype(m_pending.size()) > m_capacity)
        m_pending.pop_front();
    // While paused no timer is started; setPaused(false) starts it for what has gathered.
    if (!m_paused && !m_batch->isActive())
        m_batch->start();
}

void TrafficLogModel::flush()
{
    m_batch->stop();
    if (m_paused || m_pending.empty())
        return;
    const qsizetype incoming = qsizetype(m_pending.size());
    // With capacity 100, 90 rows and 30 frames coming in, the overflow is 20: the 20 oldest rows
    // go and 70 + 30 fill the table exactly. take() keeps m_pending within the capacity, so the
    // overflow never exceeds the rows there are, and a positive one means there are rows to
    // remove.
    const qsizetype overflow = qsizetype(m_rows.size()) + incoming - m_capacity;
    if (overflow > 0) {
        const qsizetype drop = std::min(overflow, qsizetype(m_rows.size()));
        // The last index is inclusive, hence the - 1. Views must be told before and after the
        // change, and the removal has to be complete before the insertion is announced, because it
        // shifts the row numbers.
        beginRemoveRows({}, 0, int(drop - 1));
        m_rows.erase(m_rows.begin(), m_rows.begin() + drop);
        endRemoveRows();
    }
    // Taken before the rows are announced, so that a view asking widestTexts() on their arrival
    // already gets the new widths. Both maxima only grow until clear(), even when the longest
    // frame has dropped out.
    for (const Frame &frame : m_pending) {
        m_longestFrame = std::max(m_longestFrame, frame.bytes.size());
        if (frame.received && frame.responseMs >= 0)
            m_longestResponse = std::max(m_longestResponse, digitCount(frame.responseMs));
    }
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(incoming) - 1);
    std::move(m_pending.begin(), m_pending.end(), std::back_inserter(m_rows));
    m_pending.clear();
    endInsertRows();
}

void TrafficLogModel::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    // A timer already running at the moment of pausing may still fire; flush() then returns early
    // and leaves the frames waiting.
    m_paused = paused;
    if (!m_paused && !m_pending.empty())
        m_batch->start();
}

void TrafficLogModel::clear()
{
    // The waiting frames go too, or they would turn up in the emptied table at the next batch. The
    // paused state stays as it is.
    m_batch->stop();
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    m_longestFrame = 0;
    m_longestResponse = 0;
    endResetModel();
}

QStringList TrafficLogModel::widestTexts(int column) const
{
    const QLatin1StringView decimal("0123456789");
    switch (column) {
    case TimeColumn:
        return withEachDigit(QStringLiteral("00:00:00.000"), decimal);
    case DirectionColumn:
        return { tr("接收"), tr("发送") };
    case BytesColumn:
        // The trace of that many zero bytes has the shape of a real one, and each hex digit is
        // then put in place of the zeros.
        return withEachDigit(lux::requestTrace(QByteArray(std::max(m_longestFrame, kMeasurementReplyBytes), 0)).trimmed(),
                             QLatin1StringView("0123456789ABCDEF"));
    case KindColumn:
        return everyRequestKindText();
    case OutcomeColumn:
        return everyOutcomeText();
    case ResponseColumn:
        // A longest time of three digits gives "000" to "999". Until a response time has been seen
        // there is nothing to measure and the list is empty.
        return m_longestResponse > 0 ? withEachDigit(QString(m_longestResponse, QLatin1Char('0')), decimal) : QStringList();
    default:
        return {};
    }
}

QString TrafficLogModel::copyText(QList<int> rows) const
{
    // A selection may come in any order and name a row once per cell: 5, 2, 5 is copied as rows 2
    // and 5. Rows that are not in the table are skipped below.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QString result;
    for (const int row : rows) {
        if (row < 0 || row >= rowCount())
            continue;
        const Frame &frame = m_rows[std::size_t(row)];
        for (int column = 0; column < ColumnCount; ++column) {
            if (column > 0)
                result += QLatin1Char('\t');
            result += text(frame, column);
        }
        result += QLatin1Char('\n');
    }
    return result;
}

bool TrafficLogModel::exportCsv(QIODevice &device) const
{
    QByteArray block = trafficCsvHeader();
    for (const Frame &frame : m_rows) {
        block += trafficCsvRow(frame);
        // Written in blocks of a little over 64 KiB, so that a full log is never held in memory as
        // one text. A short write counts as a failure.
        if (block.size() > 1 << 16) {
            if (device.write(block) != block.size())
                return false;
            block.clear();
        }
    }
    return device.write(block) == block.size();
}

bool TrafficLogModel::exportCsv(const QString &path, QString *error) const
{
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed export
    // leaves an earlier file of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // commit() alone reports success on a full disk; the flush sees the failed write.
    if (!exportCsv(file) || !file.flush() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
