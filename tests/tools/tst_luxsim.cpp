// The simulated sensor: the line's framing and its answers frame by frame, then luxsim itself on a
// pseudo-terminal (framing by silence, the rate it listens at, nothing stale for the next program
// to open the port, its signals), then the whole tool against it with the real serial facility.
#include "consolefixture.h"
#include "rtuframer.h"
#include "sensor.h"
#include "sensorbus.h"
#include "link/numbers.h"
#include "simulator.h"
#include "serial/commcontrol.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

class tst_LuxSim : public QObject
{
    Q_OBJECT
private slots:
    void silence_data();
    void silence();
    void protocol_data();
    void protocol();
    void uploadFrame();
    void bus_data();
    void bus();
    void freshBus_data();
    void freshBus();
    void framesThroughTheLine();
    void onlyBaud_data();
    void onlyBaud();
    void lateReplyNotLeftForTheNextProgram();
    void requestRightAfterAnotherProgramLeft();
    void stopsOnSignal_data();
    void stopsOnSignal();
    void endToEnd();
    void besideTcpIsTheSameSensor();
};

namespace {

// A master on luxsim's port through the tool's serial facility, keeping all it receives.
struct Master
{
    Master(const QString &dir, int port, int rate = 9600) : line(dir)
    {
        line.setCommPort(port);
        line.setSettings(QStringLiteral("%1,n,8,1").arg(rate));
        line.setPortOpen(true);
        QObject::connect(&line, &ByteTransport::received, &line, [this](const QByteArray &bytes) { received += bytes.toHex().toUpper(); });
    }
    void send(const char *hex) { line.write(QByteArray::fromHex(hex)); }

    CommControl line;
    QByteArray received; // in hex, to read failures at a glance
};

} // namespace

void tst_LuxSim::silence_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("micros");
    // 3.5 characters of 10 bits, rounded up, and never below 2 ms.
    QTest::newRow("no rate: as 9600") << 0 << 3646;
    QTest::newRow("1200") << 1200 << 29167;
    QTest::newRow("4800") << 4800 << 7292;
    QTest::newRow("9600") << 9600 << 3646;
    QTest::newRow("14400") << 14400 << 2431;
    QTest::newRow("19200: the floor") << 19200 << 2000;
    QTest::newRow("115200: the floor") << 115200 << 2000;
}

void tst_LuxSim::silence()
{
    QFETCH(int, rate);
    QFETCH(int, micros);
    QCOMPARE(RtuFramer::silenceAt(rate).count(), micros);
}

