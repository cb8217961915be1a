#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

// luxsim as a child process, asked to stop (and so to remove its link) when this goes away.
struct Simulator : QProcess
{
    ~Simulator() override
    {
        if (state() != NotRunning) {
            terminate();
            waitForFinished(3000);
        }
    }
    // Everything it wrote to standard error so far (its --log lines).
    const QString &log()
    {
        m_log += QString::fromLocal8Bit(readAllStandardError());
        return m_log;
    }

private:
    QString m_log;
};

// Starts luxsim linked as COMn in dir.
inline std::unique_ptr<Simulator> startSimulator(const QString &dir, int port, const QStringList &options)
{
    auto sim = std::make_unique<Simulator>();
    sim->start(QCoreApplication::applicationDirPath() + "/luxsim",
               QStringList{ "--dir", dir, "--port", QString::number(port) } + options);
    if (!sim->waitForStarted())
        return nullptr;
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(QDir(dir).filePath(QStringLiteral("COM%1").arg(port))) && clock.elapsed() < 5000)
        QTest::qWait(10);
    return sim;
}

