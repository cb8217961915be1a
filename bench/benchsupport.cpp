#include "benchsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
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

void BenchTable::add(const QString &what, const QString &value)
{
    rows.emplace_back(what, value);
    std::fprintf(stderr, "  %s: %s\n", qPrintable(what), qPrintable(value));
}

void BenchTable::print(const char *heading) const
{
    std::printf("| %s | value |\n|---|---|\n", heading);
    for (const auto &[what, value] : rows)
        std::printf("| %s | %s |\n", qPrintable(what), qPrintable(value));
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p / 100.0 * double(values.size() - 1) + 0.5))];
}

QString ms(double milliseconds)
{
    return QString::number(milliseconds, 'f', 3) + QStringLiteral(" ms");
}
