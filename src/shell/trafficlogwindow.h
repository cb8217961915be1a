#pragma once

#include "csvfilechoice.h"
#include "records/trafficlog.h"
#include "recordsdialogs.h"

#include <QWidget>

#include <array>

class QTableView;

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
    void sizeColumn(int column);

    TrafficLogModel &m_log;
    QTableView *m_table = nullptr;
    const RecordsDialogs &m_dialogs;
    const CsvFileChoice &m_files;
    bool m_atBottom = true;
    std::array<int, TrafficLogModel::ColumnCount> m_neededWidths{};
};
