// The port front over the real serial transport on a pseudo-terminal: what goes out, what comes
// in, and what happens when the device vanishes under an open port.
#include "eventloop.h"
#include "pseudoterminal.h"
#include "serial/openfailure.h"
#include "serial/portnames.h"
#include "serial/commcontrol.h"
#include "master/modbusmaster.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <poll.h>
#include <random>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_CommControl : public QObject
{
    Q_OBJECT
private slots:
    void writesFramesUnchanged();
    void deliversWhatArrives();
    void discardsWhatTheDriverHolds();
    void floodedLineIsTakenInBoundedReads();
    void vanishedDeviceGivesOneNotification();
    void absentPortStaysClosed();
    void opensWhatTheSettingsDirectoryNames_data();
    void opensWhatTheSettingsDirectoryNames();
    void busyPortNamesItsHolder();
    void refusedPortNamesTheGroup();
    void failureTexts_data();
    void failureTexts();
    void refusesBadSettings();
    void directionControlOnAPseudoTerminal_data();
    void directionControlOnAPseudoTerminal();
    void lostPortReopensOnlyByItsRoute_data();
    void lostPortReopensOnlyByItsRoute();

private:
    struct Line
    {
        PseudoTerminal pty;
        QTemporaryDir dir;
        CommControl port{ dir.path() };
        bool open()
        {
            if (!pty.isValid() || !QFile::link(pty.slavePath(), dir.filePath("COM3")))
                return false;
            port.setCommPort(3);
            port.setSettings("9600,N,8,1");
            port.setPortOpen(true);
            return port.portOpen();
        }
    };
};

void tst_CommControl::writesFramesUnchanged()
{
    Line line;
    QVERIFY(line.open());
    line.port.write(QByteArray::fromHex("01030000000305CB"));
    QCOMPARE(line.pty.read(8), QByteArray::fromHex("01030000000305CB"));
    // Bytes a line discipline would rewrite (CR, LF, XON, XOFF) go out unchanged.
    const QByteArray awkward = QByteArray::fromHex("0D0A11130A0D0000");
    line.port.write(awkward);
    QCOMPARE(line.pty.read(8), awkward);
}

void tst_CommControl::deliversWhatArrives()
{
    Line line;
    QVERIFY(line.open());
    QSignalSpy spy(&line.port, &ByteTransport::received);
    line.pty.write(QByteArray::fromHex("0103060001"));
    line.pty.write(QByteArray::fromHex("F409291770AABB"));
    QByteArray arrived;
    QTRY_VERIFY((arrived = [&] {
        QByteArray all;
        for (const QList<QVariant> &call : spy)
            all += call.first().toByteArray();
        return all;
    }()).size() >= 12);
    QCOMPARE(arrived, QByteArray::fromHex("0103060001F409291770AABB"));
    // Replies are kept (the traffic log holds 100 000 frames): each holds its own bytes, not the
    // port's read chunk.
    for (const QList<QVariant> &call : spy) {
        const QByteArray chunk = call.first().toByteArray();
        QVERIFY2(chunk.capacity() < 256, qPrintable(QString::number(chunk.capacity())));
    }
}

void tst_CommControl::discardsWhatTheDriverHolds()
{
    Line line;
    QVERIFY(line.open());
    QSignalSpy spy(&line.port, &ByteTransport::received);
    line.pty.write("stale");
    // Without the event loop the port reads nothing; wait until the driver holds all five (any
    // descriptor of the terminal sees its input queue).
    const int look = ::open(QFile::encodeName(line.pty.slavePath()).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    QVERIFY(look >= 0);
    QElapsedTimer clock;
    clock.start();
    int held = 0;
    while ((::ioctl(look, FIONREAD, &held) != 0 || held < 5) && clock.elapsed() < 5000)
        QThread::usleep(200);
    ::close(look);
    QCOMPARE(held, 5);
    line.port.discardInput();
    line.pty.write("new");
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toByteArray(), QByteArray("new"));
}