void tst_LuxSim::protocol_data()
{
    // Each step is one piece of the line, 10 ms after the one before it unless it starts with
    // "+microseconds"; the line runs at 9600 baud (a frame ends after 3646 us of silence). The
    // sensor has address 1 and its start-up values.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<int>("refusal");
    auto row = [](const char *name, const QStringList &steps, const QStringList &replies, int refusal = 0) {
        QTest::newRow(name) << steps << replies << refusal;
    };

    // functions
    row("read 0-2, function 3", { "01030000000305CB" }, { "01030601F4092917704D31" });
    row("read 0-7, function 4", { "010400000008F1CC" }, { "01041001F409291770279227100001000103E8AEF9" });
    row("read 7 alone", { "01030007000135CB" }, { "01030203E8B8FA" });
    row("write 0A07 with function 6, read back", { "01060A0705DC391A", "01030007000135CB" },
        { "01060A0705DC391A", "01030205DCBA8D" });
    row("write 0A04-0A07 with function 16, upper limits", { "01100A04000408C3500002FDE807D0880B", "01030004000405C8" },
        { "01100A04000483D3", "010308C3500002FDE807D04263" });
    row("write 0A04-0A07 with function 16, lower limits", { "01100A0400040807D00001000100322241", "01030004000405C8" },
        { "01100A04000483D3", "01030807D0000100010032E829" });
    row("write 0A06 alone with function 16", { "01100A060001020005CC35", "010300060001640B" },
        { "01100A060001E210", "01030200057847" });
    row("address read at FA", { "FA250200000199FE" }, { "FA250101E167" });
    row("address 1 to 7: echo from 1, then only 7 answers",
        { "01060B000007CA2C", "010300000001840A", "070300000001846C", "FA250200000199FE" },
        { "01060B000007CA2C", "07030201F43053", "FA2501076165" });

    // exceptions
    row("function 17 (report slave ID), 4 bytes", { "0111C02C" }, { "0191018C50" });
    row("function 1 (read coils), 8 bytes", { "010100000001FDCA" }, { "0181018190" });
    row("function 25 hex at the own address", { "0125020000018C75" }, { "01A5019A90" });
    row("read register 8", { "01030008000105C8" }, { "018302C0F1" });
    row("read 6-10", { "01030006000565C8" }, { "018302C0F1" });
    row("read quantity 0", { "01030000000045CA" }, { "0183030131" });
    row("read quantity 126", { "01030000007EC5EA" }, { "0183030131" });
    row("read quantity 125 from 0: beyond the map", { "01030000007D85EB" }, { "018302C0F1" });
    row("read one byte too long", { "010300000003000B03" }, { "0183030131" });
    row("function 6 to register 4, read-only", { "010600042710D237" }, { "018602C3A1" });
    row("function 6 to 0B01", { "01060B0100011BEE" }, { "018602C3A1" });
    row("0A04 = 1999", { "01060A0407CF89B7" }, { "0186030261" });
    row("0A04 = 50001", { "01060A04C3515ADF" }, { "0186030261" });
    row("0A05 = 3", { "01060A050003DA12" }, { "0186030261" });
    row("0A06 = 0", { "01060A0600006A13" }, { "0186030261" });
    row("0A07 = 2001", { "01060A0707D1F9BF" }, { "0186030261" });
    row("address 36", { "01060B0000248BF5" }, { "0186030261" });
    row("address 0", { "01060B0000008BEE" }, { "0186030261" });
    row("function 16 to 0B00", { "01100B0000010200075D52" }, { "019002CDC1" });
    row("function 16 from 0A03", { "01100A03000204000100015D1A" }, { "019002CDC1" });
    row("function 16 past 0A07", { "01100A060003060001000100018A87" }, { "019002CDC1" });
    row("function 16 quantity 0", { "01100A040000009061" }, { "0190030C01" });
    row("function 16 byte count not twice the quantity", { "01100A040002020001000194FC" }, { "0190030C01" });
    row("function 16 with one value out of range writes nothing", { "01100A040002044E200003DA1F", "01030004000285CA" },
        { "0190030C01", "010304271000013082" });

    // broadcast
    row("broadcast function 6 applied, not answered", { "00060A0705DC38CB", "01030007000135CB" }, { "01030205DCBA8D" });
    row("broadcast function 16 applied, not answered", { "00100A0600020400090064D830", "010300060002240A" },
        { "010304000900642BDA" });
    row("broadcast out of range: not applied, not answered", { "00060A050003DBC3", "010300050001940B" },
        { "01030200017984" });
    row("broadcast read ignored", { "000300000003041A" }, {});

    // silence
    row("another address", { "02030000000305F8" }, {});
    row("bad CRC", { "01030000000305CC" }, {});
    row("three bytes, a valid CRC of one", { "017E80" }, {});

    // framing
    row("two requests back to back are one bad frame", { "01030000000305CB01030007000135CB", "01030007000135CB" },
        { "01030203E8B8FA" });
    row("two requests 3.6 ms apart are one bad frame", { "01030000000305CB", "+3600 01030007000135CB", "01030007000135CB" },
        { "01030203E8B8FA" });
    row("two requests 3.7 ms apart are two", { "01030000000305CB", "+3700 01030007000135CB" },
        { "01030601F4092917704D31", "01030203E8B8FA" });
    row("a request in two pieces 3 ms apart", { "01030000", "+3000 000305CB" }, { "01030601F4092917704D31" });
    row("a request in two pieces 4 ms apart", { "01030000", "+4000 000305CB", "01030007000135CB" }, { "01030203E8B8FA" });
    row("noise, silence, a request", { "FF0013", "01030007000135CB" }, { "01030203E8B8FA" });
    row("a stray byte right after a request spoils it", { "01030007000135CB", "+100 FF", "01030007000135CB" },
        { "01030203E8B8FA" });

    // --refuse 4
    row("refused read", { "01030000000305CB" }, { "01830440F3" }, 4);
    row("refused function 17", { "0111C02C" }, { "0191044C53" }, 4);
    row("refused address change changes nothing", { "01060B0000094BE8", "FA250200000199FE" },
        { "01860443A3", "FA250101E167" }, 4);
    row("refusing, a broadcast changes nothing", { "00060B0000094A39", "FA250200000199FE" }, { "FA250101E167" }, 4);
}

