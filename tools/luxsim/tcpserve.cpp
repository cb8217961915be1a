// luxsim behind a TCP port on loopback, as a gateway to a sensor: RTU frames over TCP or Modbus TCP.
#include "link/mbap.h"
#include "loopback.h"
#include "mbaprequest.h"
#include "rtuframer.h"
#include "simulation.h"

#include <algorithm>
#include <cstdio>

using namespace std::chrono_literals;

int serveTcp(const Options &options, SensorBus &sensor, std::mt19937 &random)
{
    const bool mbap = options.modbusTcp > 0;
    const int port = mbap ? options.modbusTcp : options.rtuTcp;
    const loopback::Socket listener = loopback::listen(port);
    if (listener == loopback::kNone)
        return 1;
    std::printf("luxsim: listening on 127.0.0.1:%d (%s), %s\n", port, mbap ? "Modbus TCP" : "RTU over TCP", qPrintable(addressesText(options)));
    std::fflush(stdout);

    RtuFramer framer(RtuFramer::silenceAt(options.baud));
    Outbox outbox;
    QByteArray pending; // Modbus TCP bytes not yet a whole frame
    loopback::Socket client = loopback::kNone;
    UploadClock uploads;
    const auto answer = [&](const QByteArray &frame, quint16 transaction) {
        logLine(options, "in ", frame);
        if (!options.steady)
            drift(sensor, random);
        sensor.followSilenceToggles(int(silenceToggles));
        if (auto reply = sensor.answer(frame))
            send(outbox, options, mbap ? lux::mbapOfRtu(transaction, *reply) : *std::move(reply), frame.size(), random);
    };
    const auto hangUp = [&] {
        loopback::close(client);
        client = loopback::kNone;
        framer.endFrame();
        framer.takeFrames(Clock::now());
        outbox.clear();
        pending.clear();
        uploads.stop();
        logLine(options, "connection closed");
    };

    while (!stopRequested) {
        auto now = Clock::now();
        Clock::time_point wake = now + 100ms;
        for (const auto &due : { framer.frameEnd(), outbox.nextDue() })
            if (due)
                wake = std::min(wake, *due);
        wake = std::min(wake, uploads.next());
        const loopback::Ready ready = loopback::wait(client == loopback::kNone ? listener : loopback::kNone, client, wake - now);
        now = Clock::now();

        if (client == loopback::kNone && ready.listener) {
            client = loopback::accept(listener);
            if (client != loopback::kNone)
                logLine(options, "connection opened");
        }
        if (client != loopback::kNone && ready.client) {
            char buffer[4096];
            const qsizetype got = loopback::receive(client, buffer, sizeof buffer);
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
            if (client != loopback::kNone)
                loopback::send(client, *bytes);
        }
        // A transparent server passes on what the sensor pushes; a Modbus TCP server has no way to.
        if (uploads.due(!mbap && client != loopback::kNone, now, sensor, options))
            send(outbox, options, sensor.uploadFrame(), 0, random);
    }
    loopback::close(client);
    loopback::close(listener);
    return 0;
}
