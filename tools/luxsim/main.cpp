// luxsim: plays the light sensor on a pseudo-terminal, so the tool can be tried, taught and tested
// without hardware, and so integrators can point their own Modbus masters at it. It links COMn
// beside the tool to the terminal and answers Modbus RTU there.
#include "link/hextext.h"
#include "link/mbap.h"
#include "link/numbers.h"
#include "mbaprequest.h"
#include "rtuframer.h"
#include "sensor.h"
#include "sensorbus.h"
#include "serial/portnames.h"
#include "terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <deque>
#include <optional>
#include <random>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

volatile std::sig_atomic_t silenceToggles = 0;

void toggleSilence(int)
{
    silenceToggles = silenceToggles + 1;
}

// --fresh: SIGUSR1 connects the next sensor, as "next" on standard input does.
std::atomic<int> connectsRequested{ 0 }; // lock-free, so safe in a signal handler

void requestConnect(int)
{
    connectsRequested.fetch_add(1);
}

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options
{
    QString dir;
    int port = 1;
    int address = 1;
    int baud = 0;     // 0: no line time
    int onlyBaud = 0; // 0: any rate the master sets
    int refuse = 0;   // 0: answer as the sensor does
    int delayMs = 0;
    int intervalUnitMs = 1000;
    double drop = 0, corrupt = 0, split = 0, stray = 0;
    unsigned seed = 1;
    bool steady = false;
    bool log = false;
    QList<int> stations; // the sensors on the line: --stations, else --address alone
    QList<int> silent;   // among them, those that never answer
    bool fresh = false;  // the stations' sensors factory-fresh at --address, connected one at a time
    int rtuTcp = 0;    // a TCP port on 127.0.0.1 instead of the terminal: RTU frames as they are
    int modbusTcp = 0; // the same, Modbus TCP
    int besideTcp = 0; // a TCP port on 127.0.0.1 beside the terminal: the same sensor, RTU frames
};

void logLine(const Options &options, const char *what, QByteArrayView bytes = {})
{
    if (!options.log)
        return;
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    std::fprintf(stderr, "%s %s%s\n", qPrintable(time), what, qPrintable(lux::receiveTrace(bytes)));
}

// Daylight over the real time of day, with a little noise, so a loop shows live numbers.
void drift(Sensor &sensor, std::mt19937 &random)
{
    const QTime now = QTime::currentTime();
    const double hours = now.msecsSinceStartOfDay() / 3.6e6;
    const double daylight = std::max(0.0, std::sin((hours - 6) / 12 * M_PI));
    std::normal_distribution<double> noise(0, 1);
    const double lux = 40 + 30000 * daylight * (1 + 0.02 * noise(random));
    const double temperature = 1800 + 700 * daylight + 15 * noise(random);
    const double humidity = 6500 - 2000 * daylight + 40 * noise(random);
    const double pressure = 10130 + 5 * noise(random);
    sensor.setMeasurements(quint16(std::clamp(lux, 0.0, 65534.0)), qint16(std::lround(temperature)),
                           quint16(std::clamp(humidity, 0.0, 10000.0)), quint16(pressure));
}

void drift(SensorBus &bus, std::mt19937 &random)
{
    for (Sensor &sensor : bus.sensors())
        drift(sensor, random);
}

// Bytes waiting for their time on the line. Nothing waits across a change of the port's user:
// an answer the program that asked never reads is no answer for the next one.
class Outbox
{
public:
    void add(Clock::time_point due, QByteArray bytes)
    {
        const auto at = std::upper_bound(m_queue.begin(), m_queue.end(), due,
                                         [](Clock::time_point t, const Entry &e) { return t < e.due; });
        m_queue.insert(at, Entry{ due, std::move(bytes) });
    }
    std::optional<Clock::time_point> nextDue() const
    {
        return m_queue.empty() ? std::nullopt : std::optional(m_queue.front().due);
    }
    std::optional<QByteArray> takeDue(Clock::time_point now)
    {
        if (m_queue.empty() || m_queue.front().due > now)
            return std::nullopt;
        QByteArray bytes = std::move(m_queue.front().bytes);
        m_queue.pop_front();
        return bytes;
    }
    void clear() { m_queue.clear(); }

private:
    struct Entry
    {
        Clock::time_point due;
        QByteArray bytes;
    };
    std::deque<Entry> m_queue;
};

