/*
 * Joins a BusPoller, which asks the stations, to a BusTableModel, which shows them. Both hold the
 * station list, and setStations() is where the window changes it: typed text, the add and remove
 * buttons and outside callers end up there. An ended exchange travels from the poller's signal to
 * the table, together with the plan's back-off figures. updateControls() derives the buttons from
 * the state of the poller, the table and the selection. BusPollTool makes the window on demand and
 * hands the same one out again.
 */
#include "buspollwindow.h"

#include "poll/buspoller.h"
#include "bustablemodel.h"
#include "link/busplan.h"
#include "link/numbers.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kDefaultIntervalMs = 1000;
constexpr int kLongestIntervalMs = 3600000;

} // namespace

BusPollWindow::BusPollWindow(lux::ModbusMaster &master, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("busPollWindow"));
    setWindowTitle(tr("总线轮询"));

    m_poller = new BusPoller(master, this);
    // Set here as well as in the spin box: the spin box gets its value before its signal is
    // connected, so that first value would not reach the poller.
    m_poller->setInterval(kDefaultIntervalMs);
    m_table = new BusTableModel(this);

    auto *stationsLabel = new QLabel(tr("站号:"), this);
    m_stationsEdit = new QLineEdit(this);
    m_stationsEdit->setObjectName(QStringLiteral("stationsEdit"));
    m_stationsEdit->setPlaceholderText(tr("如 1-5, 7"));
    m_stationsEdit->setToolTip(tr("站号 1-%1，逗号分隔，连续的用“-”，回车生效").arg(lux::kHighestStation));
    stationsLabel->setBuddy(m_stationsEdit);
    m_addSpin = new QSpinBox(this);
    m_addSpin->setObjectName(QStringLiteral("addSpin"));
    m_addSpin->setRange(1, lux::kHighestStation);
    m_addButton = new QPushButton(tr("加入"), this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_removeButton = new QPushButton(tr("删除"), this);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    m_removeButton->setToolTip(tr("从轮询中删除选中的站"));
    m_stationsNote = new QLabel(this);
    m_stationsNote->setObjectName(QStringLiteral("stationsNote"));
    QPalette warning = m_stationsNote->palette();
    warning.setColor(QPalette::WindowText, QColor(176, 0, 0));
    m_stationsNote->setPalette(warning);
    m_stationsNote->hide();

    auto *intervalLabel = new QLabel(tr("间隔:"), this);
    m_intervalSpin = new QSpinBox(this);
    m_intervalSpin->setObjectName(QStringLiteral("intervalSpin"));
    m_intervalSpin->setRange(0, kLongestIntervalMs);
    m_intervalSpin->setSingleStep(100);
    m_intervalSpin->setSuffix(tr(" ms"));
    m_intervalSpin->setValue(kDefaultIntervalMs);
    m_intervalSpin->setToolTip(tr("一轮开始到下一轮开始；一轮超时则结束后立即开始下一轮；0 为线路允许的最快速度"));
    intervalLabel->setBuddy(m_intervalSpin);
    m_startButton = new QPushButton(tr("开始"), this);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_stopButton = new QPushButton(tr("停止"), this);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_roundLabel = new QLabel(this);
    m_roundLabel->setObjectName(QStringLiteral("roundLabel"));
    for (QPushButton *button : { m_addButton, m_removeButton, m_startButton, m_stopButton })
        button->setAutoDefault(false);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("busTable"));
    m_view->setModel(m_table);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->setWordWrap(false);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call without a section, which sets the mode of every column and would undo
    // the stretch. It also needs the model in place, since a section has to exist before it can be
    // given a mode.
    m_view->horizontalHeader()->setSectionResizeMode(BusTableModel::Outcome, QHeaderView::Stretch);

    auto *stationsRow = new QHBoxLayout;
    stationsRow->addWidget(stationsLabel);
    stationsRow->addWidget(m_stationsEdit, 1);
    stationsRow->addWidget(m_addSpin);
    stationsRow->addWidget(m_addButton);
    stationsRow->addWidget(m_removeButton);
    auto *runRow = new QHBoxLayout;
    runRow->addWidget(intervalLabel);
    runRow->addWidget(m_intervalSpin);
    runRow->addWidget(m_startButton);
    runRow->addWidget(m_stopButton);
    runRow->addStretch();
    runRow->addWidget(m_roundLabel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(stationsRow);
    layout->addWidget(m_stationsNote);
    layout->addLayout(runRow);
    layout->addWidget(m_view, 1);
    resize(860, 320);

    connect(m_stationsEdit, &QLineEdit::editingFinished, this, &BusPollWindow::applyStationText);
    connect(m_addButton, &QPushButton::clicked, this, &BusPollWindow::addOne);
    connect(m_removeButton, &QPushButton::clicked, this, &BusPollWindow::removeSelected);
    connect(m_startButton, &QPushButton::clicked, this, &BusPollWindow::start);
    connect(m_stopButton, &QPushButton::clicked, this, &BusPollWindow::stop);
    connect(m_intervalSpin, &QSpinBox::valueChanged, m_poller, &BusPoller::setInterval);
    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &BusPollWindow::updateControls);
    connect(m_poller, &BusPoller::runningChanged, this, &BusPollWindow::updateControls);
    connect(m_poller, &BusPoller::roundStarted, m_roundLabel, [this](qint64 round) {
        m_roundLabel->setText(tr("第 %1 轮").arg(round));
    });
    // The plan is read while the signal is handled, so the row shows the failures in a row and the
    // next round as they stand then. Without back-off, or once the poll is stopped, the round
    // passed is 0 and the table promises no next request.
    connect(m_poller, &BusPoller::stationEnded, m_table, [this](const lux::Exchange &exchange) {
        const lux::BusPlan &plan = m_poller->plan();
        const bool backedOff = m_poller->isRunning() && plan.isBackedOff(exchange.station);
        m_table->record(exchange, plan.failuresInARow(exchange.station), backedOff ? plan.nextAskedRound(exchange.station) : 0);
    });
    updateControls();
}

