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

TrafficLogWindow::TrafficLogWindow(TrafficLogModel &log, const RecordsDialogs &dialogs, const CsvFileChoice &files,
                                   QWidget *parent)
    : QWidget(parent, Qt::Window), m_log(log), m_dialogs(dialogs), m_files(files)
{
    setObjectName(QStringLiteral("TrafficLogWindow"));
    setWindowTitle(tr("通讯记录"));
    resize(860, 480);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("trafficTable"));
    m_table->setModel(&log);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Fixed row heights and column widths: with 100 000 rows, sizing to contents would measure
    // every one of them.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(true);
    const int digit = m_table->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    m_table->setColumnWidth(TrafficLogModel::TimeColumn, 14 * digit);
    m_table->setColumnWidth(TrafficLogModel::DirectionColumn, 6 * digit);
    m_table->setColumnWidth(TrafficLogModel::BytesColumn, 36 * digit);
    m_table->setColumnWidth(TrafficLogModel::KindColumn, 10 * digit);
    m_table->setColumnWidth(TrafficLogModel::OutcomeColumn, 22 * digit);

    auto *copyAction = new QAction(tr("复制"), this);
    copyAction->setObjectName(QStringLiteral("copyAction"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_table->addAction(copyAction);
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copyAction, &QAction::triggered, this, &TrafficLogWindow::copySelection);

    auto *pauseButton = new QPushButton(tr("暂停"), this);
    pauseButton->setObjectName(QStringLiteral("pauseButton"));
    pauseButton->setCheckable(true);
    auto *clearButton = new QPushButton(tr("清除"), this);
    clearButton->setObjectName(QStringLiteral("clearButton"));
    auto *exportButton = new QPushButton(tr("导出…"), this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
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
    layout->addWidget(m_table);

    QScrollBar *scroll = m_table->verticalScrollBar();
    connect(&log, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this, scroll] { m_atBottom = scroll->value() >= scroll->maximum(); });
    connect(&log, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_atBottom)
            m_table->scrollToBottom();
    });
}

void TrafficLogWindow::copySelection()
{
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_log.copyText(rows));
}

void TrafficLogWindow::exportLog()
{
    const QString path = m_files.choose([this](const QString &folder) { return m_dialogs.exportFile(this, folder); });
    if (path.isEmpty())
        return;
    QString error;
    if (!m_log.exportCsv(path, &error))
        m_dialogs.warn(this, tr("通讯记录"), tr("导出失败：%1").arg(error));
}
