#pragma once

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
    TrafficLogWindow(TrafficLogModel &log, const RecordsDialogs &dialogs, QWidget *parent = nullptr);

public slots:
    void copySelection();
    void exportLog();

private:
    TrafficLogModel &m_log;
    QTableView *m_table = nullptr;
    const RecordsDialogs &m_dialogs;
    bool m_atBottom = true;
};
