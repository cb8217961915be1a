#pragma once

#include "recordsdialogs.h"
#include "records/csvrecorder.h"
#include "records/trafficlog.h"
#include "records/trend.h"

#include <QObject>
#include <QPointer>

class MainWindow;
class QAction;
class QLabel;
class QMenu;
class TrafficLogWindow;
class TrendWindow;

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
    TrendWindow *trendWindow() const;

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
    QPointer<TrendWindow> m_trendWindow;
};
