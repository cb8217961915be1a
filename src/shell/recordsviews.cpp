#include "recordsviews.h"

#include "records/recordingfile.h"
#include "records/recordsfeed.h"
#include "trafficlogwindow.h"
#include "trendwindow.h"

#include <QDir>
#include <QFileInfo>

RecordsViews::RecordsViews(RecordsFeed &feed, RecordsDialogs dialogs, CsvFileChoice files, QWidget &window)
    : QObject(&window), m_feed(feed), m_dialogs(std::move(dialogs)), m_files(std::move(files)), m_window(window)
{
    CsvRecorder &recorder = m_feed.recorder();
    connect(&recorder, &CsvRecorder::started, this, [this] { reportRecording(); });
    connect(&recorder, &CsvRecorder::rowWritten, this, [this] { reportRecording(); });
    connect(&recorder, &CsvRecorder::stopped, this, &RecordsViews::reportRecording);
}

// The windows show what the feed keeps; they go first.
RecordsViews::~RecordsViews()
{
    delete m_logWindow;
    delete m_trendWindow;
}

void RecordsViews::showTrafficLog()
{
    if (!m_logWindow)
        m_logWindow = new TrafficLogWindow(m_feed.trafficLog(), m_feed.trafficFile(), m_dialogs, m_files, &m_window);
    m_logWindow->show();
    m_logWindow->raise();
    m_logWindow->activateWindow();
}

void RecordsViews::showTrend()
{
    if (!m_trendWindow) {
        m_trendWindow = new TrendWindow(m_feed.trend(), m_dialogs, m_files, &m_window);
        connect(&m_feed, &RecordsFeed::trendChanged, m_trendWindow, &TrendWindow::seriesChanged);
    }
    m_trendWindow->seriesChanged();
    m_trendWindow->show();
    m_trendWindow->raise();
    m_trendWindow->activateWindow();
}

void RecordsViews::startRecording()
{
    const QString path
        = m_files.choose([this](const QString &folder) { return m_dialogs.recordingFile(&m_window, folder); });
    if (path.isEmpty())
        return;
    if (const QString problem = RecordingFile::chosenNameProblem(path); !problem.isEmpty()) {
        emit recordingStatus(tr("无法记录 %1：%2").arg(QDir::toNativeSeparators(path), problem), path);
        return;
    }
    CsvRecorder::Mode mode = CsvRecorder::Mode::Replace;
    if (QFileInfo(path).exists() && QFileInfo(path).size() > 0) {
        const auto chosen = m_dialogs.appendOrReplace(&m_window, path);
        if (!chosen)
            return;
        mode = *chosen;
    }
    CsvRecorder &recorder = m_feed.recorder();
    if (!recorder.start(path, mode))
        emit recordingStatus(tr("无法记录：%1").arg(recorder.errorString()), path);
}

void RecordsViews::stopRecording()
{
    m_feed.recorder().stop();
}

void RecordsViews::reportRecording(const QString &failure)
{
    const CsvRecorder &recorder = m_feed.recorder();
    const QString file = recorder.fileName();
    if (recorder.isRecording())
        emit recordingStatus(tr("记录中：%1 行").arg(recorder.rowCount()), file);
    else if (!failure.isEmpty())
        emit recordingStatus(tr("记录已停止：%1（%2 行已保存）").arg(failure).arg(recorder.rowCount()), file);
    else
        emit recordingStatus(file.isEmpty() ? QString() : tr("记录已结束：%1 行").arg(recorder.rowCount()), file);
}
