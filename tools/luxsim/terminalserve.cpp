// luxsim on a pseudo-terminal: COMn beside the tool links to it, and the sensor answers there.
#include "loopback.h"
#include "rtuframer.h"
#include "serial/portnames.h"
#include "simulation.h"
#include "terminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include <poll.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr auto kEarlyWake = std::chrono::microseconds(250);

timespec timeout(Clock::duration wait)
{
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(wait, Clock::duration::zero()));
    return timespec{ time_t(nanos.count() / 1'000'000'000), long(nanos.count() % 1'000'000'000) };
}

} // namespace

int serveTerminal(const Options &options)
{
    Terminal terminal;
    if (!terminal.isValid()) {
        std::perror("luxsim: openpty");
        return 1;
    }

    // Before the link: a port that is taken ends luxsim before anyone sees COMn.
    const loopback::Socket besideListener = options.besideTcp > 0 ? loopback::listen(options.besideTcp) : loopback::kNone;
    if (options.besideTcp > 0 && besideListener == loopback::kNone)
        return 1;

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
    if (besideListener != loopback::kNone)
        std::printf("luxsim: the same sensor also on 127.0.0.1:%d (RTU over TCP)\n", options.besideTcp);
    std::fflush(stdout);

    SensorBus sensor = options.fresh ? SensorBus::fresh(int(options.stations.size()), quint8(options.address))
                                     : SensorBus(options.stations, options.silent);
    if (options.refuse > 0)
        sensor.refuseWith(quint8(options.refuse));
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
    UploadClock uploads;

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
    loopback::Socket besideClient = loopback::kNone;
    RtuFramer besideFramer(RtuFramer::silenceAt(options.baud));
    Outbox besideOutbox;
    UploadClock besideUploads;
    const auto hangUpBeside = [&] {
        loopback::close(besideClient);
        besideClient = loopback::kNone;
        besideFramer.endFrame();
        besideFramer.takeFrames(Clock::now());
        besideOutbox.clear();
        besideUploads.stop();
        logLine(options, "connection closed");
    };

    while (!stopRequested) {
        auto now = Clock::now();
        // Without a watch on the port's opening, look again soon; with one, the watch wakes us.
        Clock::time_point wake = now + (terminal.watch() >= 0 || portOpen ? 100ms : 5ms);
        Clock::time_point due = Clock::time_point::max();
        for (const auto &next : { framer.frameEnd(), outbox.nextDue(), besideFramer.frameEnd(), besideOutbox.nextDue() })
            if (next)
                due = std::min(due, *next);
        due = std::min({ due, uploads.next(), besideUploads.next() });
        // A frame's end or a reply's moment is woken for early and the rest watched on the clock:
        // a sleeper wakes late by the machine's load, and that lateness would be on the line.
        const bool timed = due <= wake;
        wake = std::min(wake, due);
        const Clock::time_point sleepUntil = timed ? std::max(now, wake - kEarlyWake) : wake;

        // While nobody has the port open the master reports a hang-up on every poll; it is
        // polled only while somebody does.
        pollfd fds[5] = { { terminal.watch(), POLLIN, 0 }, { portOpen ? terminal.master() : -1, POLLIN, 0 },
                          { besideClient == loopback::kNone ? int(besideListener) : -1, POLLIN, 0 }, { int(besideClient), POLLIN, 0 },
                          { controlOpen ? STDIN_FILENO : -1, POLLIN, 0 } };
        const timespec wait = timeout(sleepUntil - now);
        if (::ppoll(fds, 5, &wait, nullptr) == 0 && timed) {
            while (Clock::now() < wake) {
            }
        }
        now = Clock::now();

        if (besideListener != loopback::kNone && besideClient == loopback::kNone && (fds[2].revents & POLLIN)) {
            besideClient = loopback::accept(besideListener);
            if (besideClient != loopback::kNone)
                logLine(options, "connection opened");
        }
        if (besideClient != loopback::kNone && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[4096];
            const qsizetype got = loopback::receive(besideClient, buffer, sizeof buffer);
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
            if (auto reply = sensor.answer(frame); reply && besideClient != loopback::kNone)
                send(besideOutbox, options, *std::move(reply), frame.size(), random);
        }
        while (const auto bytes = besideOutbox.takeDue(now)) {
            logLine(options, "out", *bytes);
            if (besideClient != loopback::kNone)
                loopback::send(besideClient, *bytes);
        }
        if (besideUploads.due(besideClient != loopback::kNone, now, sensor, options))
            send(besideOutbox, options, sensor.uploadFrame(), 0, random);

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

        // The clock runs on while the rate does not match: those pushes are lost as noise.
        if (uploads.due(portOpen, now, sensor, options) && rateMatches()) {
            if (!options.steady)
                drift(sensor, random);
            send(outbox, options, sensor.uploadFrame(), 0, random);
        }
    }

    loopback::close(besideClient);
    loopback::close(besideListener);
    QFile::remove(link);
    return 0;
}
