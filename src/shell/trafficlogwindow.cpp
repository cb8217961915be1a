#include "trafficlogwindow.h"

#include "records/recordingfile.h"
#include "records/trafficlog.h"

#include "serial/toolsettings.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

TrafficLogWindow::TrafficLogWindow(TrafficLogModel &log, TrafficFile &file, const RecordsDialogs &dialogs,
                                   const CsvFileChoice &files, QWidget *parent)
    : QWidget(parent, Qt::Window), m_log(log), m_file(file), m_dialogs(dialogs), m_files(files)
{
    setObjectName(QStringLiteral("TrafficLogWindow"));
    setWindowTitle(tr("通讯记录"));

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("trafficTable"));
    m_table->setModel(&log);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Fixed row heights, and column widths taken from the texts a column can show rather than
    // from its rows: with 100 000 rows, sizing to contents would measure every one of them.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (int column = 0; column < TrafficLogModel::ColumnCount; ++column)
        sizeColumn(column);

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
    m_fileButton = new QPushButton(tr("同时写入文件…"), this);
    m_fileButton->setObjectName(QStringLiteral("trafficFileButton"));
    m_fileButton->setCheckable(true);
    m_fileButton->setToolTip(tr("每一帧同时追加到文件中，文件达到设定大小时换新文件"));
    // The button shows the file's state; a click asks for a change rather than making one.
    connect(m_fileButton, &QPushButton::clicked, this, [this] {
        m_fileButton->setChecked(m_file.isWriting());
        toggleTrafficFile();
    });
    m_fileLabel = new QLabel(this);
    m_fileLabel->setObjectName(QStringLiteral("trafficFileLabel"));
    m_fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(&m_file, &TrafficFile::started, this, [this] { showTrafficFile(); });
    connect(&m_file, &TrafficFile::written, this, [this] { showTrafficFile(); });
    connect(&m_file, &TrafficFile::stopped, this, &TrafficLogWindow::showTrafficFile);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pauseButton);
    buttons->addWidget(clearButton);
    buttons->addStretch();
    buttons->addWidget(m_fileLabel);
    buttons->addWidget(m_fileButton);
    buttons->addWidget(exportButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_table);
    // Wide enough for every column: no text is cut, no scrolling sideways for the common frames.
    int tableWidth = 2 * m_table->frameWidth() + m_table->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < TrafficLogModel::ColumnCount; ++column)
        tableWidth += m_table->columnWidth(column);
    const QMargins margins = layout->contentsMargins();
    resize(tableWidth + margins.left() + margins.right(), 480);

    QScrollBar *scroll = m_table->verticalScrollBar();
    showTrafficFile();

    connect(&log, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this, scroll] { m_atBottom = scroll->value() >= scroll->maximum(); });
    connect(&log, &QAbstractItemModel::rowsInserted, this, [this] {
        // Only these two can need more room as rows come: a longer frame, a slower answer.
        sizeColumn(TrafficLogModel::BytesColumn);
        sizeColumn(TrafficLogModel::ResponseColumn);
        if (m_atBottom)
            m_table->scrollToBottom();
    });
}

void TrafficLogWindow::sizeColumn(int column)
{
    // As the item delegate lays a cell out: a focus-frame margin and a pixel on each side of the
    // text, and the grid line.
    const int padding = 2 * (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1)
                        + (m_table->showGrid() ? 1 : 0);
    const QFontMetrics metrics = m_table->fontMetrics();
    int needed = m_table->horizontalHeader()->sectionSizeHint(column);
    for (const QString &text : m_log.widestTexts(column))
        needed = std::max(needed, metrics.horizontalAdvance(text) + padding);
    // Widened only when it needs more room than before: otherwise a width the operator chose stays.
    int &before = m_neededWidths[std::size_t(column)];
    if (needed <= before)
        return;
    before = needed;
    if (m_table->columnWidth(column) < needed)
        m_table->setColumnWidth(column, needed);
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

void TrafficLogWindow::toggleTrafficFile()
{
    if (m_file.isWriting()) {
        m_file.stop();
        return;
    }
    const QString settingsDir = m_files.settingsDir();
    TrafficFileSettings proposed = readTrafficFileSettings(settingsDir);
    if (proposed.path.isEmpty())
        proposed.path = QDir(m_files.startFolder()).filePath(QStringLiteral("traffic.csv"));
    const auto chosen = m_dialogs.trafficFile(this, proposed);
    if (!chosen)
        return;
    if (const QString problem = RecordingFile::chosenNameProblem(chosen->path); !problem.isEmpty()) {
        m_dialogs.warn(this, tr("通讯记录"), tr("无法写入 %1：%2").arg(QDir::toNativeSeparators(chosen->path), problem));
        return;
    }
    writeTrafficFileSettings(settingsDir, *chosen);
    if (!m_file.start(chosen->path, qint64(chosen->limitMiB) * 1024 * 1024, chosen->keep))
        m_dialogs.warn(this, tr("通讯记录"), tr("无法写入 %1：%2").arg(QDir::toNativeSeparators(chosen->path), m_file.errorString()));
}

void TrafficLogWindow::showTrafficFile(const QString &failure)
{
    m_fileButton->setChecked(m_file.isWriting());
    const QString name = QFileInfo(m_file.fileName()).fileName();
    if (m_file.isWriting())
        m_fileLabel->setText(tr("写入 %1：%2 帧").arg(name).arg(m_file.frameCount()));
    else if (!failure.isEmpty())
        m_fileLabel->setText(tr("写入 %1 已停止：%2").arg(name, failure));
    else
        m_fileLabel->clear();
    m_fileLabel->setToolTip(QDir::toNativeSeparators(m_file.fileName()));
}