// A device that never stops sending: the port takes at most a read chunk per turn of the event
// loop (the rest waits in the terminal), other events come in between, nothing is lost on the
// way, and the master keeps a frame's worth of each read and counts the rest as dropped.
void tst_CommControl::floodedLineIsTakenInBoundedReads()
{
    Line line;
    QVERIFY(line.open());
    lux::ModbusMaster master(line.port);
    QByteArray flood(1 << 20, Qt::Uninitialized);
    std::mt19937 noise(37);
    std::generate(flood.begin(), flood.end(), [&] { return char(noise()); });

    qint64 received = 0;
    qsizetype largestRead = 0;
    connect(&line.port, &ByteTransport::received, this, [&](const QByteArray &bytes) {
        received += bytes.size();
        largestRead = std::max(largestRead, bytes.size());
    });
    qint64 kept = 0;
    qint64 dropped = 0;
    connect(&master, &lux::ModbusMaster::exchangeEnded, this, [&](const lux::Exchange &exchange) {
        QCOMPARE(exchange.outcome, lux::Outcome::Unsolicited);
        QVERIFY(exchange.reply.size() <= lux::kMaxRtuFrame);
        kept += exchange.reply.size();
        dropped += exchange.dropped;
    });
    // A timer of the same loop keeps firing while the bytes pour in.
    int ticksDuringFlood = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] {
        if (received > 0 && received < flood.size())
            ++ticksDuringFlood;
    });
    tick.start(1);

    std::atomic<bool> stop = false;
    std::thread writer([&] {
        qsizetype done = 0;
        while (!stop && done < flood.size()) {
            pollfd out{ line.pty.masterDescriptor(), POLLOUT, 0 };
            if (::poll(&out, 1, 10) <= 0)
                continue;
            const ssize_t n = ::write(out.fd, flood.constData() + done, size_t(std::min<qsizetype>(flood.size() - done, 65536)));
            if (n < 0)
                return;
            done += n;
        }
    });
    const bool all = QTest::qWaitFor([&] { return received >= flood.size(); }, 120000);
    stop = true;
    writer.join();
    QVERIFY2(all, qPrintable(QString::number(received)));
    QCOMPARE(received, qint64(flood.size()));
    QVERIFY2(largestRead <= ByteTransport::kReadChunk, qPrintable(QString::number(largestRead)));
    QVERIFY2(ticksDuringFlood > 0, qPrintable(QString::number(ticksDuringFlood)));
    QCOMPARE(kept + dropped, received);
    QVERIFY(dropped > 0);
}

void tst_CommControl::vanishedDeviceGivesOneNotification()
{
    Line line;
    QVERIFY(line.open());
    QSignalSpy spy(&line.port, &ByteTransport::lost);
    line.pty.closeMaster();
    QTRY_COMPARE(spy.count(), 1);
    QVERIFY(!line.port.portOpen());
    QVERIFY(line.port.wasLost());
    QVERIFY(passEventLoop());
    QCOMPARE(spy.count(), 1);
    // Writing to the closed port is a quiet no-op.
    line.port.write(QByteArray(8, '\0'));
}

void tst_CommControl::absentPortStaysClosed()
{
    QTemporaryDir dir;
    QVERIFY(QFile::link("/nonexistent/tty", dir.filePath("COM9")));
    CommControl port(dir.path());
    port.setCommPort(9);
    port.setPortOpen(true);
    QVERIFY(!port.portOpen());
    port.setCommPort(0);
    QCOMPARE(port.commPort(), 9);
}

void tst_CommControl::opensWhatTheSettingsDirectoryNames_data()
{
    QTest::addColumn<QString>("entry");  // target of the COM1 link; empty: none
    QTest::addColumn<QString>("mapped"); // device assigned to COM1; empty: none
    QTest::addColumn<bool>("onBoard");   // ports.ini leaves on-board ports on
    QTest::addColumn<bool>("opens");     // the pseudo-terminal is reached
    QTest::addColumn<QString>("reason");

    QTest::newRow("link to a live terminal") << "<pty>" << "" << true << true << "";
    QTest::newRow("dangling link") << "<dir>/gone" << "" << true << false
                                   << "COM1 打不开：链接 COM1 指向的 <dir>/gone 不存在（适配器拔出了？）";
    QTest::newRow("mapping to a present adapter") << "" << "<dir>/usb-FTDI-if00-port0" << true << true << "";
    QTest::newRow("mapping to an absent adapter") << "" << "<dir>/usb-Gone-if00-port0" << true << false
                                                  << "COM1 打不开：分配给它的适配器 <dir>/usb-Gone-if00-port0 未插上";
    QTest::newRow("dangling link over a present mapping") << "<dir>/gone" << "<dir>/usb-FTDI-if00-port0" << true << false
                                   << "COM1 打不开：链接 COM1 指向的 <dir>/gone 不存在（适配器拔出了？）";
    QTest::newRow("on-board off, link") << "<pty>" << "" << false << true << "";
    QTest::newRow("on-board off, mapping") << "" << "<dir>/usb-FTDI-if00-port0" << false << true << "";
    QTest::newRow("on-board off, nothing assigned: no ttyS0") << "" << "" << false << false
        << "COM1 打不开：没有分配适配器，板载串口已关闭；可在“通讯 → 串口映射…”中给 COM1 分配适配器";
}

