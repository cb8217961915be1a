// luxsim against a Modbus master it was not written with: libmodbus, as integrators use it, on
// luxsim's pseudo-terminal.
#include "simulator.h"

#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cerrno>
#include <memory>

#include <modbus.h>

namespace {

struct ModbusFree
{
    void operator()(modbus_t *ctx) const
    {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using Modbus = std::unique_ptr<modbus_t, ModbusFree>;

// A libmodbus RTU master on COMn in dir at 9600 8N1, talking to `slave`; null when it cannot
// connect.
Modbus connectMaster(const QString &dir, int port, int slave)
{
    const QByteArray device = QDir(dir).filePath(QStringLiteral("COM%1").arg(port)).toLocal8Bit();
    Modbus ctx(modbus_new_rtu(device.constData(), 9600, 'N', 8, 1));
    if (!ctx || modbus_connect(ctx.get()) != 0)
        return nullptr;
    modbus_set_slave(ctx.get(), slave);
    // Generous: an answer on a loaded machine is late, not lost.
    modbus_set_response_timeout(ctx.get(), 5, 0);
    return ctx;
}

QList<int> readRegisters(modbus_t *ctx, int start, int count)
{
    std::array<quint16, 8> values{};
    const int n = modbus_read_registers(ctx, start, count, values.data());
    if (n < 0)
        return { -errno };
    return QList<int>(values.begin(), values.begin() + n);
}

} // namespace

class tst_ModbusMaster : public QObject
{
    Q_OBJECT
private slots:
    void readWriteAndExceptions();
    void broadcastWrite();
    void refusal();
    void noStaleUploadForTheNextMaster();
};

void tst_ModbusMaster::readWriteAndExceptions()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { "--steady" });
    QVERIFY(sim);
    const Modbus master = connectMaster(dir.path(), 1, 1);
    QVERIFY(master);
    modbus_t *ctx = master.get();

    QCOMPARE(readRegisters(ctx, 0, 3), (QList<int>{ 500, 2345, 6000 }));
    QCOMPARE(readRegisters(ctx, 4, 4), (QList<int>{ 10000, 1, 1, 1000 }));

    // Function 6, then function 16 over the other three parameters; read back at 4-7.
    QCOMPARE(modbus_write_register(ctx, 0x0A07, 1500), 1);
    const std::array<quint16, 3> values{ 12000, 1, 5 };
    QCOMPARE(modbus_write_registers(ctx, 0x0A04, 3, values.data()), 3);
    QCOMPARE(readRegisters(ctx, 4, 4), (QList<int>{ 12000, 1, 5, 1500 }));

    // What the sensor refuses, with the codes libmodbus names.
    std::array<quint8, MODBUS_MAX_PDU_LENGTH> id{};
    QCOMPARE(modbus_report_slave_id(ctx, int(id.size()), id.data()), -1);
    QCOMPARE(errno, int(EMBXILFUN));
    QCOMPARE(readRegisters(ctx, 8, 1), QList<int>{ -int(EMBXILADD) });
    QCOMPARE(modbus_write_register(ctx, 0x0A05, 3), -1);
    QCOMPARE(errno, int(EMBXILVAL));
    QCOMPARE(modbus_write_registers(ctx, 0x0B00, 1, values.data()), -1);
    QCOMPARE(errno, int(EMBXILADD));

    // A new address: answered from the old one, then only the new one answers.
    QCOMPARE(modbus_write_register(ctx, 0x0B00, 7), 1);
    modbus_set_slave(ctx, 7);
    QCOMPARE(readRegisters(ctx, 7, 1), QList<int>{ 1500 });
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 0, 300'000);
    QCOMPARE(readRegisters(ctx, 7, 1), QList<int>{ -ETIMEDOUT });
}

void tst_ModbusMaster::broadcastWrite()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 2, { "--steady" });
    QVERIFY(sim);
    const Modbus master = connectMaster(dir.path(), 2, MODBUS_BROADCAST_ADDRESS);
    QVERIFY(master);
    modbus_t *ctx = master.get();

    // libmodbus 3.1.6 (Debian 12) waits for an answer even to a broadcast, and would take one
    // as the write's confirmation: its timeout shows that none came.
    modbus_set_response_timeout(ctx, 1, 0);
    QCOMPARE(modbus_write_register(ctx, 0x0A04, 20000), -1);
    QCOMPARE(errno, ETIMEDOUT);
    const std::array<quint16, 2> values{ 30000, 600 };
    QCOMPARE(modbus_write_registers(ctx, 0x0A06, 2, values.data()), -1);
    QCOMPARE(errno, ETIMEDOUT);
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 5, 0);
    QCOMPARE(readRegisters(ctx, 4, 4), (QList<int>{ 20000, 1, 30000, 600 }));
}

void tst_ModbusMaster::refusal()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 3, { "--steady", "--refuse", "4" });
    QVERIFY(sim);
    const Modbus master = connectMaster(dir.path(), 3, 1);
    QVERIFY(master);
    QCOMPARE(readRegisters(master.get(), 0, 3), QList<int>{ -int(EMBXSFAIL) });
    QCOMPARE(modbus_write_register(master.get(), 0x0A07, 1500), -1);
    QCOMPARE(errno, int(EMBXSFAIL));
}

void tst_ModbusMaster::noStaleUploadForTheNextMaster()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 4, { "--steady", "--log", "--interval-unit", "100" });
    QVERIFY(sim);
    {
        // A master that switches active upload on (every 100 ms), reads none of the pushed
        // frames, lengthens the interval to 5 s without reading the echo either, and goes.
        const Modbus first = connectMaster(dir.path(), 4, 1);
        QVERIFY(first);
        QCOMPARE(modbus_write_register(first.get(), 0x0A06, 1), 1);
        QCOMPARE(modbus_write_register(first.get(), 0x0A05, 2), 1);
        QTRY_VERIFY2(sim->log().count(QStringLiteral("out 01 03 06")) >= 3, qPrintable(sim->log()));
        const std::array<quint8, 6> longer{ 0x01, 0x06, 0x0A, 0x06, 0x00, 50 };
        QVERIFY(modbus_send_raw_request(first.get(), longer.data(), int(longer.size())) > 0);
        QTRY_VERIFY2(sim->log().contains(QStringLiteral("out 01 06 0A 06 00 32")), qPrintable(sim->log()));
    }
    QTRY_VERIFY2(sim->log().contains(QStringLiteral("port closed")), qPrintable(sim->log()));

    // The next master, at once, finds nothing waiting: the first reply it reads answers its
    // question, and the next push is 5 s away.
    const Modbus next = connectMaster(dir.path(), 4, 1);
    QVERIFY(next);
    QCOMPARE(readRegisters(next.get(), 4, 4), (QList<int>{ 10000, 2, 50, 1000 }));
}

QTEST_MAIN(tst_ModbusMaster)
#include "tst_modbusmaster.moc"
