// luxsim: plays the light sensor on a pseudo-terminal, so the tool can be tried, taught and tested
// without hardware, and so integrators can point their own Modbus masters at it. It links COMn
// beside the tool to the terminal and answers Modbus RTU there, or answers behind a TCP port.
#include "simulation.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("luxsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUX_VERSION));
    Options options;
    if (!parseOptions(app, options))
        return 2;
    // Before the COMn link exists, so that whoever sees it can stop luxsim cleanly.
    installStopSignals(options);

    if (options.rtuTcp > 0 || options.modbusTcp > 0) {
        SensorBus sensor(options.stations, options.silent);
        if (options.refuse > 0)
            sensor.refuseWith(quint8(options.refuse));
        std::mt19937 random(options.seed);
        return serveTcp(options, sensor, random);
    }
    return serveTerminal(options);
}
