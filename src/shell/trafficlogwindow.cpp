#include "trafficlogwindow.h"

#include "records/trafficlog.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

TrafficLogWindow::TrafficLogWindow(TrafficLogModel &log, const RecordsDialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window), m_log(log), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("TrafficLogWindow"));
    setWindowTitle(tr("通讯记录"));
    resize(860, 480);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("trafficTable"));
    table->setModel(&log);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // Fixed row heights and column widths: with 100 000 rows, sizing to contents would measure
    // every one of them.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    const int digit = table->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    table->setColumnWidth(TrafficLogModel::TimeColumn, 14 * digit);
    table->setColumnWidth(TrafficLogModel::DirectionColumn, 6 * digit);
    table->setColumnWidth(TrafficLogModel::BytesColumn, 36 * digit);
    table->setColumnWidth(TrafficLogModel::KindColumn, 10 * digit);
    table->setColumnWidth(TrafficLogModel::OutcomeColumn, 22 * digit);

    copyAction = new QAction(tr("复制"), this);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table->addAction(copyAction);
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copyAction, &QAction::triggered, this, &TrafficLogWindow::copySelection);

    pauseButton = new QPushButton(tr("暂停"), this);
    pauseButton->setCheckable(true);
    clearButton = new QPushButton(tr("清除"), this);
    exportButton = new QPushButton(tr("导出…"), this);
    connect(pauseButton, &QPushButton::toggled, &m_log, &TrafficLogModel::setPaused);
    connect(clearButton, &QPushButton::clicked, &m_log, &TrafficLogModel::clear);
    connect(exportButton, &QPushButton::clicked, this, &TrafficLogWindow::exportLog);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pauseButton);
    buttons->addWidget(clearButton);
    buttons->addStretch();
    buttons->addWidget(exportButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(table);

    QScrollBar *scroll = table->verticalScrollBar();
    connect(&log, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this, scroll] { m_atBottom = scroll->value() >= scroll->maximum(); });
    connect(&log, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_atBottom)
            table->scrollToBottom();
    });
}

void TrafficLogWindow::copySelection()
{
    QList<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_log.copyText(rows));
}

void TrafficLogWindow::exportLog()
{
    const QString path = m_dialogs.exportFile(this);
    if (path.isEmpty())
        return;
    QString error;
    if (!m_log.exportCsv(path, &error))
        m_dialogs.warn(this, tr("通讯记录"), tr("导出失败：%1").arg(error));
}
