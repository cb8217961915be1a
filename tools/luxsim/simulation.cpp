// luxsim's options, the sensor's drift and the faults it injects, shared by its ways of answering.
#include "simulation.h"

#include "link/hextext.h"
#include "link/numbers.h"
#include "serial/portnames.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

using namespace std::chrono_literals;

volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t silenceToggles = 0;
std::atomic<int> connectsRequested{ 0 };

namespace {

// Daylight over the real time of day, with a little noise, so a loop shows live numbers.
void drift(Sensor &sensor, std::mt19937 &random)
{
    const QTime now = QTime::currentTime();
    const double hours = now.msecsSinceStartOfDay() / 3.6e6;
    const double daylight = std::max(0.0, std::sin((hours - 6) / 12 * std::numbers::pi));
    std::normal_distribution<double> noise(0, 1);
    const double lux = 40 + 30000 * daylight * (1 + 0.02 * noise(random));
    const double temperature = 1800 + 700 * daylight + 15 * noise(random);
    const double humidity = 6500 - 2000 * daylight + 40 * noise(random);
    const double pressure = 10130 + 5 * noise(random);
    sensor.setMeasurements(quint16(std::clamp(lux, 0.0, 65534.0)), qint16(std::lround(temperature)),
                           quint16(std::clamp(humidity, 0.0, 10000.0)), quint16(pressure));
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

} // namespace

void logLine(const Options &options, const char *what, QByteArrayView bytes)
{
    if (!options.log)
        return;
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    std::fprintf(stderr, "%s %s%s\n", qPrintable(time), what, qPrintable(lux::receiveTrace(bytes)));
}

void drift(SensorBus &bus, std::mt19937 &random)
{
    for (Sensor &sensor : bus.sensors())
        drift(sensor, random);
}

void Outbox::add(Clock::time_point due, QByteArray bytes)
{
    const auto at = std::upper_bound(m_queue.begin(), m_queue.end(), due,
                                     [](Clock::time_point t, const Entry &e) { return t < e.due; });
    m_queue.insert(at, Entry{ due, std::move(bytes) });
}

bool UploadClock::due(bool listening, Clock::time_point now, const SensorBus &sensor, const Options &options)
{
    if (!listening || !sensor.uploading()) {
        stop();
        return false;
    }
    const auto interval = std::chrono::milliseconds(qint64(std::max<quint16>(1, sensor.uploadInterval())) * options.intervalUnitMs);
    if (m_next == kStopped) {
        m_next = now + interval;
        return false;
    }
    if (now < m_next)
        return false;
    m_next += interval;
    if (m_next < now)
        m_next = now + interval;
    return true;
}

std::optional<QByteArray> Outbox::takeDue(Clock::time_point now)
{
    if (m_queue.empty() || m_queue.front().due > now)
        return std::nullopt;
    QByteArray bytes = std::move(m_queue.front().bytes);
    m_queue.pop_front();
    return bytes;
}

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
    // Said on the standard streams everywhere: Qt's own --help and --version show a message box on
    // Windows when the program has no console window, which a console program under wine has not.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "luxsim: %s\n", qPrintable(parser.errorText()));
        std::exit(1);
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        std::exit(0);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("luxsim %s\n", qPrintable(QCoreApplication::applicationVersion()));
        std::exit(0);
    }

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
