// The main window on a port assigned a gateway that floods it (floodgateway.py on loopback): the
// event loop keeps turning, so an operator's clicks on 清除 in the traffic log and 停止, and closing
// the window, each delivered as input is, are handled at once while the bytes pour in, and the
// process stays small.
#include "consolefixture.h"
#include "console/frmmain.h"
#include "loopback.h"
#include "master/modbusmaster.h"
#include "serial/commcontrol.h"
#include "shell/mainwindow.h"
#include "shell/trafficlogwindow.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>

namespace {

constexpr int kLongWait = 60000;
// What an operator calls at once is 100 ms; the bound leaves room for a machine ten times slower,
// and a loop laying out a flood (seconds a turn before) still fails it.
constexpr qint64 kHandledWithinMs = 1000;
constexpr qint64 kFloodedFirst = 16 * 1024 * 1024; // taken in before the first click
constexpr qint64 kRssGrowthBoundKiB = 128 * 1024;
// AddressSanitizer's shadow memory and quarantine make the resident size say nothing here.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRssMeaningful = false;
#else
constexpr bool kRssMeaningful = true;
#endif

qint64 ownRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// The gateway script, its port once it listens, and how much it has sent so far.
struct Flood
{
    explicit Flood(const QStringList &arguments)
    {
        process.start(QStringLiteral(PYTHON3), QStringList{ QStringLiteral(FLOOD_GATEWAY) } + arguments);
    }
    ~Flood()
    {
        process.kill();
        process.waitForFinished();
    }
    quint16 port()
    {
        const bool answered = QTest::qWaitFor([&] { return (said += process.readAllStandardOutput()).contains('\n') || process.state() == QProcess::NotRunning; }, kLongWait);
        return answered && said.startsWith("port ") ? quint16(said.mid(5, said.indexOf('\n') - 5).toUInt()) : 0;
    }
    qint64 sent()
    {
        said += process.readAllStandardOutput();
        const qsizetype at = said.lastIndexOf("sent ");
        return at < 0 ? 0 : said.mid(at + 5, said.indexOf('\n', at) - at - 5).toLongLong();
    }
    QProcess process;
    QByteArray said;
};

// The left button pressed and released over button as the platform delivers an operator's click:
// through the window-system queue real input waits in (asynchronous delivery), taken only when the
// event loop turns, behind whatever the flood left there. How long until the click was handled,
// in ms, or -1 if it never was; then runs after.
qint64 clickTime(QAbstractButton *button, const std::function<void()> &after = {})
{
    QWindow *window = button->window()->windowHandle();
    const QPoint centre = button->rect().center();
    const QPointF local = button->mapTo(button->window(), centre);
    const QPointF global = button->mapToGlobal(centre);
    QElapsedTimer posted;
    qint64 handled = -1;
    const QMetaObject::Connection seen = QObject::connect(button, &QAbstractButton::clicked, button, [&] {
        handled = posted.elapsed();
        if (after)
            after();
    });
    posted.start();
    using Delivery = QWindowSystemInterface::AsynchronousDelivery;
    QWindowSystemInterface::handleMouseEvent<Delivery>(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Delivery>(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    const bool clicked = QTest::qWaitFor([&] { return handled >= 0; }, kLongWait);
    QObject::disconnect(seen);
    return clicked ? handled : -1;
}

// The window manager's close (the title bar's ×), queued the same way: ms until the window is gone.
qint64 closeTime(QWidget *widget)
{
    QElapsedTimer posted;
    qint64 closed = -1;
    const auto watch = [&] {
        if (closed < 0 && !widget->isVisible())
            closed = posted.elapsed();
        return closed >= 0;
    };
    posted.start();
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(widget->windowHandle());
    return QTest::qWaitFor(watch, kLongWait) ? closed : -1;
}

} // namespace

class tst_WindowFlood : public QObject
{
    Q_OBJECT
private slots:
    void buttonsAnswerDuringAFlood_data();
    void buttonsAnswerDuringAFlood();
};

void tst_WindowFlood::buttonsAnswerDuringAFlood_data()
{
    QTest::addColumn<QStringList>("gateway"); // floodgateway.py's arguments
    QTest::addColumn<qint64>("burstBytes");   // sent before the gateway answers; 0: it never does

    QTest::newRow("random bytes without end") << QStringList{ "stream" } << qint64(0);
    QTest::newRow("a valid reply repeated without end") << QStringList{ "repeat", "01030601F4092917704D31" } << qint64(0);
    // Twice what is taken in before the clicks: they land inside the burst, on a sanitizer build too.
    QTest::newRow("a 32 MB burst on connect, then answers")
        << QStringList{ "burst", "32", "01030601F4092917704D31" } << qint64(32) * 1024 * 1024;
}

void tst_WindowFlood::buttonsAnswerDuringAFlood()
{
    QFETCH(QStringList, gateway);
    QFETCH(qint64, burstBytes);

    Flood flood(gateway);
    const quint16 port = flood.port();
    QVERIFY2(port != 0, flood.said.constData());

    QTemporaryDir dir;
    QFile ports(QDir(dir.path()).filePath(QStringLiteral("ports.ini")));
    QVERIFY(ports.open(QIODevice::WriteOnly));
    ports.write("[ports]\nCOM5=rtu-tcp://" + loopbackAddress(port).toLatin1() + "\n");
    ports.close();
    writeCommSet(dir.path(), "5,9600\r\n");
    const qint64 rssBefore = ownRssKiB();
    CommControl serial(dir.path());
    RecordingSeam seam;
    MainWindow shell(serial, dir.path(), &seam);
    shell.console().load();
    shell.show();
    const ConsoleUi ui(shell.console());
    shell.findChild<QAction *>("trafficLogAction")->trigger();
    auto *log = shell.findChild<TrafficLogWindow *>();
    QVERIFY(log && log->isVisible());
    QAbstractItemModel *rows = log->findChild<QTableView *>("trafficTable")->model();
    auto *clear = log->findChild<QPushButton *>("clearButton");
    QVERIFY(clear);

    // The flood has reached the window: rows in the log, the drop said in the status bar.
    QTRY_VERIFY_WITH_TIMEOUT(serial.portOpen(), kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(rows->rowCount() > 0, kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(flood.sent() >= kFloodedFirst, kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(shell.findChild<QLabel *>("droppedNote")->text().contains(QString::fromUtf8("字节未请求的数据，已丢弃")), kLongWait);
    clickTime(ui.cmdOneM);
    QVERIFY(ui.Timer2->isActive());

    int rowsAfterClear = -1;
    const qint64 clearMs = clickTime(clear, [&] { rowsAfterClear = rows->rowCount(); });
    QVERIFY2(clearMs >= 0 && clearMs < kHandledWithinMs, qPrintable(QString::number(clearMs)));
    QCOMPARE(rowsAfterClear, 0);

    bool loopRunning = true;
    const qint64 stopMs = clickTime(ui.cmdStopOnce, [&] { loopRunning = ui.Timer2->isActive(); });
    QVERIFY2(stopMs >= 0 && stopMs < kHandledWithinMs, qPrintable(QString::number(stopMs)));
    QVERIFY(!loopRunning);

    if (burstBytes > 0) {
        // Past the burst the gateway answers, and the window reads the sensor as ever.
        QTRY_VERIFY_WITH_TIMEOUT(flood.sent() >= burstBytes, kLongWait);
        // What the gateway sent may still wait in the socket, ahead of the answer, on a slow build:
        // asked again whenever an exchange ended without it, as an operator would.
        const auto answered = [&] {
            if (ui.txtValue[0]->text() == QStringLiteral("500"))
                return true;
            if (shell.master().isIdle())
                ui.comDoOnce->click();
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(answered(), kLongWait);
    }
    const qint64 grownKiB = ownRssKiB() - rssBefore;

    const qint64 closeMs = closeTime(&shell);
    QVERIFY2(closeMs >= 0 && closeMs < kHandledWithinMs, qPrintable(QString::number(closeMs)));
    QVERIFY(!shell.isVisible());
    qInfo("gateway sent %lld MiB; 清除 %lld ms, 停止 %lld ms, close %lld ms; grown %lld KiB",
          flood.sent() >> 20, clearMs, stopMs, closeMs, grownKiB);
    if (kRssMeaningful)
        QVERIFY2(grownKiB < kRssGrowthBoundKiB, qPrintable(QString::number(grownKiB)));
    QCOMPARE(seam.boxes.size(), 0);
}

QTEST_MAIN(tst_WindowFlood)
#include "tst_windowflood.moc"