void tst_LuxSim::protocol()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, replies);
    QFETCH(int, refusal);
    Sensor sensor(1);
    if (refusal)
        sensor.refuseWith(quint8(refusal));
    RtuFramer framer(RtuFramer::silenceAt(9600));
    QStringList answered;
    auto answerFrames = [&](RtuFramer::Clock::time_point now) {
        for (const QByteArray &frame : framer.takeFrames(now)) {
            if (const auto reply = sensor.answer(frame))
                answered << QString::fromLatin1(reply->toHex().toUpper());
        }
    };

    RtuFramer::Clock::time_point at{};
    for (const QString &step : steps) {
        const QStringList parts = step.split(QLatin1Char(' '));
        at += std::chrono::microseconds(parts.size() == 2 ? parts[0].toInt() : 10'000);
        answerFrames(at);
        framer.feed(QByteArray::fromHex(parts.last().toLatin1()), at);
    }
    answerFrames(at + 1s);
    QCOMPARE(answered, replies);
}

void tst_LuxSim::uploadFrame()
{
    Sensor sensor(3);
    QVERIFY(!sensor.uploading());
    QVERIFY(sensor.answer(QByteArray::fromHex("03060A0500021A30")));
    QVERIFY(sensor.uploading());
    QVERIFY(sensor.answer(QByteArray::fromHex("03060A060005ABF2")));
    QCOMPARE(sensor.uploadInterval(), 5);
    QCOMPARE(sensor.uploadFrame().toHex().toUpper(), "03030601F4092917705451");
}

void tst_LuxSim::framesThroughTheLine()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 4, { "--steady", "--log" });
    QVERIFY(sim);
    Master master(dir.path(), 4);
    QVERIFY(master.line.portOpen());

    // Garbage, a bad CRC, a frame for address 2 and two requests run together go unanswered.
    // Each is sent once luxsim has taken the one before as a frame, so silence parts them.
    const char *const unanswered[] = { "FF00", "01030000000305CC", "02030000000305F8", "01030000000305CB01030007000135CB" };
    for (const char *hex : unanswered) {
        master.send(hex);
        const QString heard = QStringLiteral("in  ") + QString::fromLatin1(QByteArray::fromHex(hex).toHex(' ').toUpper());
        QTRY_VERIFY2(sim->log().contains(heard), qPrintable(sim->log()));
    }
    // The request after them is answered, and nothing came before its answer.
    master.send("01030000000305CB");
    QTRY_COMPARE(master.received, "01030601F4092917704D31");
}

void tst_LuxSim::onlyBaud_data()
{
    QTest::addColumn<int>("sensorRate");
    QTest::addColumn<int>("masterRate");
    QTest::addColumn<bool>("heard");
    QTest::newRow("19200 at 19200") << 19200 << 19200 << true;
    QTest::newRow("19200 at 9600") << 19200 << 9600 << false;
    QTest::newRow("14400 at 14400") << 14400 << 14400 << true;
    QTest::newRow("14400 at 19200") << 14400 << 19200 << false;
}

