#pragma once

#include "csvfilechoice.h"
#include "recordsdialogs.h"

#include <QObject>
#include <QPointer>

class RecordsFeed;
class TrafficLogWindow;
class TrendWindow;

// The records as the operator sees them: the traffic log and trend windows over the feed, each
// made once and kept, the questions that start a recording, and the status bar's line about it.
class RecordsViews : public QObject
{
    Q_OBJECT
public:
    // The windows open over `window`, the questions are asked through `dialogs`, the files are
    // chosen where `files` says.
    RecordsViews(RecordsFeed &feed, RecordsDialogs dialogs, CsvFileChoice files, QWidget &window);
    ~RecordsViews() override;

public slots:
    void showTrafficLog();
    void showTrend();
    // Asks for the file (and, for one that holds rows, whether to append) and starts recording.
    void startRecording();
    void stopRecording();

signals:
    // Whether readings are being recorded and how many rows so far, or why not; and the file.
    void recordingStatus(const QString &text, const QString &file);

private:
    void reportRecording(const QString &failure = {});

    RecordsFeed &m_feed;
    RecordsDialogs m_dialogs;
    CsvFileChoice m_files;
    QWidget &m_window;
    QPointer<TrafficLogWindow> m_logWindow;
    QPointer<TrendWindow> m_trendWindow;
};
