#pragma once

#include "csvfilechoice.h"
#include "recordsdialogs.h"

#include <QWidget>

class QTableView;
class TrafficLogModel;

// 通讯记录: the traffic log in a table, non-modal. It keeps to the newest row while the view is
// at the bottom; scrolled up, it stays where the operator is reading.
class TrafficLogWindow : public QWidget
{
    Q_OBJECT
public:
    TrafficLogWindow(TrafficLogModel &log, const RecordsDialogs &dialogs, const CsvFileChoice &files,
                     QWidget *parent = nullptr);

public slots:
    void copySelection();
    void exportLog();

private:
    TrafficLogModel &m_log;
    QTableView *m_table = nullptr;
    const RecordsDialogs &m_dialogs;
    const CsvFileChoice &m_files;
    bool m_atBottom = true;
};