// A reply (or an upload frame) through the fault injection and the emulated line time.
void send(Outbox &outbox, const Options &options, QByteArray reply, qsizetype requestBytes, std::mt19937 &random)
{
    std::uniform_real_distribution<double> chance(0, 1);
    if (chance(random) < options.drop) {
        logLine(options, "drop", reply);
        return;
    }
    if (chance(random) < options.corrupt)
        reply[reply.size() - 1] = char(reply[reply.size() - 1] ^ 0x5A);
    if (chance(random) < options.stray)
        reply.prepend(char(random() & 0xFF));

    auto due = Clock::now() + std::chrono::milliseconds(options.delayMs);
    if (options.baud > 0) // 10 bits a byte: the request's time on the line, then the reply's
        due += std::chrono::microseconds(std::llround((requestBytes + reply.size()) * 1e7 / options.baud));

    if (chance(random) < options.split && reply.size() > 2) {
        const qsizetype cut = 1 + qsizetype(random() % quint32(reply.size() - 1));
        outbox.add(due, reply.first(cut));
        outbox.add(due + 5ms, reply.sliced(cut));
    } else {
        outbox.add(due, reply);
    }
}

QString helpText()
{
    return QStringLiteral(
        "Plays the light sensor on a pseudo-terminal and links COMn to it, so luxtool (or any\n"
        "Modbus RTU master) can be used without hardware. Also in luxsim(1).\n"
        "\n"
        "Registers, read with function 3 or 4 (any run within 0-7):\n"
        "  0  illuminance, lux\n"
        "  1  temperature, 0.01 C, signed (2345 = 23.45)\n"
        "  2  humidity, 0.01 % RH (6000 = 60.00)\n"
        "  3  pressure, 0.01 kPa (10130 = 101.30)\n"
        "  4  range scaling x 10000 (10000 = 1.0000)        written at 0A04, 2000-50000\n"
        "  5  communication mode: 1 query, 2 active upload  written at 0A05, 1-2\n"
        "  6  upload interval, in --interval-unit           written at 0A06, 1-65000\n"
        "  7  offset, 1000 in the middle                    written at 0A07, 50-2000\n"
        "Writes of 0A04-0A07: function 6 (the request echoed) or 16 (address, function, start\n"
        "  and quantity echoed; every value written or none).\n"
        "Address register 0B00: the bus address, 1-35, function 6 only; echoed from the old\n"
        "  address, the new one answers from the next request.\n"
        "Address read: function 25 hex at address FA (FA 25 02 00 00 01 99 FE) answers\n"
        "  FA 25 01 <address> <CRC>, whatever the bus address.\n"
        "Active upload (mode 2): every interval x --interval-unit ms, <address> 03 06\n"
        "  <registers 0-2> <CRC>, as the answer to a read of 0-2; pushed only while a program\n"
        "  has the port open, the first one interval after it opened it or mode 2 was written.\n"
        "Broadcast (address 0): writes applied, never answered; anything else ignored.\n"
        "Frames end after 3.5 characters (10 bits each) of silence at --baud (--only-baud,\n"
        "  else 9600, when --baud is 0), at least 2 ms; requests sent back to back are one bad\n"
        "  frame. No answer to a frame shorter than 4 bytes, with a bad CRC or for another\n"
        "  address.\n"
        "Exceptions, checked in this order: 01 any other function at the bus address, whatever\n"
        "  the frame's length; 03 a quantity of 0 or above 125 (123 for function 16), a frame\n"
        "  whose length does not fit its function; 02 a register outside the map (a read\n"
        "  beyond 7, a write outside 0A04-0A07 and 0B00, function 16 outside 0A04-0A07); 03 a\n"
        "  value outside the register's range.\n"
        "Nothing stale: what a program has not read when it closes the port is thrown away, so\n"
        "  the next program to open it finds nothing waiting.");
}

