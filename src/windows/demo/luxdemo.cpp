// luxdemo: the Start menu's "luxtool demo". Starts luxsim behind the first free loopback port
// from 5020 on, assigns that gateway to COM1 in a demo settings folder of its own, runs the
// window there, and stops the simulator when the window is closed.
#include "serial/gateway.h"
#include "serial/languages.h"
#include "serial/portnames.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <windows.h>

namespace {

constexpr int kFirstPort = 5020;
constexpr int kLastPort = 5039;

// luxsim listening on port, or false when it ended first (the port was taken).
bool startSimulator(QProcess &simulator, const QString &program, int port)
{
    simulator.start(program, { QStringLiteral("--rtu-tcp"), QString::number(port) });
    if (!simulator.waitForStarted(10000))
        return false;
    QByteArray said;
    while (!said.contains("listening on") && simulator.waitForReadyRead(30000))
        said += simulator.readAllStandardOutput();
    return said.contains("listening on") && simulator.state() == QProcess::Running;
}

// The simulator goes with this process, even one ended from the Task Manager.
void tieToThisProcess(const QProcess &simulator)
{
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    if (const HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(simulator.processId()))) {
        AssignProcessToJobObject(job, process);
        CloseHandle(process);
    }
    // The job's handle stays open for the life of this process: closing it ends the simulator.
}

void say(const QString &text)
{
    const QString title = QCoreApplication::translate("luxdemo", "luxtool 演示");
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.utf16()), reinterpret_cast<const wchar_t *>(title.utf16()),
                MB_OK | MB_ICONWARNING);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("luxtool"));
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString demoDir = QDir(settingsDirectory(programDir.path(), QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)))
                                .filePath(QStringLiteral("demo"));
    // The window's language: the one chosen in the demo, else the operator's.
    installLanguage(operatorLanguage(demoDir, LocaleVariables::fromEnvironment()));
    if (!QDir().mkpath(demoDir)) {
        say(QCoreApplication::translate("luxdemo", "无法创建演示设置文件夹 %1。").arg(QDir::toNativeSeparators(demoDir)));
        return 1;
    }

    QProcess simulator;
    simulator.setProcessChannelMode(QProcess::SeparateChannels);
    int port = kFirstPort;
    for (; port <= kLastPort; ++port) {
        if (startSimulator(simulator, programDir.filePath(QStringLiteral("luxsim.exe")), port))
            break;
        simulator.kill();
        simulator.waitForFinished(10000);
    }
    if (port <= kLastPort) {
        tieToThisProcess(simulator);
        // Nothing the demo saves reaches a real port: COM1 is the simulator.
        const GatewayAddress gateway{ QStringLiteral("127.0.0.1"), quint16(port), GatewayAddress::Protocol::RtuOverTcp };
        if (!assignPortDevice(demoDir, 1, gatewayText(gateway)))
            say(QCoreApplication::translate("luxdemo", "无法写入 %1 中的 ports.ini：COM1 不是模拟传感器。").arg(QDir::toNativeSeparators(demoDir)));
    } else {
        say(QCoreApplication::translate("luxdemo", "模拟传感器未能启动（%1 到 %2 的本机端口都被占用？）；luxtool 照常启动，但 COM1 不会应答。")
                .arg(kFirstPort)
                .arg(kLastPort));
    }

    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(programDir.filePath(QStringLiteral("luxtool.exe")), { QStringLiteral("--settings-dir"), demoDir });
    window.waitForFinished(-1);
    simulator.kill();
    simulator.waitForFinished(10000);
    return window.exitStatus() == QProcess::NormalExit ? window.exitCode() : 1;
}