void tst_CommControl::opensWhatTheSettingsDirectoryNames()
{
    QFETCH(QString, entry);
    QFETCH(QString, mapped);
    QFETCH(bool, onBoard);
    QFETCH(bool, opens);
    QFETCH(QString, reason);

    PseudoTerminal pty;
    QTemporaryDir dir;
    QVERIFY(pty.isValid());
    const auto resolve = [&](QString text) { return text.replace("<pty>", pty.slavePath()).replace("<dir>", dir.path()); };
    QVERIFY(QFile::link(pty.slavePath(), dir.filePath("usb-FTDI-if00-port0")));
    if (!entry.isEmpty())
        QVERIFY(QFile::link(resolve(entry), dir.filePath("COM1")));
    if (!mapped.isEmpty())
        QVERIFY(assignPortDevice(dir.path(), 1, resolve(mapped)));
    if (!onBoard)
        QVERIFY(setOnBoardPortsEnabled(dir.path(), false));

    CommControl port(dir.path());
    QSignalSpy attempts(&port, &CommControl::openAttempted);
    port.setCommPort(1);
    port.setPortOpen(true);
    QCOMPARE(port.portOpen(), opens);
    QCOMPARE(port.openFailure(), resolve(reason));
    QCOMPARE(attempts.count(), 1);
    QCOMPARE(attempts.first().first().toString(), resolve(reason));
    if (opens) {
        port.write(QByteArray::fromHex("01030000000305CB"));
        QCOMPARE(pty.read(8), QByteArray::fromHex("01030000000305CB"));
    }
    // Whatever happened, the on-board port of the same number was left alone.
    const QString mine = QStringLiteral("(%1)").arg(QCoreApplication::applicationPid());
    for (const QString &holder : deviceHolders("/dev/ttyS0"))
        QVERIFY2(!holder.endsWith(mine), qPrintable(holder));
}

void tst_CommControl::busyPortNamesItsHolder()
{
    Line line;
    QVERIFY(line.open());
    // The holder is found by the open file, whatever name it was opened by.
    const QString mine = QStringLiteral("tst_commcontrol (%1)").arg(QCoreApplication::applicationPid());
    QCOMPARE(deviceHolders(line.dir.filePath("COM3")), QStringList{ mine });

    CommControl second(line.dir.path());
    second.setCommPort(3);
    second.setPortOpen(true);
    QVERIFY(!second.portOpen());
    QCOMPARE(second.openFailure(), QStringLiteral("COM3 打不开：%1 正被其他程序占用：%2").arg(line.pty.slavePath(), mine));

    // Once the first lets go, the second opens, and the reason is gone.
    line.port.setPortOpen(false);
    second.setPortOpen(true);
    QVERIFY(second.portOpen());
    QCOMPARE(second.openFailure(), QString());
}

void tst_CommControl::refusedPortNamesTheGroup()
{
    // Tests run as root, whom permission bits do not stop: the open is tried as nobody, against a
    // terminal that only root and the group dialout may use.
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    const group *dialout = ::getgrnam("dialout");
    if (!dialout)
        QSKIP("no group dialout here");
    Line line;
    QVERIFY(line.pty.isValid());
    QVERIFY(QFile::link(line.pty.slavePath(), line.dir.filePath("COM3")));
    const QByteArray slave = QFile::encodeName(line.pty.slavePath());
    QCOMPARE(::chown(slave.constData(), 0, dialout->gr_gid), 0);
    QCOMPARE(::chmod(slave.constData(), 0660), 0);
    QCOMPARE(::chmod(line.dir.path().toLocal8Bit().constData(), 0755), 0);

    line.port.setCommPort(3);
    QCOMPARE(::seteuid(65534), 0);
    line.port.setPortOpen(true);
    const bool opened = line.port.portOpen();
    QCOMPARE(::seteuid(0), 0);

    QVERIFY(!opened);
    QCOMPARE(line.port.openFailure(),
             QStringLiteral("COM3 打不开：无权读写 %1（属组 dialout）。修复：sudo usermod -aG dialout $USER，然后重新登录")
                 .arg(line.pty.slavePath()));
}

