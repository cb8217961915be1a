#pragma once

#include "console/frmmain.h"
#include "consoleprobe.h"
#include "consoleui.h"
#include "fakecommcontrol.h"
#include "master/modbusmaster.h"
#include "recordingseam.h"
#include "serial/commcontrol.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

// A window on a fake port, with its settings in a fresh directory.
struct ConsoleFixture
{
    FakeCommControl comm;
    lux::ModbusMaster master{ comm };
    RecordingSeam seam;
    QTemporaryDir dir;
    frmMain window{ comm, master, dir.path(), &seam };
    ConsoleUi ui{ window };

    // Starts as the program does; comm.set names port 1, which the fake opens.
    void start() { window.load(); }
    void startClosed()
    {
        comm.unavailablePorts.insert(1);
        window.load();
    }

    QByteArray lastWritten() const { return comm.written.isEmpty() ? QByteArray() : comm.written.last(); }
    // Ends what is on the line unanswered, within a short response time, and waits until the
    // master is idle: the next request goes out at once.
    void settle()
    {
        window.setResponseTimeout(50);
        QTRY_VERIFY(master.isIdle());
        window.setResponseTimeout(lux::ModbusMaster::kDefaultResponseTimeout);
    }
    // What the window asked has gone out and ended, or nothing was asked: a check that nothing
    // was written can fail only after this.
    bool quiet()
    {
        return QTest::qWaitFor([this] { return master.isIdle(); }, 10000);
    }
    QColor foreColour(int slot) const { return ui.txtValue[slot]->palette().color(QPalette::Text); }
    ConsoleState state() const { return ConsoleProbe::state(window); }
};

inline void writeCommSet(const QString &dir, const QByteArray &content)
{
    QFile file(QDir(dir).filePath("comm.set"));
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// A window on the real serial facility, started from a comm.set naming `port` in dir, where a
// COMn link to a pseudo-terminal (or luxsim) is expected.
struct RealConsole
{
    RealConsole(const QString &dir, int port, int baud = 9600) : serial(dir), window(serial, master, dir, &seam)
    {
        writeCommSet(dir, QByteArray::number(port) + ',' + QByteArray::number(baud) + "\r\n");
        window.load();
    }
    CommControl serial;
    lux::ModbusMaster master{ serial };
    RecordingSeam seam;
    frmMain window;
    ConsoleUi ui{ window };
    ConsoleState state() const { return ConsoleProbe::state(window); }
};