void tst_LuxSim::onlyBaud()
{
    QFETCH(int, sensorRate);
    QFETCH(int, masterRate);
    QFETCH(bool, heard);
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 5, { "--steady", "--log", "--only-baud", QString::number(sensorRate) });
    QVERIFY(sim);
    Master master(dir.path(), 5, masterRate);
    QVERIFY(master.line.portOpen());

    // Register 0 asked at the master's rate; once luxsim has dealt with it, register 1 at the
    // sensor's rate. Only what was heard is answered, in order.
    master.send("010300000001840A");
    const QString line = heard ? QStringLiteral("in  01 03 00 00 00 01 84 0A")
                               : QStringLiteral("not heard at %1 baud: 01 03 00 00 00 01 84 0A").arg(masterRate);
    QTRY_VERIFY2(sim->log().contains(line), qPrintable(sim->log()));
    QVERIFY(master.line.setSettings(QStringLiteral("%1,n,8,1").arg(sensorRate)));
    master.send("010300010001D5CA");
    QTRY_COMPARE(master.received, QByteArray(heard ? "01030201F4B853" : "") + "01030209297FCA");
}

void tst_LuxSim::lateReplyNotLeftForTheNextProgram()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 8, { "--steady", "--log", "--delay", "300" });
    QVERIFY(sim);
    {
        // A master that gives up before the reply comes and closes the port.
        Master early(dir.path(), 8);
        QVERIFY(early.line.portOpen());
        early.send("01030000000305CB");
        QTRY_VERIFY2(sim->log().contains(QStringLiteral("in  01 03 00 00 00 03 05 CB")), qPrintable(sim->log()));
    }
    QTRY_VERIFY2(sim->log().contains(QStringLiteral("port closed")), qPrintable(sim->log()));

    // Opened at once: a reply kept for later would be due before this one's and come first.
    Master next(dir.path(), 8);
    QVERIFY(next.line.portOpen());
    next.send("01030007000135CB");
    QTRY_COMPARE(next.received, "01030203E8B8FA");
}

namespace {

// The port opened raw and without blocking, as a program that asks and closes again.
int openRaw(const QString &link)
{
    const int fd = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        termios tio {};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

QByteArray readSome(int fd)
{
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// The state letter /proc gives a process: T while it is stopped.
char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray text = stat.readAll();
    const qsizetype after = text.lastIndexOf(')');
    return after >= 0 && after + 2 < text.size() ? text.at(after + 2) : '?';
}

} // namespace

// One program closes the port and the next opens it and asks, all before luxsim looks again (a
// loaded machine): the newcomer's request is answered, not taken for the leaver's.
void tst_LuxSim::requestRightAfterAnotherProgramLeft()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 9, { "--steady", "--log" });
    QVERIFY(sim);
    const int leaving = openRaw(sim->link);
    QVERIFY(leaving >= 0);
    QTRY_VERIFY2(sim->log().contains(QStringLiteral("port opened")), qPrintable(sim->log()));

    const qint64 pid = sim->processId();
    ::kill(pid_t(pid), SIGSTOP);
    QTRY_COMPARE(processState(pid), 'T');
    ::close(leaving);
    const int next = openRaw(sim->link);
    QVERIFY(next >= 0);
    const QByteArray request = QByteArray::fromHex("01030000000305CB");
    QCOMPARE(::write(next, request.constData(), size_t(request.size())), ssize_t(request.size()));
    ::kill(pid_t(pid), SIGCONT);

    QByteArray reply;
    QTRY_VERIFY2((reply += readSome(next)).size() >= 11, qPrintable(sim->log()));
    ::close(next);
    QCOMPARE(reply, QByteArray::fromHex("01030601F4092917704D31"));
}

void tst_LuxSim::stopsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT (Ctrl+C)") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP (its terminal closed)") << SIGHUP;
}

void tst_LuxSim::stopsOnSignal()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 3, {});
    QVERIFY(sim);
    QVERIFY(QFileInfo(dir.filePath("COM3")).isSymLink());
    ::kill(pid_t(sim->processId()), signal);
    QVERIFY(sim->waitForFinished(10000));
    QCOMPARE(sim->exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim->exitCode(), 0);
    QVERIFY(!QFileInfo(dir.filePath("COM3")).isSymLink());
}

