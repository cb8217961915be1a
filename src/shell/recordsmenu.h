#pragma once

#include "recordsdialogs.h"
#include "records/csvrecorder.h"
#include "records/trafficlog.h"
#include "records/trend.h"

#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QStringList>

class MainWindow;
class QAction;
class QLabel;
class QMenu;
class TrafficLogWindow;

// The trend window lives in a library of its own (libluxtrend), loaded when the operator first
// opens it: it draws with Qt Charts, which with the two Qt OpenGL libraries it brings along is
// about 1.3 MiB resident from every start, for a window many operators never open.
// Looked for in `directories` in turn; null and the reason in `error` when it cannot be loaded,
// is from another build, or makes no trend window.
QWidget *openTrendWindow(const QStringList &directories, const TrendSeries &series, QWidget *parent,
                         QString &error);
// Beside the program (a build tree, a portable copy), then where the package installs it.
QStringList trendLibraryDirectories(const QString &programDirectory);

// The 记录 menu and what it keeps: the traffic log, the CSV recording and the trend, all fed
// from the exchanges the window publishes, whether or not their windows are open. A label for
// the status bar says whether readings are being recorded and how many rows so far.
class RecordsMenu : public QObject
{
    Q_OBJECT
public:
    // Fills `menu`; the records' windows open over `window`.
    RecordsMenu(QWidget &window, QMenu &menu, RecordsDialogs dialogs = RecordsDialogs::modal());
    ~RecordsMenu() override;

    // The main window's 记录 menu (before 帮助), its recording label in the status bar, and the
    // feed from its frmMain.
    static RecordsMenu *install(MainWindow &window);

    void setDialogs(RecordsDialogs dialogs) { m_dialogs = std::move(dialogs); }

    QMenu *menu = nullptr;
    QAction *trafficLogAction = nullptr; // 通讯记录…
    QAction *startAction = nullptr;      // 开始记录…
    QAction *stopAction = nullptr;       // 停止记录
    QAction *trendAction = nullptr;      // 趋势图…
    QLabel *recordingLabel = nullptr;

    TrafficLogModel &trafficLog() { return m_log; }
    CsvRecorder &recorder() { return m_recorder; }
    const TrendSeries &trend() const { return m_trend; }
    TrafficLogWindow *trafficLogWindow() const;
    QWidget *trendWindow() const; // a TrendWindow, once opened

    // Where the trend window's library is looked for (trendLibraryDirectories() of the program's
    // directory unless told).
    void setTrendLibraryDirectories(QStringList directories) { m_trendDirectories = std::move(directories); }

public slots:
    void exchangeStarted(const lux::Exchange &exchange);
    void exchangeEnded(const lux::Exchange &exchange);
    // A loop (re)starts: the trend breaks there, so a pause is not drawn as readings.
    void loopStarted();

    void showTrafficLog();
    void startRecording();
    void stopRecording();
    void showTrend();

private:
    void showRecordingState(const QString &failure = {});

    QWidget &m_window;
    RecordsDialogs m_dialogs;
    TrafficLogModel m_log;
    CsvRecorder m_recorder;
    TrendSeries m_trend;
    QPointer<TrafficLogWindow> m_logWindow;
    QStringList m_trendDirectories;
    QPointer<QWidget> m_trendWindow;
    QMetaMethod m_seriesChanged;
};
