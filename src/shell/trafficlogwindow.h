#pragma once

#include "recordsdialogs.h"

#include <QWidget>

class QAction;
class QPushButton;
class QTableView;
class TrafficLogModel;

// 通讯记录: the traffic log in a table, non-modal. It keeps to the newest row while the view is
// at the bottom; scrolled up, it stays where the operator is reading.
class TrafficLogWindow : public QWidget
{
    Q_OBJECT
public:
    TrafficLogWindow(TrafficLogModel &log, const RecordsDialogs &dialogs, QWidget *parent = nullptr);

    QTableView *table = nullptr;
    QPushButton *pauseButton = nullptr;
    QPushButton *clearButton = nullptr;
    QPushButton *exportButton = nullptr;
    QAction *copyAction = nullptr;

public slots:
    void copySelection();
    void exportLog();

private:
    TrafficLogModel &m_log;
    const RecordsDialogs &m_dialogs;
    bool m_atBottom = true;
};