bool parseOptions(const QCoreApplication &app, Options &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(helpText());
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("Directory for the COMn link (default: where luxtool looks: beside it, or ~/.config/luxtool for an installed copy)."), QStringLiteral("DIR"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port number n of the COMn link (default 1)."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Bus address, 1-247 (default 1)."), QStringLiteral("A"), QStringLiteral("1"));
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("Emulate line time at this rate: every reply waits (request + reply bytes) x 10 bits / rate (default 0: none)."), QStringLiteral("RATE"), QStringLiteral("0"));
    const QCommandLineOption onlyBaud(QStringLiteral("only-baud"), QStringLiteral("Answer only a master that set this rate on the port, as a sensor set to it; at any other rate it hears nothing and pushes nothing (default 0: any rate)."), QStringLiteral("RATE"), QStringLiteral("0"));
    const QCommandLineOption refuse(QStringLiteral("refuse"), QStringLiteral("Answer every request at the bus address with this exception code (1-255) and change nothing; broadcasts are ignored, the address read still answers."), QStringLiteral("CODE"), QStringLiteral("0"));
    const QCommandLineOption delay(QStringLiteral("delay"), QStringLiteral("Extra response delay in milliseconds (default 0)."), QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption unit(QStringLiteral("interval-unit"), QStringLiteral("Milliseconds per unit of the upload interval parameter (default 1000: seconds)."), QStringLiteral("MS"), QStringLiteral("1000"));
    const QCommandLineOption drop(QStringLiteral("drop"), QStringLiteral("Fraction of replies not sent (0-1)."), QStringLiteral("P"), QStringLiteral("0"));
    const QCommandLineOption corrupt(QStringLiteral("corrupt"), QStringLiteral("Fraction of replies sent with a wrong CRC (0-1)."), QStringLiteral("P"), QStringLiteral("0"));
    const QCommandLineOption split(QStringLiteral("split"), QStringLiteral("Fraction of replies sent in two pieces 5 ms apart (0-1)."), QStringLiteral("P"), QStringLiteral("0"));
    const QCommandLineOption stray(QStringLiteral("stray"), QStringLiteral("Fraction of replies preceded by a stray byte (0-1)."), QStringLiteral("P"), QStringLiteral("0"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the noise and of the faults, for repeatable runs (default 1)."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption steady(QStringLiteral("steady"), QStringLiteral("Hold fixed values (500 lx, 23.45, 60.00, 101.30) instead of a daylight curve."));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Print every frame in and out as hex, and the port's opening and closing, with a timestamp, on standard error."));
    const QCommandLineOption rtuTcp(QStringLiteral("rtu-tcp"), QStringLiteral("Listen on 127.0.0.1:PORT instead of a terminal, RTU frames over TCP as a transparent serial server passes them; one client at a time (no COMn link)."), QStringLiteral("PORT"), QStringLiteral("0"));
    const QCommandLineOption modbusTcp(QStringLiteral("modbus-tcp"), QStringLiteral("Listen on 127.0.0.1:PORT as a Modbus TCP server (unit id = address; FA for the address read); one client at a time, no active upload."), QStringLiteral("PORT"), QStringLiteral("0"));
    const QCommandLineOption besideTcp(QStringLiteral("beside-rtu-tcp"), QStringLiteral("Also listen on 127.0.0.1:PORT beside the terminal: the same sensor (its parameters and address shared), RTU frames over TCP, one client at a time, while the terminal's program holds COMn."), QStringLiteral("PORT"), QStringLiteral("0"));
    const QCommandLineOption stations(QStringLiteral("stations"), QStringLiteral("Several sensors on the one line, at these addresses (1-5, 1,3,7), lux 500 at the first and 100 more at each next; the address read is answered only when one plays."), QStringLiteral("LIST"));
    const QCommandLineOption fresh(QStringLiteral("fresh"), QStringLiteral("Factory-fresh sensors for commissioning: as many as --stations lists, all at --address (default 1), none connected. \"next\" (or \"next N\") on standard input, or SIGUSR1, connects the next one (N at once); the address read reaches only those connected last, the ones before stay on the line at the address they were given."));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("The sensor at this address (one of --stations) is dead: it never answers (without --fresh, SIGUSR1 brings it back and the next SIGUSR1 silences it again). May be given more than once."), QStringLiteral("A"));
    parser.addOptions({ dir, port, address, baud, onlyBaud, refuse, delay, unit, drop, corrupt, split, stray, seed, steady, log, rtuTcp, modbusTcp, besideTcp, stations, silent, fresh });
    parser.process(app);

    bool ok = true;
    auto number = [&](const QCommandLineOption &option, int low, int high) {
        bool good = false;
        const int value = parser.value(option).toInt(&good);
        if (!good || value < low || value > high) {
            std::fprintf(stderr, "luxsim: --%s must be a whole number in %d..%d\n",
                         qPrintable(option.names().first()), low, high);
            ok = false;
        }
        return value;
    };
    auto fraction = [&](const QCommandLineOption &option) {
        bool good = false;
        const double value = parser.value(option).toDouble(&good);
        if (!good || value < 0 || value > 1) {
            std::fprintf(stderr, "luxsim: --%s must be a fraction in 0..1\n", qPrintable(option.names().first()));
            ok = false;
        }
        return value;
    };
    options.dir = parser.isSet(dir)
        ? parser.value(dir)
        : settingsDirectory(QCoreApplication::applicationDirPath(),
                            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/luxtool"));
    options.port = number(port, 1, 255);
    options.address = number(address, 1, 247);
    options.baud = number(baud, 0, 4000000);
    options.onlyBaud = number(onlyBaud, 0, 4000000);
    options.refuse = number(refuse, 0, 255);
    options.delayMs = number(delay, 0, 60000);
    options.intervalUnitMs = number(unit, 1, 3600000);
    options.drop = fraction(drop);
    options.corrupt = fraction(corrupt);
    options.split = fraction(split);
    options.stray = fraction(stray);
    options.seed = unsigned(number(seed, 0, std::numeric_limits<int>::max()));
    options.steady = parser.isSet(steady);
    options.log = parser.isSet(log);
    options.stations = parser.isSet(stations) ? lux::parseStationList(parser.value(stations)) : QList<int>{ options.address };
    if (options.stations.isEmpty()) {
        std::fprintf(stderr, "luxsim: --stations must list addresses 1-247, such as 1-5 or 1,3,7\n");
        ok = false;
    }
    for (const QString &text : parser.values(silent)) {
        bool good = false;
        const int a = text.toInt(&good);
        if (!good || !options.stations.contains(a)) {
            std::fprintf(stderr, "luxsim: --silent %s is not one of the stations\n", qPrintable(text));
            ok = false;
        }
        options.silent << a;
    }
    options.fresh = parser.isSet(fresh);
    if (options.fresh && !options.silent.isEmpty()) {
        std::fprintf(stderr, "luxsim: --fresh sensors are connected one at a time; --silent does not apply\n");
        ok = false;
    }
    options.rtuTcp = number(rtuTcp, 0, 65535);
    options.modbusTcp = number(modbusTcp, 0, 65535);
    if (options.fresh && (options.rtuTcp > 0 || options.modbusTcp > 0)) {
        std::fprintf(stderr, "luxsim: --fresh plays on the terminal only\n");
        ok = false;
    }
    if (options.rtuTcp > 0 && options.modbusTcp > 0) {
        std::fprintf(stderr, "luxsim: --rtu-tcp or --modbus-tcp, not both\n");
        ok = false;
    }
    options.besideTcp = number(besideTcp, 0, 65535);
    if (options.besideTcp > 0 && (options.rtuTcp > 0 || options.modbusTcp > 0)) {
        std::fprintf(stderr, "luxsim: --beside-rtu-tcp goes with the terminal, not with --rtu-tcp or --modbus-tcp\n");
        ok = false;
    }
    return ok;
}

