#include "benchsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/resource.h>

std::unique_ptr<Simulator> requireSimulator(const QString &dir, int port, const QStringList &options)
{
    auto sim = startSimulator(dir, port, options);
    if (!sim) {
        std::fprintf(stderr, "the simulated sensor did not start as COM%d; nothing to measure\n", port);
        std::exit(1);
    }
    return sim;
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
