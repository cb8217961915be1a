#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class BusPoller;
class BusTableModel;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace lux {
class ModbusMaster;
class BusPlan;
}

// 总线轮询: polls every station of the bus through the window's master, one row each. Non-modal;
// the main window and its loop go on beside it.
class BusPollWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BusPollWindow(lux::ModbusMaster &master, QWidget *parent = nullptr);
    ~BusPollWindow() override;

    BusPoller &poller() const { return *m_poller; }
    const BusTableModel &table() const { return *m_table; }
    QList<int> stations() const;

public slots:
    void setStations(const QList<int> &stations);
    // Appended after those listed; a station listed already stays where it is.
    void addStations(const QList<int> &stations);
    void start(); // 开始
    void stop();  // 停止

protected:
    // Closed, it stops asking: nothing polls the line unseen.
    void closeEvent(QCloseEvent *event) override;

private:
    void applyStationText();
    void addOne();
    void removeSelected();
    void updateControls();

    BusPoller *m_poller = nullptr;
    BusTableModel *m_table = nullptr;
    QLineEdit *m_stationsEdit = nullptr;
    QLabel *m_stationsNote = nullptr;
    QSpinBox *m_addSpin = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_removeButton = nullptr;
    QSpinBox *m_intervalSpin = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QLabel *m_roundLabel = nullptr;
    QTableView *m_view = nullptr;
};

// 总线轮询…: one window for the main window's master, made when first asked for and kept.
class BusPollTool : public QObject
{
    Q_OBJECT
public:
    BusPollTool(lux::ModbusMaster &master, QWidget &windowParent);

    QAction *action() const { return m_action; }
    // The window, if it was made.
    BusPollWindow *window() const { return m_window; }

public slots:
    BusPollWindow *showWindow();
    // 查找传感器's 全部加入总线轮询: the addresses found join the stations, and the window shows.
    void addStations(const QList<int> &stations);

private:
    lux::ModbusMaster &m_master;
    QWidget &m_windowParent;
    QAction *m_action;
    QPointer<BusPollWindow> m_window;
};
