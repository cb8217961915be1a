#pragma once

#include "recordsdialogs.h"
#include "records/csvrecorder.h"
#include "records/trafficlog.h"
#include "records/trend.h"

#include <QObject>
#include <QPointer>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class TrafficLogWindow;
class TrendWindow;

// The 记录 menu and what it keeps: the traffic log, the CSV recording and the trend, all fed
// from the exchanges the window publishes, whether or not their windows are open. A permanent
// label in the status bar says whether readings are being recorded and how many rows so far.
class RecordsMenu : public QObject
{
    Q_OBJECT
public:
    // Adds the menu to the window's menu bar and the label to its status bar.
    explicit RecordsMenu(QMainWindow &window, RecordsDialogs dialogs = RecordsDialogs::modal());
    ~RecordsMenu() override;

    QMenu *menu = nullptr;
    QAction *trafficLogAction = nullptr; // 通讯记录…
    QAction *startAction = nullptr;      // 开始记录…
    QAction *stopAction = nullptr;       // 停止记录
    QAction *trendAction = nullptr;      // 趋势图…
    QLabel *recordingLabel = nullptr;

    TrafficLogModel &trafficLog() { return m_log; }
    CsvRecorder &recorder() { return m_recorder; }
    const TrendSeries &trend() const { return m_trend; }
    TrafficLogWindow *trafficLogWindow() const { return m_logWindow; }
    TrendWindow *trendWindow() const { return m_trendWindow; }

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

    QMainWindow &m_window;
    RecordsDialogs m_dialogs;
    TrafficLogModel m_log;
    CsvRecorder m_recorder;
    TrendSeries m_trend;
    QPointer<TrafficLogWindow> m_logWindow;
    QPointer<TrendWindow> m_trendWindow;
};
