#pragma once

// What the benchmark and soak programs add to the tests' support library (the simulated sensor,
// the window on the real serial facility, the recording message seam): the process's own
// measures, and an event loop that sleeps until something happens.
#include "simulator.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// luxsim linked as COMn in dir; on failure the program ends with a message, as there is nothing
// to measure.
std::unique_ptr<Simulator> requireSimulator(const QString &dir, int port, const QStringList &options);

// Resident set size of this process now, in KiB.
long currentRssKiB();
// User + system CPU time of this process, in seconds.
double cpuSeconds();
// Runs the event loop until done() or the timeout; false on timeout.
bool spinUntil(const std::function<bool()> &done, int timeoutMs);

// The figures of a run: each shown on stderr as it is measured, all of them one table at the end.
struct BenchTable
{
    void add(const QString &what, const QString &value);
    // Markdown, on stdout, under the given column heading.
    void print(const char *heading) const;
    std::vector<std::pair<QString, QString>> rows;
};
// The p-th percentile (0-100) of the values, nearest rank; 0 for none.
double percentile(std::vector<double> values, double p);
QString ms(double milliseconds);
