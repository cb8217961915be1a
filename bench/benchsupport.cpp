#include "benchsupport.h"

#include "serial/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <fstream>
#include <string>

#include <sys/resource.h>

SimulatedSensor::SimulatedSensor(const QString &dir, int port, const QStringList &options)
    : m_link(QDir(dir).filePath(QStringLiteral("COM%1").arg(port)))
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/luxsim"),
                    QStringList{ QStringLiteral("--dir"), dir, QStringLiteral("--port"), QString::number(port) } + options);
    m_process.waitForStarted();
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(m_link) && clock.elapsed() < 5000)
        QThread::msleep(5);
}

SimulatedSensor::~SimulatedSensor()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
}

bool SimulatedSensor::isRunning() const
{
    return m_process.state() == QProcess::Running && QFile::exists(m_link);
}

LiveConsole::LiveConsole(const QString &dir, int port) : serial(dir), window(serial, dir, &seam)
{
    writePortSettings(dir, PortSettings{ qint16(port), 9600 });
    window.load();
}

long currentRssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Sleeps in the event loop until something happens; the timer only ends the wait at the
    // timeout. (processEvents with a time limit ignores WaitForMoreEvents and would spin.)
    QTimer wake;
    wake.start(timeoutMs);
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
