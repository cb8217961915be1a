#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

// luxsim as a child process, linked as COMn in a directory; asked to stop (and so to remove its
// link) when this goes away.
struct Simulator : QProcess
{
    ~Simulator() override
    {
        if (state() != NotRunning) {
            terminate();
            waitForFinished(3000);
        }
    }

    // Running, and its link still leads to its terminal.
    bool isRunning() const { return state() == Running && QFile::exists(link); }

    // The adapter pulled out: its link goes first, so no path leads to the terminal once freed
    // (another process may take its number), then luxsim dies without cleaning up.
    bool pull()
    {
        QFile::remove(link);
        kill();
        return waitForFinished(30000);
    }

    // Everything it wrote to standard error so far (its --log lines).
    const QString &log()
    {
        m_log += QString::fromLocal8Bit(readAllStandardError());
        return m_log;
    }

    QString link; // dir/COMn

private:
    QString m_log;
};

// Starts luxsim linked as COMn in dir and waits until the link leads to its terminal. Null when
// the simulator does not start, ends, or links nothing in time, with the reason (and luxsim's own
// words) in the test's output. Callers check with QVERIFY.
inline std::unique_ptr<Simulator> startSimulator(const QString &dir, int port, const QStringList &options)
{
    // Bounds for a loaded machine running sanitizer builds side by side; a healthy start takes
    // a few milliseconds.
    constexpr int startMs = 30000;
    auto sim = std::make_unique<Simulator>();
    sim->link = QDir(dir).filePath(QStringLiteral("COM%1").arg(port));
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/luxsim");
    sim->start(program, QStringList{ QStringLiteral("--dir"), dir, QStringLiteral("--port"), QString::number(port) } + options);
    if (!sim->waitForStarted(startMs)) {
        qWarning("startSimulator: %s did not start: %s", qPrintable(program), qPrintable(sim->errorString()));
        return nullptr;
    }
    const bool linked = QTest::qWaitFor([&] { return QFile::exists(sim->link) || sim->state() == QProcess::NotRunning; },
                                        startMs);
    if (!linked || !QFile::exists(sim->link)) {
        if (sim->state() == QProcess::NotRunning)
            qWarning("startSimulator: luxsim ended with exit code %d before linking %s: %s", sim->exitCode(),
                     qPrintable(sim->link), qPrintable(sim->log()));
        else
            qWarning("startSimulator: luxsim linked no %s within %d ms: %s", qPrintable(sim->link), startMs,
                     qPrintable(sim->log()));
        return nullptr;
    }
    return sim;
}
