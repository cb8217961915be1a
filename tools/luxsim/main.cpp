// luxsim: plays the light sensor on a pseudo-terminal, so the tool can be tried, taught and tested
// without hardware. It links COMn beside the tool to the terminal and answers Modbus RTU there.
#include "link/crc16.h"
#include "link/hextext.h"
#include "sensor.h"
#include "serial/portnames.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

using Clock = std::chrono::steady_clock;

struct Options
{
    QString dir;
    int port = 1;
    int address = 1;
    int baud = 0;        // 0: no line time
    int delayMs = 0;
    int intervalUnitMs = 1000;
    double drop = 0, corrupt = 0, split = 0, stray = 0;
    unsigned seed = 1;
    bool steady = false;
    bool log = false;
};

void logFrame(const Options &options, const char *direction, QByteArrayView bytes)
{
    if (!options.log)
        return;
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    std::fprintf(stderr, "%s %s%s\n", qPrintable(time), direction, qPrintable(lux::receiveTrace(bytes)));
}

void writeAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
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

void send(int fd, const Options &options, QByteArray reply, int requestBytes, std::mt19937 &random)
{
    std::uniform_real_distribution<double> chance(0, 1);
    if (chance(random) < options.drop) {
        logFrame(options, "drop", reply);
        return;
    }
    if (chance(random) < options.corrupt)
        reply[reply.size() - 1] = char(reply[reply.size() - 1] ^ 0x5A);
    if (chance(random) < options.stray)
        reply.prepend(char(random() & 0xFF));

    int waitMs = options.delayMs;
    if (options.baud > 0) // 10 bits a byte: the request's time on the line, then the reply's
        waitMs += int(std::lround((requestBytes + reply.size()) * 10000.0 / options.baud));
    if (waitMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));

    logFrame(options, "out", reply);
    if (chance(random) < options.split && reply.size() > 2) {
        const qsizetype cut = 1 + qsizetype(random() % quint32(reply.size() - 1));
        writeAll(fd, QByteArrayView(reply).first(cut));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        writeAll(fd, QByteArrayView(reply).sliced(cut));
    } else {
        writeAll(fd, reply);
    }
}

