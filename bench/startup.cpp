// Start-up probe for the benchmark: builds the window on the real facility from the comm.set in
// the given directory, shows it, and prints "shown <peak RSS KiB> <port open>" once it is on
// screen. The parent times from starting this process to that line.
#include "master/modbusmaster.h"
#include "console/frmmain.h"
#include "serial/commcontrol.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    CommControl port(dir);
    lux::ModbusMaster master(port);
    frmMain window(port, master, dir);
    window.load();
    window.show();
    QTimer::singleShot(0, &app, [&] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("shown %ld %d\n", usage.ru_maxrss, port.portOpen() ? 1 : 0);
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