// The causes a test machine cannot be made to show.
void tst_CommControl::failureTexts_data()
{
    QTest::addColumn<int>("cause");
    QTest::addColumn<int>("via");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("holders");
    QTest::addColumn<QString>("expected");
    using C = OpenFailure::Cause;
    using V = PortRoute::Via;
    QTest::newRow("opened") << int(C::None) << int(V::Entry) << "/dev/ttyUSB0" << "" << QStringList() << "";
    QTest::newRow("no on-board port") << int(C::NoDevice) << int(V::OnBoard) << "/dev/ttyS4" << "" << QStringList()
                                      << "COM5 打不开：没有设备 /dev/ttyS4；可在“通讯 → 串口映射…”中给 COM5 分配适配器";
    QTest::newRow("Windows port absent") << int(C::NoDevice) << int(V::Native) << "COM5" << "" << QStringList()
                                         << "COM5 打不开：没有这个端口";
    QTest::newRow("root's own device") << int(C::Permission) << int(V::Mapping) << "/dev/ttyACM0" << "root" << QStringList()
                                       << "COM5 打不开：无权读写 /dev/ttyACM0；请管理员开放它的读写权限";
    QTest::newRow("two holders") << int(C::Busy) << int(V::Mapping) << "/dev/ttyUSB0" << ""
                                 << QStringList{ "minicom (812)", "luxtool (977)" }
                                 << "COM5 打不开：/dev/ttyUSB0 正被其他程序占用：minicom (812)、luxtool (977)";
    QTest::newRow("holder hidden") << int(C::Busy) << int(V::Entry) << "/dev/ttyUSB0" << "" << QStringList()
                                   << "COM5 打不开：/dev/ttyUSB0 正被占用（Permission error while locking the device）";
    QTest::newRow("other") << int(C::Other) << int(V::Entry) << "/dev/ttyS4" << "" << QStringList()
                           << "COM5 打不开：/dev/ttyS4：Permission error while locking the device";
}

void tst_CommControl::failureTexts()
{
    QFETCH(int, cause);
    QFETCH(int, via);
    QFETCH(QString, device);
    QFETCH(QString, group);
    QFETCH(QStringList, holders);
    QFETCH(QString, expected);
    OpenFailure failure;
    failure.cause = OpenFailure::Cause(cause);
    failure.port = 5;
    failure.via = PortRoute::Via(via);
    failure.device = device;
    failure.group = group;
    failure.holders = holders;
    failure.detail = "Permission error while locking the device";
    QCOMPARE(openFailureText(failure), expected);
}

void tst_CommControl::refusesBadSettings()
{
    QTemporaryDir dir;
    CommControl port(dir.path());
    QVERIFY(port.setSettings("19200,N,8,1"));
    QVERIFY(port.setSettings("2400,E,7,2"));
    for (const char *bad : { "0,N,8,1", "-5,N,8,1", "9600,X,8,1", "9600,N,9,1", "9600,N,8", "fast,N,8,1" })
        QVERIFY2(!port.setSettings(bad), bad);
    QCOMPARE(port.settings(), QStringLiteral("2400,E,7,2"));
}


void tst_CommControl::directionControlOnAPseudoTerminal_data()
{
    QTest::addColumn<int>("rts");
    QTest::addColumn<int>("dtr");
    QTest::addColumn<QString>("refusal"); // empty: it opens

    using Rts = DirectionControl::Rts;
    using Dtr = DirectionControl::Dtr;
    // A pseudo-terminal has neither RS-485 mode nor modem lines: every choice is refused, by name.
    QTest::newRow("the driver's") << int(Rts::Driver) << int(Dtr::Driver) << "";
    QTest::newRow("RTS while sending") << int(Rts::Toggle) << int(Dtr::Driver) << "RTS 发送时有效";
    QTest::newRow("RTS on") << int(Rts::On) << int(Dtr::Driver) << "RTS 开";
    QTest::newRow("RTS off") << int(Rts::Off) << int(Dtr::Driver) << "RTS 关";
    QTest::newRow("DTR off") << int(Rts::Driver) << int(Dtr::Off) << "DTR 关";
    QTest::newRow("both") << int(Rts::Toggle) << int(Dtr::On) << "RTS 发送时有效，DTR 开";
}

