#include "recordsmenu.h"

#include "mainwindow.h"
#include "trafficlogwindow.h"
#include "trendfactory.h"

#include "console/frmmain.h"
#include "master/modbusmaster.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QMenu>

#include <limits>
#include <memory>

RecordsMenu::RecordsMenu(QWidget &window, QMenu &recordsMenu, RecordsDialogs dialogs)
    : QObject(&window), m_window(window), m_dialogs(std::move(dialogs)),
      m_trendDirectories(trendLibraryDirectories(QCoreApplication::applicationDirPath()))
{
    menu = &recordsMenu;
    trafficLogAction = menu->addAction(tr("通讯记录…"), this, &RecordsMenu::showTrafficLog);
    menu->addSeparator();
    startAction = menu->addAction(tr("开始记录…"), this, &RecordsMenu::startRecording);
    stopAction = menu->addAction(tr("停止记录"), this, &RecordsMenu::stopRecording);
    menu->addSeparator();
    trendAction = menu->addAction(tr("趋势图…"), this, &RecordsMenu::showTrend);

    recordingLabel = new QLabel(&window);
    recordingLabel->setObjectName(QStringLiteral("recordingLabel"));

    connect(&m_recorder, &CsvRecorder::rowWritten, this, [this] { showRecordingState(); });
    connect(&m_recorder, &CsvRecorder::started, this, [this] { showRecordingState(); });
    connect(&m_recorder, &CsvRecorder::stopped, this, [this](const QString &failure) { showRecordingState(failure); });
    showRecordingState();
}

// The windows show what this keeps; they go first.
RecordsMenu::~RecordsMenu()
{
    delete m_logWindow;
    delete m_trendWindow;
}

RecordsMenu *RecordsMenu::install(MainWindow &window)
{
    QMenu *menu = window.addMenuBeforeHelp(tr("记录(&R)"));
    menu->setObjectName(QStringLiteral("recordsMenu"));
    auto *records = new RecordsMenu(window, *menu);
    records->setObjectName(QStringLiteral("records"));
    window.addStatusLabel(records->recordingLabel);
    const frmMain &console = window.console();
    connect(&window.master(), &lux::ModbusMaster::exchangeStarted, records, &RecordsMenu::exchangeStarted);
    connect(&window.master(), &lux::ModbusMaster::exchangeEnded, records, &RecordsMenu::exchangeEnded);
    connect(&console, &frmMain::loopStarted, records, &RecordsMenu::loopStarted);
    return records;
}

TrafficLogWindow *RecordsMenu::trafficLogWindow() const
{
    return m_logWindow;
}

QWidget *RecordsMenu::trendWindow() const
{
    return m_trendWindow;
}

QStringList trendLibraryDirectories(const QString &programDirectory)
{
    return { programDirectory, QDir::cleanPath(programDirectory + QStringLiteral("/" LUX_TREND_LIBRARY_DIR)) };
}

QWidget *openTrendWindow(const QStringList &directories, const TrendSeries &series, QWidget *parent,
                         QString &error)
{
    error.clear();
    for (const QString &directory : directories) {
        const QString path = directory + QStringLiteral("/libluxtrend.so");
        if (!QFileInfo::exists(path)) {
            if (error.isEmpty())
                error = QCoreApplication::translate("RecordsMenu", "找不到 %1").arg(QStringLiteral("libluxtrend.so"));
            continue;
        }
        // Every symbol bound at loading: one missing would otherwise end the program at its first
        // call, recording and all. Never unloaded: the window made from it may be open until the
        // program ends.
        QLibrary library(path);
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
        const auto interfaceKey = reinterpret_cast<TrendInterface>(library.resolve(kTrendInterface));
        const auto create = reinterpret_cast<CreateTrendWindow>(library.resolve(kCreateTrendWindow));
        if (!interfaceKey || !create) {
            error = library.errorString();
            continue;
        }
        std::unique_ptr<QWidget> window;
        if (interfaceKey() == kTrendInterfaceKey)
            window.reset(create(series, parent));
        if (!window || window->metaObject()->indexOfSlot(kSeriesChanged) < 0) {
            error = QCoreApplication::translate("RecordsMenu", "%1 属于另一版本的程序").arg(path);
            continue;
        }
        return window.release();
    }
    return nullptr;
}

void RecordsMenu::exchangeStarted(const lux::Exchange &exchange)
{
    m_log.takeStarted(exchange);
}

void RecordsMenu::exchangeEnded(const lux::Exchange &exchange)
{
    m_log.takeEnded(exchange);
    m_recorder.record(exchange);
    if (m_trend.append(exchange) && m_trendWindow)
        m_seriesChanged.invoke(m_trendWindow.data());
}

void RecordsMenu::loopStarted()
{
    if (m_trend.empty())
        return;
    constexpr float gap = std::numeric_limits<float>::quiet_NaN();
    m_trend.append(QDateTime::currentMSecsSinceEpoch(), { gap, gap, gap });
}

void RecordsMenu::showTrafficLog()
{
    if (!m_logWindow)
        m_logWindow = new TrafficLogWindow(m_log, m_dialogs, &m_window);
    m_logWindow->show();
    m_logWindow->raise();
    m_logWindow->activateWindow();
}

void RecordsMenu::showTrend()
{
    if (!m_trendWindow) {
        QString error;
        m_trendWindow = openTrendWindow(m_trendDirectories, m_trend, &m_window, error);
        if (!m_trendWindow) {
            m_dialogs.warn(&m_window, tr("趋势图"), tr("趋势图无法打开：%1").arg(error));
            return;
        }
        const QMetaObject &type = *m_trendWindow->metaObject();
        m_seriesChanged = type.method(type.indexOfSlot(kSeriesChanged));
    }
    m_seriesChanged.invoke(m_trendWindow.data());
    m_trendWindow->show();
    m_trendWindow->raise();
    m_trendWindow->activateWindow();
}

void RecordsMenu::startRecording()
{
    const QString path = m_dialogs.recordingFile(&m_window);
    if (path.isEmpty())
        return;
    CsvRecorder::Mode mode = CsvRecorder::Mode::Replace;
    if (QFileInfo(path).exists() && QFileInfo(path).size() > 0) {
        const auto chosen = m_dialogs.appendOrReplace(&m_window, path);
        if (!chosen)
            return;
        mode = *chosen;
    }
    if (!m_recorder.start(path, mode)) {
        recordingLabel->setText(tr("无法记录：%1").arg(m_recorder.errorString()));
        recordingLabel->setToolTip(path);
    }
}

void RecordsMenu::stopRecording()
{
    m_recorder.stop();
}

void RecordsMenu::showRecordingState(const QString &failure)
{
    const bool on = m_recorder.isRecording();
    startAction->setEnabled(!on);
    stopAction->setEnabled(on);
    const QString file = QFileInfo(m_recorder.fileName()).fileName();
    if (on) {
        recordingLabel->setText(tr("记录中：%1 行").arg(m_recorder.rowCount()));
        recordingLabel->setToolTip(m_recorder.fileName());
    } else if (!failure.isEmpty()) {
        recordingLabel->setText(tr("记录已停止：%1（%2 行已保存）").arg(failure).arg(m_recorder.rowCount()));
        recordingLabel->setToolTip(m_recorder.fileName());
    } else {
        recordingLabel->setText(file.isEmpty() ? QString() : tr("记录已结束：%1 行").arg(m_recorder.rowCount()));
    }
}