// Children taken down after this one's own part (the station field losing focus as the window
// hides, the selection cleared with the model) must not reach it.
BusPollWindow::~BusPollWindow()
{
    m_stationsEdit->disconnect(this);
    m_view->selectionModel()->disconnect(this);
    m_poller->disconnect(this);
}

QList<int> BusPollWindow::stations() const
{
    return m_table->stations();
}

// An empty list stops the poll before the poller loses its stations. The field is rewritten from
// the list, so what it shows is what is polled; setText() does not emit editingFinished, so this
// does not call applyStationText() again.
void BusPollWindow::setStations(const QList<int> &stations)
{
    if (stations.isEmpty())
        stop();
    m_table->setStations(stations);
    m_poller->setStations(stations);
    m_stationsEdit->setText(lux::stationListText(stations));
    m_stationsNote->hide();
    // The table's model reset drops the selection without a selectionChanged signal, so the remove
    // button would stay enabled without this call.
    updateControls();
}

// Membership is tested against the growing list, so a repeat within the argument is dropped too.
// With 1 and 3 listed, adding 3, 5, 5 and 0 gives 1, 3, 5: 0 is out of range.
void BusPollWindow::addStations(const QList<int> &stations)
{
    QList<int> all = m_table->stations();
    for (const int station : stations) {
        if (!all.contains(station) && station >= 1 && station <= lux::kHighestStation)
            all << station;
    }
    setStations(all);
}

// Runs on Enter and when the field loses focus. Blank text is handled first because
// parseStationList() also answers an empty list for text it cannot read, and the two mean
// different things here: blank clears the poll, while unreadable text leaves the stations and the
// text as they are and shows the note.
void BusPollWindow::applyStationText()
{
    const QString text = m_stationsEdit->text();
    if (text.trimmed().isEmpty()) {
        setStations({});
        return;
    }
    const QList<int> stations = lux::parseStationList(text);
    if (stations.isEmpty()) {
        m_stationsNote->setText(tr("站号列表无效：“%1”。请写 1-%2 的站号，如 1-5, 7").arg(text).arg(lux::kHighestStation));
        m_stationsNote->show();
        return;
    }
    setStations(stations);
}

void BusPollWindow::addOne()
{
    addStations({ m_addSpin->value() });
}

// The station numbers are collected before setStations() resets the model, as the selected indexes
// are worthless after that.
void BusPollWindow::removeSelected()
{
    QList<int> remove;
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
        remove << m_table->row(index.row()).station;
    QList<int> kept = m_table->stations();
    kept.removeIf([&remove](int station) { return remove.contains(station); });
    setStations(kept);
}

// The guard keeps a second call from wiping the tallies of a running poll. Clearing happens at the
// start and not at the stop, so the results of a stopped poll stay readable.
void BusPollWindow::start()
{
    if (m_poller->isRunning() || m_table->stations().isEmpty())
        return;
    m_table->clearCounts();
    m_poller->start();
}

void BusPollWindow::stop()
{
    m_poller->stop();
}

void BusPollWindow::closeEvent(QCloseEvent *event)
{
    stop();
    QWidget::closeEvent(event);
}

// The round label is touched only when nothing runs: it asks for stations if there are none and is
// blank if no round has begun. After a stop it goes on showing the last round reached.
void BusPollWindow::updateControls()
{
    const bool running = m_poller->isRunning();
    m_startButton->setEnabled(!running && !m_table->stations().isEmpty());
    m_stopButton->setEnabled(running);
    m_removeButton->setEnabled(m_view->selectionModel()->hasSelection());
    if (!running && m_table->stations().isEmpty())
        m_roundLabel->setText(tr("先填站号"));
    else if (!running && m_poller->plan().round() == 0)
        m_roundLabel->clear();
}

BusPollTool::BusPollTool(lux::ModbusMaster &master, QWidget &windowParent)
    : QObject(&windowParent), m_master(master), m_windowParent(windowParent), m_action(new QAction(tr("总线轮询…"), this))
{
    m_action->setObjectName(QStringLiteral("busPollAction"));
    connect(m_action, &QAction::triggered, this, &BusPollTool::showWindow);
}

BusPollWindow *BusPollTool::showWindow()
{
    // The QPointer is null before the first call and also if the window has been deleted, so
    // either way a new one is made. Closing merely hides the window, and its stations are there
    // when it is shown again.
    if (!m_window)
        m_window = new BusPollWindow(m_master, &m_windowParent);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

// Showing comes first because it creates the window if need be. The stations are added to those
// listed; starting the poll is left to the user.
void BusPollTool::addStations(const QList<int> &stations)
{
    showWindow()->addStations(stations);
}