timespec timeout(Clock::duration wait)
{
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(wait, Clock::duration::zero()));
    return timespec{ time_t(nanos.count() / 1'000'000'000), long(nanos.count() % 1'000'000'000) };
}

QString addressesText(const Options &options)
{
    if (options.fresh)
        return QStringLiteral("%1 factory-fresh sensors at address %2, none connected (\"next\" or SIGUSR1 connects one)")
            .arg(options.stations.size())
            .arg(options.address);
    if (options.stations.size() == 1)
        return QStringLiteral("address %1").arg(options.stations.first());
    QStringList all;
    for (const int a : options.stations)
        all << QString::number(a) + (options.silent.contains(a) ? QStringLiteral(" (silent)") : QString());
    return QStringLiteral("stations ") + all.join(QStringLiteral(", "));
}

// A listening socket on 127.0.0.1:port, or -1 (said on standard error).
int listenLoopback(int port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(quint16(port));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || ::listen(listener, 1) != 0) {
        std::perror("luxsim: listen");
        if (listener >= 0)
            ::close(listener);
        return -1;
    }
    return listener;
}

// The sensor behind a TCP port on loopback: RTU frames cut by silence as on the terminal, or
// Modbus TCP frames cut by their length. One client at a time; what it leaves unread goes with it.
int serveTcp(const Options &options, SensorBus &sensor, std::mt19937 &random)
{
    const bool mbap = options.modbusTcp > 0;
    const int port = mbap ? options.modbusTcp : options.rtuTcp;
    const int on = 1;
    const int listener = listenLoopback(port);
    if (listener < 0)
        return 1;
    std::printf("luxsim: listening on 127.0.0.1:%d (%s), %s\n", port, mbap ? "Modbus TCP" : "RTU over TCP", qPrintable(addressesText(options)));
    std::fflush(stdout);

    RtuFramer framer(RtuFramer::silenceAt(options.baud));
    Outbox outbox;
    QByteArray pending; // Modbus TCP bytes not yet a whole frame
    int client = -1;
    constexpr auto noUpload = Clock::time_point::max();
    Clock::time_point nextUpload = noUpload;
    const auto answer = [&](const QByteArray &frame, quint16 transaction) {
        logLine(options, "in ", frame);
        if (!options.steady)
            drift(sensor, random);
        sensor.followSilenceToggles(int(silenceToggles));
        if (auto reply = sensor.answer(frame))
            send(outbox, options, mbap ? lux::mbapOfRtu(transaction, *reply) : *std::move(reply), frame.size(), random);
    };
    const auto hangUp = [&] {
        ::close(client);
        client = -1;
        framer.endFrame();
        framer.takeFrames(Clock::now());
        outbox.clear();
        pending.clear();
        nextUpload = noUpload;
        logLine(options, "connection closed");
    };

    while (!stopRequested) {
        auto now = Clock::now();
        Clock::time_point wake = now + 100ms;
        for (const auto &due : { framer.frameEnd(), outbox.nextDue() })
            if (due)
                wake = std::min(wake, *due);
        wake = std::min(wake, nextUpload);
        pollfd fds[2] = { { client < 0 ? listener : -1, POLLIN, 0 }, { client, POLLIN, 0 } };
        const timespec wait = timeout(wake - now);
        ::ppoll(fds, 2, &wait, nullptr);
        now = Clock::now();

        if (client < 0 && (fds[0].revents & POLLIN)) {
            client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                logLine(options, "connection opened");
            }
        }
        if (client >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[4096];
            const ssize_t got = ::read(client, buffer, sizeof buffer);
            if (got <= 0) {
                hangUp();
                continue;
            }
            if (!mbap) {
                framer.feed(QByteArrayView(buffer, got), now);
            } else {
                pending.append(buffer, got);
                for (qsizetype length = lux::mbapFrameLength(pending); length > 0 && pending.size() >= length;
                     length = lux::mbapFrameLength(pending)) {
                    const QByteArray frame = pending.first(length);
                    pending.remove(0, length);
                    const QByteArray rtu = rtuOfMbap(frame);
                    if (lux::mbapProtocol(frame) == lux::kMbapProtocol && !rtu.isEmpty())
                        answer(rtu, lux::mbapTransaction(frame));
                }
            }
        }
        for (const QByteArray &frame : framer.takeFrames(now))
            answer(frame, 0);
        while (const auto bytes = outbox.takeDue(now)) {
            logLine(options, "out", *bytes);
            if (client >= 0) {
                [[maybe_unused]] const ssize_t sent = ::write(client, bytes->constData(), size_t(bytes->size()));
            }
        }
        // A transparent server passes on what the sensor pushes; a Modbus TCP server has no way to.
        if (!mbap && client >= 0 && sensor.uploading()) {
            const auto interval = std::chrono::milliseconds(qint64(std::max<quint16>(1, sensor.uploadInterval())) * options.intervalUnitMs);
            if (nextUpload == noUpload) {
                nextUpload = now + interval;
            } else if (now >= nextUpload) {
                send(outbox, options, sensor.uploadFrame(), 0, random);
                nextUpload += interval;
                if (nextUpload < now)
                    nextUpload = now + interval;
            }
        } else {
            nextUpload = noUpload;
        }
    }
    if (client >= 0)
        ::close(client);
    ::close(listener);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("luxsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUX_VERSION));
    Options options;
    if (!parseOptions(app, options))
        return 2;

    if (options.rtuTcp > 0 || options.modbusTcp > 0) {
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
        std::signal(SIGHUP, requestStop);
        std::signal(SIGUSR1, toggleSilence);
        std::signal(SIGPIPE, SIG_IGN); // a client gone mid-write is a closed connection, not the end
        SensorBus sensor(options.stations, options.silent);
        if (options.refuse > 0)
            sensor.refuseWith(quint8(options.refuse));
        std::mt19937 random(options.seed);
        return serveTcp(options, sensor, random);
    }

    Terminal terminal;
    if (!terminal.isValid()) {
        std::perror("luxsim: openpty");
        return 1;
    }

    // Before the link exists, so that whoever sees it can stop luxsim cleanly. SIGHUP too:
    // closing the terminal luxsim was started from must not leave a dangling COMn.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    std::signal(SIGHUP, requestStop);
    std::signal(SIGUSR1, toggleSilence);

    // Before the link: a port that is taken ends luxsim before anyone sees COMn.
    const int besideListener = options.besideTcp > 0 ? listenLoopback(options.besideTcp) : -1;
    if (options.besideTcp > 0 && besideListener < 0)
        return 1;
    if (besideListener >= 0)
        std::signal(SIGPIPE, SIG_IGN); // a client gone mid-write is a closed connection, not the end

    const QString link = QDir(options.dir).filePath(portName(options.port));
    const QFileInfo existing(link);
    if (existing.exists() || existing.isSymLink()) {
        if (!existing.isSymLink()) {
            std::fprintf(stderr, "luxsim: %s exists and is not a link; not replacing it\n", qPrintable(link));
            return 1;
        }
        QFile::remove(link);
    }
    if (!QFile::link(terminal.slavePath(), link)) {
        std::fprintf(stderr, "luxsim: cannot create %s\n", qPrintable(link));
        return 1;
    }
    std::printf("luxsim: %s -> %s, %s\n", qPrintable(link), qPrintable(terminal.slavePath()), qPrintable(addressesText(options)));
    if (besideListener >= 0)
        std::printf("luxsim: the same sensor also on 127.0.0.1:%d (RTU over TCP)\n", options.besideTcp);
    std::fflush(stdout);

    SensorBus sensor = options.fresh ? SensorBus::fresh(int(options.stations.size()), quint8(options.address))
                                     : SensorBus(options.stations, options.silent);
    if (options.refuse > 0)
        sensor.refuseWith(quint8(options.refuse));
    std::signal(SIGUSR1, options.fresh ? requestConnect : toggleSilence);
    bool controlOpen = options.fresh; // standard input, until it ends
    QByteArray control;
    const auto connectSensors = [&](int count) {
        const int before = sensor.connectedCount();
        const int now = sensor.connectNext(count);
        std::printf("luxsim: %d of %d sensors connected%s\n", now, int(options.stations.size()),
                    now == before ? " (no more to connect)" : "");
        std::fflush(stdout);
    };
    std::mt19937 random(options.seed);
    const int framingRate = options.baud > 0 ? options.baud : options.onlyBaud;
    RtuFramer framer(RtuFramer::silenceAt(framingRate));
    Outbox outbox;
    bool portOpen = false;
    // Pushed frames count from the moment uploading starts or a program opens the port, so a
    // program that opens the port and asks at once gets its answer before the first push.
    constexpr auto noUpload = Clock::time_point::max();
    Clock::time_point nextUpload = noUpload;

    // A master at another rate than --only-baud sends and hears only noise, which a device's
    // receiver throws away before framing.
    auto rateMatches = [&] { return options.onlyBaud == 0 || terminal.farEndRate() == options.onlyBaud; };
    auto receive = [&](const QByteArray &bytes, Clock::time_point at) {
        if (bytes.isEmpty())
            return;
        if (rateMatches())
            framer.feed(bytes, at);
        else
            logLine(options, qPrintable(QStringLiteral("not heard at %1 baud:").arg(terminal.farEndRate())), bytes);
    };
    auto handle = [&](const QByteArray &frame, bool replyWanted) {
        logLine(options, "in ", frame);
        if (!options.steady)
            drift(sensor, random);
        sensor.followSilenceToggles(int(silenceToggles));
        if (auto reply = sensor.answer(frame); reply && replyWanted)
            send(outbox, options, *std::move(reply), frame.size(), random);
    };

    // The TCP client beside the terminal: its own framing and replies, the one sensor.
    int besideClient = -1;
    RtuFramer besideFramer(RtuFramer::silenceAt(options.baud));
    Outbox besideOutbox;
    Clock::time_point nextBesideUpload = Clock::time_point::max();
    const auto hangUpBeside = [&] {
        ::close(besideClient);
        besideClient = -1;
        besideFramer.endFrame();
        besideFramer.takeFrames(Clock::now());
        besideOutbox.clear();
        nextBesideUpload = Clock::time_point::max();
        logLine(options, "connection closed");
    };

    while (!stopRequested) {
        auto now = Clock::now();
        // Without a watch on the port's opening, look again soon; with one, the watch wakes us.
        Clock::time_point wake = now + (terminal.watch() >= 0 || portOpen ? 100ms : 5ms);
        for (const auto &due : { framer.frameEnd(), outbox.nextDue(), besideFramer.frameEnd(), besideOutbox.nextDue() })
            if (due)
                wake = std::min(wake, *due);
        wake = std::min({ wake, nextUpload, nextBesideUpload });

        // While nobody has the port open the master reports a hang-up on every poll; it is
        // polled only while somebody does.
        pollfd fds[5] = { { terminal.watch(), POLLIN, 0 }, { portOpen ? terminal.master() : -1, POLLIN, 0 },
                          { besideClient < 0 ? besideListener : -1, POLLIN, 0 }, { besideClient, POLLIN, 0 },
                          { controlOpen ? STDIN_FILENO : -1, POLLIN, 0 } };
        const timespec wait = timeout(wake - now);
        ::ppoll(fds, 5, &wait, nullptr);
        now = Clock::now();

        if (besideListener >= 0 && besideClient < 0 && (fds[2].revents & POLLIN)) {
            besideClient = ::accept4(besideListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (besideClient >= 0) {
                const int on = 1;
                ::setsockopt(besideClient, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                logLine(options, "connection opened");
            }
        }
        if (besideClient >= 0 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[4096];
            const ssize_t got = ::read(besideClient, buffer, sizeof buffer);
            if (got <= 0)
                hangUpBeside();
            else
                besideFramer.feed(QByteArrayView(buffer, got), now);
        }
        for (const QByteArray &frame : besideFramer.takeFrames(now)) {
            logLine(options, "in ", frame);
            if (!options.steady)
                drift(sensor, random);
            sensor.followSilenceToggles(int(silenceToggles));
            if (auto reply = sensor.answer(frame); reply && besideClient >= 0)
                send(besideOutbox, options, *std::move(reply), frame.size(), random);
        }
        while (const auto bytes = besideOutbox.takeDue(now)) {
            logLine(options, "out", *bytes);
            if (besideClient >= 0) {
                [[maybe_unused]] const ssize_t sent = ::write(besideClient, bytes->constData(), size_t(bytes->size()));
            }
        }
        if (besideClient >= 0 && sensor.uploading()) {
            const auto interval = std::chrono::milliseconds(qint64(std::max<quint16>(1, sensor.uploadInterval())) * options.intervalUnitMs);
            if (nextBesideUpload == Clock::time_point::max()) {
                nextBesideUpload = now + interval;
            } else if (now >= nextBesideUpload) {
                send(besideOutbox, options, sensor.uploadFrame(), 0, random);
                nextBesideUpload += interval;
                if (nextBesideUpload < now)
                    nextBesideUpload = now + interval;
            }
        } else {
            nextBesideUpload = Clock::time_point::max();
        }

        if (options.fresh) {
            for (int asked = connectsRequested.exchange(0); asked > 0; --asked)
                connectSensors(1);
            if (fds[4].revents & (POLLIN | POLLHUP)) {
                char buffer[256];
                const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (got <= 0)
                    controlOpen = false;
                else
                    control.append(buffer, got);
                for (qsizetype end = control.indexOf('\n'); end >= 0; end = control.indexOf('\n')) {
                    const QList<QByteArray> words = control.left(end).simplified().split(' ');
                    control.remove(0, end + 1);
                    if (words.value(0) != "next")
                        continue;
                    bool good = true;
                    const int count = words.size() > 1 ? words[1].toInt(&good) : 1;
                    if (good && count > 0)
                        connectSensors(count);
                }
            }
        }

        const Terminal::Changes changes = terminal.changesSinceLastLook();
        const bool closed = changes.closed;
        const bool farEndOpen = terminal.farEndOpen();
        // A program that left and the next one that opened the port, both before this look (a
        // loaded machine): what is queued is the newcomer's request, the one left to answer it.
        const bool takenOver = closed && changes.openedSinceClose && farEndOpen;
        QByteArray arrived;
        if (portOpen || closed)
            arrived = terminal.readAvailable();
        if (!takenOver)
            receive(arrived, now);
        if (closed || (portOpen && !farEndOpen)) {
            // Whatever the leaving program sent still counts (a broadcast write, say); nothing
            // it was to read may reach the next one.
            framer.endFrame();
            for (const QByteArray &frame : framer.takeFrames(now))
                handle(frame, false);
            outbox.clear();
            terminal.discardUnread();
            portOpen = false;
            logLine(options, "port closed");
        }
        if (!portOpen && farEndOpen) {
            terminal.discardUnread();
            portOpen = true;
            logLine(options, "port opened");
        }
        if (takenOver)
            receive(arrived, now);

        for (const QByteArray &frame : framer.takeFrames(now))
            handle(frame, portOpen);
        while (const auto bytes = outbox.takeDue(now)) {
            logLine(options, "out", *bytes);
            terminal.write(*bytes);
        }

        if (sensor.uploading() && portOpen) {
            const auto interval = std::chrono::milliseconds(qint64(std::max<quint16>(1, sensor.uploadInterval())) * options.intervalUnitMs);
            if (nextUpload == noUpload) {
                nextUpload = now + interval;
            } else if (now >= nextUpload) {
                if (rateMatches()) {
                    if (!options.steady)
                        drift(sensor, random);
                    send(outbox, options, sensor.uploadFrame(), 0, random);
                }
                nextUpload += interval;
                if (nextUpload < now)
                    nextUpload = now + interval;
            }
        } else {
            nextUpload = noUpload;
        }
    }

    if (besideClient >= 0)
        ::close(besideClient);
    if (besideListener >= 0)
        ::close(besideListener);
    QFile::remove(link);
    return 0;
}
