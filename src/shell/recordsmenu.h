#pragma once

#include <QList>
#include <QObject>

class QAction;

// The entries of the 记录 menu. The main window places them and connects them to what they do.
class RecordsMenu : public QObject
{
    Q_OBJECT
public:
    explicit RecordsMenu(QObject *parent = nullptr);

    QAction *trafficLog() const { return m_trafficLog; }         // 通讯记录…
    QAction *startRecording() const { return m_startRecording; } // 开始记录…
    QAction *stopRecording() const { return m_stopRecording; }   // 停止记录
    QAction *trend() const { return m_trend; }                   // 趋势图…

    // In the menu's order, with the separators between the groups.
    QList<QAction *> entries() const;

    // Only the entry that applies can be chosen: 开始记录… while nothing is recorded.
    void showRecording(bool recording);

private:
    QAction *m_trafficLog;
    QAction *m_startRecording;
    QAction *m_stopRecording;
    QAction *m_trend;
    QList<QAction *> m_entries;
};
