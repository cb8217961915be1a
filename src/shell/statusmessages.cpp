#include "statusmessages.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <QVBoxLayout>

void ElidedLabel::setMessage(const QString &text, const QString &detail)
{
    m_detail = detail;
    setText(text);
    updateToolTip();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::updateToolTip()
{
    if (!m_detail.isEmpty())
        setToolTip(text() + QLatin1Char('\n') + m_detail);
    else
        setToolTip(shownText() == text() ? QString() : text());
}

void MessageHistory::add(const QString &text, const QDateTime &at)
{
    if (text.isEmpty() || (!m_entries.isEmpty() && m_entries.constLast().text == text))
        return;
    if (m_entries.size() == Capacity) {
        beginRemoveRows({}, 0, 0);
        m_entries.removeFirst();
        endRemoveRows();
    }
    beginInsertRows({}, int(m_entries.size()), int(m_entries.size()));
    m_entries.append({ at, text });
    endInsertRows();
}

QVariant MessageHistory::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &entry = m_entries.at(index.row());
    if (role == Qt::DisplayRole)
        return index.column() == TimeColumn ? entry.at.toString(QStringLiteral("HH:mm:ss")) : entry.text;
    if (role == Qt::ToolTipRole && index.column() == TextColumn)
        return entry.text;
    if (role == Qt::ToolTipRole && index.column() == TimeColumn)
        return entry.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return {};
}

QVariant MessageHistory::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == TimeColumn ? tr("时间") : tr("消息");
}

MessageHistoryWindow::MessageHistoryWindow(MessageHistory &history, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("messageHistory"));
    setWindowTitle(tr("消息"));
    auto *table = new QTableView(this);
    table->setObjectName(QStringLiteral("messageTable"));
    table->setModel(&history);
    table->setWordWrap(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(MessageHistory::TimeColumn, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    // The newest in sight as it comes.
    connect(&history, &QAbstractItemModel::rowsInserted, table, [table] { table->scrollToBottom(); });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table);
    resize(640, 300);
}