void tst_LuxSim::endToEnd()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 2, { "--steady", "--interval-unit", "50", "--log" });
    QVERIFY(sim);
    RealConsole console(dir.path(), 2);
    const ConsoleUi &ui = console.ui;
    RecordingSeam &seam = console.seam;
    QVERIFY(console.serial.portOpen());

    // 单次
    ui.comDoOnce->click();
    QTRY_COMPARE(ui.txtValue[2]->text(), QStringLiteral("60"));
    QCOMPARE(ui.txtValue[0]->text(), QStringLiteral("500"));
    QCOMPARE(ui.txtValue[1]->text(), QStringLiteral("23.45"));

    // A parameter written, then read back.
    ui.txtsetValue[3]->setText("1500");
    ui.cmdSet[3]->click();
    QTRY_COMPARE(ui.txtState->toPlainText(), QStringLiteral(" 01 06 0A 07 05 DC 39 1A"));
    ui.txtsetValue[3]->clear();
    ui.cmdREAD[3]->click();
    QTRY_COMPARE(ui.txtsetValue[3]->text(), QStringLiteral("1500"));

    // The address changed, then read.
    ui.txtSetID[1]->setText("7");
    ui.cmdChangeID->click();
    QTRY_VERIFY(!ui.txtState->toPlainText().isEmpty());
    ui.txtSetID[0]->setText("?");
    ui.cmdReadAdd->click();
    QTRY_COMPARE(ui.txtSetID[0]->text(), QStringLiteral("7"));
    QCOMPARE(ui.txtStationID->text(), QStringLiteral("7"));

    // A loop of 20 ticks at 50 ms: every reply decoded and counted. Two ticks that a loaded
    // machine lets reach the line together make one bad frame, unanswered as on a real line;
    // so the count is held against the replies luxsim sent, not against the ticks.
    const QString reply = QStringLiteral("out 07 03 06");
    const qsizetype repliesBefore = sim->log().count(reply);
    ui.txtTimerSet->setText("50");
    ui.cmdOneM->click();
    QTRY_VERIFY_WITH_TIMEOUT(ui.lblCounter->text().toInt() >= 21, 20000);
    ui.cmdStopOnce->click();
    QTRY_COMPARE(ui.lblErrCounter->text().toInt() - 1, int(sim->log().count(reply) - repliesBefore));
    QVERIFY2(ui.lblErrCounter->text().toInt() > 10, qPrintable(ui.lblErrCounter->text()));
    QVERIFY(seam.boxes.isEmpty());

    // Active upload: mode 2, one unit (50 ms) apart; values arrive with no request sent.
    ui.txtsetValue[2]->setText("1");
    ui.cmdSet[2]->click();
    QTRY_VERIFY(!ui.txtState->toPlainText().isEmpty());
    ui.txtsetValue[1]->setText("2");
    ui.cmdSet[1]->click();
    QTRY_VERIFY(!ui.txtState->toPlainText().isEmpty());
    ui.Command1->click();
    for (QLineEdit *box : ui.txtValue)
        box->setText("-");
    const QString sent = ui.txtCommand->text();
    QTRY_COMPARE(ui.txtValue[0]->text(), QStringLiteral("500"));
    QCOMPARE(ui.txtValue[2]->text(), QStringLiteral("60"));
    QCOMPARE(ui.txtCommand->text(), sent);
}

// Several sensors on one line: each answers its own address with its own values, a silent one
// nothing; a broadcast reaches all and is answered by none; the address read only with one sensor.
void tst_LuxSim::bus_data()
{
    QTest::addColumn<QString>("stations");
    QTest::addColumn<QList<int>>("silent");
    QTest::addColumn<QByteArrayList>("frames");
    QTest::addColumn<QByteArrayList>("replies"); // hex, "" for none

    QTest::newRow("the third of three, lux 700") << "1-3" << QList<int>{} << QByteArrayList{ "0303000000030429" }
                                                  << QByteArrayList{ "03030602BC09291770B46C" };
    QTest::newRow("a silent one") << "1-3" << QList<int>{ 2 } << QByteArrayList{ "02030000000305F8" } << QByteArrayList{ "" };
    QTest::newRow("not on the bus") << "1,3" << QList<int>{} << QByteArrayList{ "02030000000305F8" } << QByteArrayList{ "" };
    QTest::newRow("broadcast mode 2, then station 1 reads it back")
        << "1-3" << QList<int>{} << QByteArrayList{ "00060A0500021A03", "010300050001940B" } << QByteArrayList{ "", "01030200023985" };
    QTest::newRow("address read with several: nobody") << "1-2" << QList<int>{} << QByteArrayList{ "FA250200000199FE" }
                                                        << QByteArrayList{ "" };
    QTest::newRow("address read with one") << "3" << QList<int>{} << QByteArrayList{ "FA250200000199FE" }
                                           << QByteArrayList{ "FA25010360A6" };
}