bool parseOptions(const QCoreApplication &app, Options &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays the light sensor on a pseudo-terminal and links COMn to it, so luxtool can be used "
        "without hardware.\n"
        "Answers at its bus address: function 3 (or 4) reads of registers 0-3 (illuminance in lux, "
        "temperature and humidity in hundredths, pressure in hundredths of kPa) and 4-7 (the four "
        "parameters); function 6 writes of 0A04-0A07 (parameters) and 0B00 (its address, 1-35), "
        "each echoed; function 25 hex at address FA (its address in byte 3). Frames with a bad CRC "
        "or for another address are ignored. With communication mode 2 (register 0A05) it pushes a "
        "three-register frame every interval (register 0A06) x --interval-unit milliseconds."));
    parser.addHelpOption();
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("Directory for the COMn link (default: where luxtool looks: beside it, or ~/.config/luxtool for an installed copy)."), QStringLiteral("DIR"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port number n of the COMn link (default 1)."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Bus address, 1-247 (default 1)."), QStringLiteral("A"), QStringLiteral("1"));
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("Emulate line time at this rate: every reply waits (request + reply bytes) x 10 bits / rate (default 0: none)."), QStringLiteral("RATE"), QStringLiteral("0"));
    const QCommandLineOption delay(QStringLiteral("delay"), QStringLiteral("Extra response delay in milliseconds (default 0)."), QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption unit(QStringLiteral("interval-unit"), QStringLiteral("Milliseconds per unit of the upload interval parameter (default 1000: seconds)."), QStringLiteral("MS"), QStringLiteral("1000"));
    const QCommandLineOption drop(QStringLiteral("drop"), QStringLiteral("Fraction of replies not sent (0-1)."), QStringLiteral("P"), QStringLiteral("0"));
    const QCommandLineOption corrupt(QStringLiteral("corrupt"), QStringLiteral("Fraction of replies sent with a wrong CRC (0-1)."), QStringLiteral("P"), QStringLiteral("0"));
    const QCommandLineOption split(QStringLiteral("split"), QStringLiteral("Fraction of replies sent in two pieces 5 ms apart (0-1)."), QStringLiteral("P"), QStringLiteral("0"));
    const QCommandLineOption stray(QStringLiteral("stray"), QStringLiteral("Fraction of replies preceded by a stray byte (0-1)."), QStringLiteral("P"), QStringLiteral("0"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the noise and of the faults, for repeatable runs (default 1)."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption steady(QStringLiteral("steady"), QStringLiteral("Hold fixed values (500 lx, 23.45, 60.00, 101.30) instead of a daylight curve."));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Print every frame in and out as hex, with a timestamp, on standard error."));
    parser.addOptions({ dir, port, address, baud, delay, unit, drop, corrupt, split, stray, seed, steady, log });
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
    options.delayMs = number(delay, 0, 60000);
    options.intervalUnitMs = number(unit, 1, 3600000);
    options.drop = fraction(drop);
    options.corrupt = fraction(corrupt);
    options.split = fraction(split);
    options.stray = fraction(stray);
    options.seed = unsigned(number(seed, 0, std::numeric_limits<int>::max()));
    options.steady = parser.isSet(steady);
    options.log = parser.isSet(log);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("luxsim"));
    Options options;
    if (!parseOptions(app, options))
        return 2;

    int master = -1;
    int slave = -1;
    char slaveName[256] = {};
    if (openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
        std::perror("luxsim: openpty");
        return 1;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    // Our own slave descriptor stays open, so the master never reads end-of-file while the tool
    // closes and reopens the port.

    // Before the link exists, so that whoever sees it can stop luxsim cleanly. SIGHUP too:
    // closing the terminal luxsim was started from must not leave a dangling COMn.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    std::signal(SIGHUP, requestStop);

    const QString link = QDir(options.dir).filePath(QStringLiteral("COM%1").arg(options.port));
    const QFileInfo existing(link);
    if (existing.exists() || existing.isSymLink()) {
        if (!existing.isSymLink()) {
            std::fprintf(stderr, "luxsim: %s exists and is not a link; not replacing it\n", qPrintable(link));
            return 1;
        }
        QFile::remove(link);
    }
    if (!QFile::link(QString::fromLocal8Bit(slaveName), link)) {
        std::fprintf(stderr, "luxsim: cannot create %s\n", qPrintable(link));
        return 1;
    }
    std::printf("luxsim: %s -> %s, address %d\n", qPrintable(link), slaveName, options.address);
    std::fflush(stdout);

    Sensor sensor(quint8(options.address));
    std::mt19937 random(options.seed);
    QByteArray buffer;
    Clock::time_point lastByte = Clock::now();
    Clock::time_point nextUpload = Clock::now();
    bool wasUploading = false;
    // Modbus ends a frame with 3.5 characters of silence; 20 ms is well beyond that at 4800 baud.
    constexpr auto frameGap = std::chrono::milliseconds(20);

    while (!stopRequested) {
        const auto now = Clock::now();
        auto wait = std::chrono::milliseconds(100);
        if (!buffer.isEmpty())
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(lastByte + frameGap - now));
        if (sensor.uploading())
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(nextUpload - now));
        pollfd pfd{ master, POLLIN, 0 };
        const int ready = ::poll(&pfd, 1, int(std::max<qint64>(0, wait.count())));
        if (ready > 0 && (pfd.revents & POLLIN)) {
            char chunk[512];
            const ssize_t n = ::read(master, chunk, sizeof chunk);
            if (n > 0) {
                buffer.append(chunk, n);
                lastByte = Clock::now();
            }
        }

        // Every request is 8 bytes; slide over anything that is not one.
        while (buffer.size() >= 8) {
            const QByteArray candidate = buffer.first(8);
            if (!lux::hasValidCrc(candidate)) {
                buffer.remove(0, 1);
                continue;
            }
            buffer.remove(0, 8);
            logFrame(options, "in ", candidate);
            if (!options.steady)
                drift(sensor, random);
            if (const auto reply = sensor.answer(candidate))
                send(master, options, *reply, 8, random);
        }
        if (!buffer.isEmpty() && Clock::now() - lastByte >= frameGap) {
            logFrame(options, "skip", buffer);
            buffer.clear();
        }

        if (sensor.uploading()) {
            const auto interval = std::chrono::milliseconds(qint64(std::max<quint16>(1, sensor.uploadInterval())) * options.intervalUnitMs);
            if (!wasUploading)
                nextUpload = Clock::now() + interval;
            else if (Clock::now() >= nextUpload) {
                if (!options.steady)
                    drift(sensor, random);
                send(master, options, sensor.uploadFrame(), 0, random);
                nextUpload += interval;
                if (nextUpload < Clock::now())
                    nextUpload = Clock::now() + interval;
            }
        }
        wasUploading = sensor.uploading();
    }

    QFile::remove(link);
    ::close(master);
    ::close(slave);
    return 0;
}
