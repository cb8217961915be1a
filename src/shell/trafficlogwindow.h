#pragma once

#include "csvfilechoice.h"
#include "records/trafficfile.h"
#include "records/trafficlog.h"
#include "recordsdialogs.h"

#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class QTableView;

// 通讯记录: the traffic log in a table, non-modal. It keeps to the newest row while the view is
// at the bottom; scrolled up, it stays where the operator is reading. 同时写入文件… turns the
// traffic file on (the file and its rotation asked for, and kept in luxtool.ini) or off; it runs
// on whether or not this window is open.
class TrafficLogWindow : public QWidget
{
    Q_OBJECT
public:
    TrafficLogWindow(TrafficLogModel &log, TrafficFile &file, const RecordsDialogs &dialogs,
                     const CsvFileChoice &files, QWidget *parent = nullptr);

public slots:
    void copySelection();
    void exportLog();
    // Asks for the traffic file and starts it, or stops it when it runs.
    void toggleTrafficFile();

private:
    void sizeColumn(int column);
    void showTrafficFile(const QString &failure = {});

    TrafficLogModel &m_log;
    TrafficFile &m_file;
    QTableView *m_table = nullptr;
    QPushButton *m_fileButton = nullptr;
    QLabel *m_fileLabel = nullptr;
    const RecordsDialogs &m_dialogs;
    const CsvFileChoice &m_files;
    bool m_atBottom = true;
    std::array<int, TrafficLogModel::ColumnCount> m_neededWidths{};
};