void tst_LuxSim::bus()
{
    QFETCH(QString, stations);
    QFETCH(QList<int>, silent);
    QFETCH(QByteArrayList, frames);
    QFETCH(QByteArrayList, replies);
    SensorBus line(lux::parseStationList(stations), silent);
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const std::optional<QByteArray> reply = line.answer(QByteArray::fromHex(frames[i]));
        QCOMPARE(reply ? reply->toHex().toUpper() : QByteArray(), replies[i]);
    }
}

void tst_LuxSim::freshBus_data()
{
    QTest::addColumn<int>("sensors");
    QTest::addColumn<QByteArrayList>("steps");   // "next N" connects N, else a frame in hex
    QTest::addColumn<QByteArrayList>("replies"); // to each frame, hex, "" for none

    QTest::newRow("none connected hears nothing") << 3 << QByteArrayList{ "FA250200000199FE", "01030000000305CB" }
                                                  << QByteArrayList{ "", "" };
    QTest::newRow("one by one: given 5, the next one alone on the bench")
        << 3
        << QByteArrayList{ "next 1", "FA250200000199FE", "01030000000305CB", "01060B0000054BED", "FA250200000199FE",
                           "next 1", "FA250200000199FE", "050300000003044F", "01030000000305CB" }
        << QByteArrayList{ "FA250101E167", "01030601F4092917704D31", "01060B0000054BED", "FA250105E0A4",
                           "FA250101E167", "05030601F4092917707FF1", "010306025809291770DD1A" };
    QTest::newRow("two connected at once collide")
        << 2 << QByteArrayList{ "next 2", "FA250200000199FE", "01030000000305CB" }
        << QByteArrayList{ "FA2001010161", "0101020000080901104011" };
}

void tst_LuxSim::freshBus()
{
    QFETCH(int, sensors);
    QFETCH(QByteArrayList, steps);
    QFETCH(QByteArrayList, replies);
    SensorBus line = SensorBus::fresh(sensors, 1);
    qsizetype answered = 0;
    for (const QByteArray &step : std::as_const(steps)) {
        if (step.startsWith("next ")) {
            line.connectNext(step.mid(5).toInt());
            continue;
        }
        const std::optional<QByteArray> reply = line.answer(QByteArray::fromHex(step));
        QCOMPARE(reply ? reply->toHex().toUpper() : QByteArray(), replies.value(answered++));
    }
    QCOMPARE(answered, replies.size());
}

// The demo's way: the window holds COMn at the sensor's one rate while a script asks the same
// sensor over loopback TCP; what one writes, the other reads.
void tst_LuxSim::besideTcpIsTheSameSensor()
{
    QTemporaryDir dir;
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    const auto sim = startSimulator(dir.path(), 2, { "--only-baud", "9600", "--beside-rtu-tcp", QString::number(port) });
    QVERIFY(sim);
    Master master(dir.path(), 2);
    QVERIFY(master.line.portOpen());

    QTcpSocket script;
    script.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(script.waitForConnected(5000));
    script.write(QByteArray::fromHex("01060A0600072BD1"));
    QByteArray echo;
    QTRY_VERIFY((echo += script.readAll()).size() >= 8);
    QCOMPARE(echo.toHex().toUpper(), QByteArray("01060A0600072BD1"));

    master.send("010300060001640B");
    QTRY_COMPARE(master.received, QByteArray("0103020007F986"));
}

QTEST_MAIN(tst_LuxSim)
#include "tst_luxsim.moc"
