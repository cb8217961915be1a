// A Modbus RTU slave built on libmodbus, for tests that need a peer this project did not write:
// station 1 on DEVICE at 9600 8N1 with the sensor's registers (0-2 measured values, 0A04-0A07
// parameters, read back at 04-07 as the sensor does), answering each request DELAY_MS after it arrived. Broadcasts are
// applied and not answered, as libmodbus does.
//   modbusslave DEVICE DELAY_MS
// Several stations on one line, each answering after its own delay (4=350,5=100):
//   modbusslave DEVICE STATION=DELAY_MS[,STATION=DELAY_MS...]
// The same registers as a Modbus TCP server on 127.0.0.1:PORT (any unit id), one client at a time:
//   modbusslave tcp PORT
// With "narrow", a firmware that takes offsets 900-1100 only: a write of 0A07 outside them is
// refused with exception 03 (illegal data value) and changes nothing.
//   modbusslave tcp PORT narrow
#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <string_view>

#include <poll.h>
#include <unistd.h>

namespace {

modbus_mapping_t *sensorRegisters()
{
    modbus_mapping_t *map = modbus_mapping_new_start_address(0, 0, 0, 0, 0, 0x0B01, 0, 0);
    map->tab_registers[0] = 500;
    map->tab_registers[1] = 2345;
    map->tab_registers[2] = 6000;
    map->tab_registers[0x0A04] = 10000;
    map->tab_registers[0x0A05] = 1;
    map->tab_registers[0x0A06] = 1;
    map->tab_registers[0x0A07] = 1000;
    for (int i = 4; i <= 7; ++i)
        map->tab_registers[i] = map->tab_registers[0x0A00 + i];
    map->tab_registers[0x0B00] = 1;
    return map;
}

constexpr int kOffsetRegister = 0x0A07;

// A write single register of the offset outside what the narrow firmware takes.
bool refusedByNarrowFirmware(const uint8_t *query, int headerLength)
{
    const uint8_t *pdu = query + headerLength;
    if (pdu[0] != 0x06 || (pdu[1] << 8 | pdu[2]) != kOffsetRegister)
        return false;
    const int value = pdu[3] << 8 | pdu[4];
    return value < 900 || value > 1100;
}

int serveTcp(int port, bool narrow)
{
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
    const int listening = ctx ? modbus_tcp_listen(ctx, 1) : -1;
    if (listening < 0) {
        std::fprintf(stderr, "modbusslave: cannot listen on 127.0.0.1:%d: %s\n", port, modbus_strerror(errno));
        return 1;
    }
    modbus_mapping_t *map = sensorRegisters();
    std::fprintf(stderr, "modbusslave: ready\n");
    int server = listening;
    for (;;) {
        if (modbus_tcp_accept(ctx, &server) < 0)
            break;
        for (;;) {
            uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
            const int length = modbus_receive(ctx, query);
            if (length < 0)
                break; // the client went away: wait for the next
            if (length == 0)
                continue;
            if (narrow && refusedByNarrowFirmware(query, modbus_get_header_length(ctx)))
                modbus_reply_exception(ctx, query, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
            else
                modbus_reply(ctx, query, length, map);
            for (int i = 4; i <= 7; ++i)
                map->tab_registers[i] = map->tab_registers[0x0A00 + i];
        }
        modbus_close(ctx);
    }
    modbus_mapping_free(map);
    modbus_free(ctx);
    return 0;
}

// The Modbus CRC, computed here so this peer shares no code with the program it tests.
bool validCrc(const uint8_t *frame, int length)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < length - 2; ++i) {
        crc ^= frame[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return length >= 4 && frame[length - 2] == (crc & 0xFF) && frame[length - 1] == (crc >> 8);
}

void sleepMs(long ms)
{
    const timespec delay{ ms / 1000, (ms % 1000) * 1000000 };
    nanosleep(&delay, nullptr);
}

// libmodbus's RTU server answers one address per context (and takes the frame after a request
// for another address as that one's answer), so the requests are framed here (reads and single
// writes: eight bytes with the CRC) and libmodbus builds and sends each station's reply.
int serveStations(const char *device, const std::map<int, long> &delays)
{
    modbus_t *ctx = modbus_new_rtu(device, 9600, 'N', 8, 1);
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "modbusslave: cannot open %s: %s\n", device, modbus_strerror(errno));
        return 1;
    }
    modbus_mapping_t *map = sensorRegisters();
    std::fprintf(stderr, "modbusslave: ready\n");
    constexpr int kRequest = 8;
    uint8_t buffer[256];
    int held = 0;
    for (;;) {
        // libmodbus opens the line non-blocking: wait for bytes first.
        pollfd ready{ modbus_get_socket(ctx), POLLIN, 0 };
        if (poll(&ready, 1, -1) < 0 && errno != EINTR)
            break;
        const ssize_t got = read(modbus_get_socket(ctx), buffer + held, sizeof buffer - std::size_t(held));
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            break;
        held += int(got);
        while (held >= kRequest) {
            const auto station = delays.find(buffer[0]);
            if (station != delays.end() && validCrc(buffer, kRequest)) {
                sleepMs(station->second);
                modbus_set_slave(ctx, station->first);
                modbus_reply(ctx, buffer, kRequest, map);
                held -= kRequest;
                std::copy(buffer + kRequest, buffer + kRequest + held, buffer);
            } else {
                --held; // not a request of ours: look one byte further
                std::copy(buffer + 1, buffer + 1 + held, buffer);
            }
        }
    }
    modbus_mapping_free(map);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if ((argc == 3 || argc == 4) && std::string_view(argv[1]) == "tcp")
        return serveTcp(int(std::strtol(argv[2], nullptr, 10)), argc == 4 && std::string_view(argv[3]) == "narrow");
    if (argc != 3) {
        std::fprintf(stderr, "usage: modbusslave DEVICE DELAY_MS\n");
        return 2;
    }
    if (std::string_view(argv[2]).find('=') != std::string_view::npos) {
        std::map<int, long> delays;
        std::string list = argv[2];
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = std::min(list.find(',', at), list.size());
            const std::string item = list.substr(at, end - at);
            const std::size_t equals = item.find('=');
            if (equals == std::string::npos)
                return 2;
            delays[std::stoi(item.substr(0, equals))] = std::stol(item.substr(equals + 1));
            at = end + 1;
        }
        return serveStations(argv[1], delays);
    }
    const long delayMs = std::strtol(argv[2], nullptr, 10);
    modbus_t *ctx = modbus_new_rtu(argv[1], 9600, 'N', 8, 1);
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "modbusslave: cannot open %s: %s\n", argv[1], modbus_strerror(errno));
        return 1;
    }
    modbus_set_slave(ctx, 1);
    modbus_mapping_t *map = modbus_mapping_new_start_address(0, 0, 0, 0, 0, 0x0B01, 0, 0);
    map->tab_registers[0] = 500;
    map->tab_registers[1] = 2345;
    map->tab_registers[2] = 6000;
    map->tab_registers[0x0B00] = 1;
    std::fprintf(stderr, "modbusslave: ready\n");
    for (;;) {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        const int length = modbus_receive(ctx, query);
        if (length == 0)
            continue; // another station's request
        if (length < 0) {
            if (errno == EMBBADCRC || errno == EMBBADDATA)
                continue;
            break;
        }
        const timespec delay{ delayMs / 1000, (delayMs % 1000) * 1000000 };
        nanosleep(&delay, nullptr);
        modbus_reply(ctx, query, length, map);
        for (int i = 4; i <= 7; ++i)
            map->tab_registers[i] = map->tab_registers[0x0A00 + i];
    }
    modbus_mapping_free(map);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
