#pragma once
// A socat pseudo-terminal pair with the libmodbus test slave on one end, for tests that talk to a
// device nobody here wrote.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

namespace socatline {

struct Child : QProcess
{
    ~Child() override
    {
        if (state() != NotRunning) {
            kill();
            waitForFinished(3000);
        }
    }
};

// socat's two linked terminals: dir/ours for the program under test, dir/slave for libmodbus.
inline std::unique_ptr<Child> startLine(const QString &dir, const QString &ours)
{
    auto socat = std::make_unique<Child>();
    socat->start(QStringLiteral("socat"), { QStringLiteral("pty,raw,echo=0,link=%1/%2").arg(dir, ours),
                                            QStringLiteral("pty,raw,echo=0,link=%1/slave").arg(dir) });
    if (!socat->waitForStarted(30000)
        || !QTest::qWaitFor([&] { return QFile::exists(dir + '/' + ours) && QFile::exists(dir + "/slave"); }, 30000))
        return nullptr;
    return socat;
}

// The slave on dir/slave; delays as modbusslave takes them (ms, or station=ms,...).
inline std::unique_ptr<Child> startSlave(const QString &dir, const QString &delays)
{
    auto slave = std::make_unique<Child>();
    slave->start(QCoreApplication::applicationDirPath() + "/modbusslave", { dir + "/slave", delays });
    if (!slave->waitForStarted(30000)
        || !QTest::qWaitFor([&] { return slave->readAllStandardError().contains("ready") || slave->state() != QProcess::Running; }, 30000)
        || slave->state() != QProcess::Running)
        return nullptr;
    return slave;
}

} // namespace socatline
