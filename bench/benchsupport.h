#pragma once

// Shared by the benchmark and soak programs: the simulated sensor as a child process, the window
// on the real serial facility, and a message seam that counts instead of blocking.
#include "console/frmmain.h"
#include "console/messageseam.h"
#include "serial/serialcommcontrol.h"

#include <QProcess>
#include <QStringList>

#include <memory>

class CountingSeam final : public MessageSeam
{
public:
    void show(const QString &text, const QString &, Icon) override
    {
        ++count;
        last = text;
    }
    int count = 0;
    QString last;
};

// luxsim linked as COMn in dir; stopped (and its link removed) on destruction.
class SimulatedSensor
{
public:
    SimulatedSensor(const QString &dir, int port, const QStringList &options);
    ~SimulatedSensor();
    bool isRunning() const;
    QString linkPath() const { return m_link; }

private:
    QProcess m_process;
    QString m_link;
};

// A window on the real port COMn in dir, started as the program starts.
struct LiveConsole
{
    LiveConsole(const QString &dir, int port);
    SerialCommControl serial;
    CountingSeam seam;
    frmMain window;
};

// Resident set size of this process now, in KiB.
long currentRssKiB();
// User + system CPU time of this process, in seconds.
double cpuSeconds();
// Runs the event loop until done() or the timeout; false on timeout.
bool spinUntil(const std::function<bool()> &done, int timeoutMs);