void tst_CommControl::directionControlOnAPseudoTerminal()
{
    QFETCH(int, rts);
    QFETCH(int, dtr);
    QFETCH(QString, refusal);
    Line line;
    line.port.setDirectionControl(DirectionControl{ DirectionControl::Rts(rts), DirectionControl::Dtr(dtr) });
    // The choice outlives a change of rate, as the window sets it from comm.set.
    QVERIFY(line.port.setSettings("19200,N,8,1"));
    QCOMPARE(line.open(), refusal.isEmpty());
    if (refusal.isEmpty()) {
        QCOMPARE(line.port.openFailure(), QString());
        return;
    }
    QCOMPARE(line.port.openFailure(),
             QStringLiteral("COM3 打不开：%1：此端口不支持 RS-485 方向控制（%2）").arg(line.pty.slavePath(), refusal));
    // Back to the driver's own, the same port opens.
    line.port.setDirectionControl({});
    line.port.setPortOpen(true);
    QVERIFY2(line.port.portOpen(), qPrintable(line.port.openFailure()));
}

void tst_CommControl::lostPortReopensOnlyByItsRoute_data()
{
    QTest::addColumn<QString>("route");   // what COM1 was opened by: "link" or "adapter"
    QTest::addColumn<QString>("after");   // what the settings directory holds once the device went
    QTest::addColumn<bool>("chosen");     // the port chosen again before the open, or only reopened
    QTest::addColumn<bool>("onBoard");    // ports.ini leaves on-board ports on
    QTest::addColumn<bool>("console");    // /dev/ttyS0 is the kernel's console
    QTest::addColumn<QString>("opened");  // "<new>": the terminal now there; else the reason said

    const QString linkGone = "COM1 未重新打开：它经由的链接 COM1 已不存在（原指向 <old>），不会改开其他设备";
    QTest::newRow("link made again to a new terminal") << "link" << "link to new" << false << true << false << "<new>";
    QTest::newRow("link removed, on-board on") << "link" << "nothing" << false << true << false << linkGone;
    QTest::newRow("link removed, on-board off") << "link" << "nothing" << false << false << false << linkGone;
    QTest::newRow("link removed, ttyS0 the console") << "link" << "nothing" << false << true << true << linkGone;
    QTest::newRow("link left dangling") << "link" << "link to old" << false << true << false
                                        << "COM1 打不开：链接 COM1 指向的 <old> 不存在（适配器拔出了？）";
    QTest::newRow("link removed, an adapter assigned meanwhile") << "link" << "adapter to new" << false << true << false << linkGone;
    QTest::newRow("adapter plugged in again") << "adapter" << "adapter to new" << false << true << false << "<new>";
    QTest::newRow("adapter unplugged") << "adapter" << "adapter to old" << false << true << false
                                       << "COM1 打不开：分配给它的适配器 <dir>/usb-FTDI-if00-port0 未插上";
    QTest::newRow("adapter's assignment removed") << "adapter" << "nothing" << false << true << false
                                                  << "COM1 未重新打开：它经由的适配器 <dir>/usb-FTDI-if00-port0 已不再分配给它，不会改开其他设备";
    QTest::newRow("a link made over the assigned adapter") << "adapter" << "link over adapter" << false << true << false
        << "COM1 未重新打开：它现在通往 <new>，不是打开时的 <dir>/usb-FTDI-if00-port0；在“串口号”中重新选择 COM1 即按新的通路打开";
    // A new choice of the port takes the rule as ever (the on-board port where it is allowed).
    QTest::newRow("chosen again, link removed, ttyS0 the console") << "link" << "nothing" << true << true << true
        << "COM1 未打开：/dev/ttyS0 是系统控制台（内核在其上输出消息），不作串口使用";
    QTest::newRow("chosen again, link removed, on-board off") << "link" << "nothing" << true << false << false
        << "COM1 打不开：没有分配适配器，板载串口已关闭；可在“通讯 → 串口映射…”中给 COM1 分配适配器";
    QTest::newRow("chosen again, a link made over the assigned adapter") << "adapter" << "link over adapter" << true << true << false << "<new>";
}

