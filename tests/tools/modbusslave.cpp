// A Modbus RTU slave built on libmodbus, for tests that need a peer this project did not write:
// station 1 on DEVICE at 9600 8N1 with the sensor's registers (0-2 measured values, 0A04-0A07
// parameters, read back at 04-07 as the sensor does), answering each request DELAY_MS after it arrived. Broadcasts are
// applied and not answered, as libmodbus does.
//   modbusslave DEVICE DELAY_MS
// The same registers as a Modbus TCP server on 127.0.0.1:PORT (any unit id), one client at a time:
//   modbusslave tcp PORT
#include <modbus.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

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

int serveTcp(int port)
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

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::string_view(argv[1]) == "tcp")
        return serveTcp(int(std::strtol(argv[2], nullptr, 10)));
    if (argc != 3) {
        std::fprintf(stderr, "usage: modbusslave DEVICE DELAY_MS\n");
        return 2;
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
