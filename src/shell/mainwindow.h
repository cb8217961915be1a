#pragma once

#include "console/messageseam.h"
#include "outcometext.h"

#include <QMainWindow>

#include <memory>

class CommControl;
class CommTransport;
class QLabel;
class QMenu;
class QTimer;
class frmMain;
namespace lux {
class ModbusMaster;
}

// The frame around the tool's window: a menu bar above it and a status bar below it that tells
// how every exchange ended. frmMain's own client area is left exactly as it is; what the frame
// shows it learns from the exchanges the line's master publishes.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(CommControl &comm, const QString &settingsDir, MessageSeam *messages = nullptr,
               QWidget *parent = nullptr);

    frmMain &console() const { return *m_console; }
    // The one master on the window's port: the window, the tools and the records share it.
    lux::ModbusMaster &master() const { return *m_master; }
    QString settingsDirectory() const { return m_settingsDir; }

    // Menus later windows hang their entries on; created on first use, in the bar's order.
    QMenu *communicationMenu() const { return m_communicationMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }
    // A new top-level menu placed before 帮助, which stays last.
    QMenu *addMenuBeforeHelp(const QString &title);

    // Adds a permanent label to the status bar, after the outcome and the tally.
    void addStatusLabel(QLabel *label);

    // On a start without comm.set and without a COM1 link: where comm.set was looked for, and
    // the command that starts the simulated sensor, in the outcome's place until an exchange ends.
    void hintAtFirstStart(const QString &simulatorCommand);

public slots:
    // Kept in luxtool.ini and in force from the next request on.
    void setResponseTimeout(int milliseconds);
    void askResponseTimeout();
    void showAbout();

private:
    void showExchange(const lux::Exchange &exchange);
    void refreshStatus();

    QString m_settingsDir;
    std::unique_ptr<MessageSeam> m_ownMessages;
    MessageSeam *m_messages = nullptr; // shared with the window
    CommTransport *m_transport = nullptr;
    lux::ModbusMaster *m_master = nullptr;
    frmMain *m_console = nullptr;
    QMenu *m_communicationMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QLabel *m_lastOutcome = nullptr;
    QLabel *m_tallyLabel = nullptr;
    Tally m_tally;
    QString m_outcomeText;        // of the last exchange, shown at the next refresh
    QTimer *m_statusHold = nullptr; // running while a refresh of the status bar is recent
    bool m_statusStale = false;     // an exchange ended while the refresh was held
};