// A port lost while open (the simulator stopped, the adapter pulled) comes back only the way it
// was opened; what the port rule would pick next, /dev/ttyS0 above all, is never opened instead.
void tst_CommControl::lostPortReopensOnlyByItsRoute()
{
    QFETCH(QString, route);
    QFETCH(QString, after);
    QFETCH(bool, chosen);
    QFETCH(bool, onBoard);
    QFETCH(bool, console);
    QFETCH(QString, opened);

    QTemporaryDir dir;
    QTemporaryDir sysfs;
    QTemporaryDir devices;
    auto old = std::make_unique<PseudoTerminal>();
    PseudoTerminal fresh;
    QVERIFY(old->isValid() && fresh.isValid());
    // The old device is a name only this test owns: a closed terminal's /dev/pts/N may be taken
    // by any other program at once, so its absence is made here, not hoped for.
    const QString oldPath = devices.filePath("ttyUSB0");
    QVERIFY(QFile::link(old->slavePath(), oldPath));
    const auto resolve = [&](QString text) {
        return text.replace("<old>", oldPath).replace("<new>", fresh.slavePath()).replace("<dir>", dir.path());
    };
    const QString com1 = dir.filePath("COM1");
    const QString adapter = dir.filePath("usb-FTDI-if00-port0");
    if (route == "link") {
        QVERIFY(QFile::link(oldPath, com1));
    } else {
        QVERIFY(QFile::link(oldPath, adapter));
        QVERIFY(assignPortDevice(dir.path(), 1, adapter));
    }
    if (!onBoard)
        QVERIFY(setOnBoardPortsEnabled(dir.path(), false));
    if (console) {
        QVERIFY(QDir(sysfs.path()).mkpath("class/tty/console"));
        QFile active(sysfs.filePath("class/tty/console/active"));
        QVERIFY(active.open(QIODevice::WriteOnly));
        active.write("ttyS0\n");
    }

    CommControl port(dir.path());
    port.setSysfsRoot(sysfs.path());
    port.setSettings("9600,N,8,1");
    port.setCommPort(1);
    port.setPortOpen(true);
    QVERIFY(port.portOpen());
    QSignalSpy lost(&port, &ByteTransport::lost);
    old->closeMaster();
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY(port.wasLost());
    QVERIFY(!port.portOpen());
    old.reset();
    QVERIFY(QFile::remove(oldPath));

    // The settings directory as it is now.
    QFile::remove(com1);
    QFile::remove(adapter);
    QVERIFY(assignPortDevice(dir.path(), 1, QString()));
    if (after == "link to new")
        QVERIFY(QFile::link(fresh.slavePath(), com1));
    else if (after == "link to old")
        QVERIFY(QFile::link(oldPath, com1));
    else if (after == "link over adapter") {
        QVERIFY(QFile::link(fresh.slavePath(), com1));
        QVERIFY(assignPortDevice(dir.path(), 1, adapter));
    } else if (after == "adapter to new" || after == "adapter to old") {
        QVERIFY(QFile::link(after == "adapter to new" ? fresh.slavePath() : oldPath, adapter));
        QVERIFY(assignPortDevice(dir.path(), 1, adapter));
    }

    if (chosen)
        port.setCommPort(1);
    port.setPortOpen(true); // as the master's reconnect does, or the window after a choice
    if (opened == "<new>") {
        QVERIFY2(port.portOpen(), qPrintable(port.openFailure()));
        port.write(QByteArray::fromHex("01030000000305CB"));
        QCOMPARE(fresh.read(8), QByteArray::fromHex("01030000000305CB"));
    } else {
        QVERIFY(!port.portOpen());
        QCOMPARE(port.openFailure(), resolve(opened));
    }
    const QString mine = QStringLiteral("(%1)").arg(QCoreApplication::applicationPid());
    for (const QString &holder : deviceHolders("/dev/ttyS0"))
        QVERIFY2(!holder.endsWith(mine), qPrintable(holder));
}

QTEST_GUILESS_MAIN(tst_CommControl)
#include "tst_commcontrol.moc"
