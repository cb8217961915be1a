// The window's hand-made paint pieces, each measured with and without it in one run, on the
// display given: the real main window built afresh for each variant, the piece taken out of it
// as built, beside a plain widget doing the same update. Prints "row<TAB>what<TAB>value" lines
// and "end"; called as a child by displayRows().
#include "display.h"

#include "benchsupport.h"
#include "consoleprobe.h"
#include "consoleui.h"
#include "recordingseam.h"
#include "console/frmmain.h"
#include "master/modbusmaster.h"
#include "serial/commcontrol.h"
#include "serial/settingsfile.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int kRounds = 3;
constexpr int kLoopExchanges = 300;
constexpr int kUpdates = 400;

void row(const QString &what, const QString &value)
{
    std::printf("row\t%s\t%s\n", qPrintable(what), qPrintable(value));
    std::fflush(stdout);
}

double threadCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 50);
}

QString us(double microseconds)
{
    return QString::number(microseconds, 'f', 1) + QStringLiteral(" µs");
}

// Which pieces the window keeps; the rest are taken out after it is built.
struct Pieces
{
    bool underlay = true;
    bool panelStyle = true;
    bool statusThrottle = true;
    bool noShaping = true;
};

struct Variant
{
    QString name;
    Pieces keep;
};

// Takes out of the built window the pieces not kept; false when one was not found where it is
// built (the bench would then compare a window with itself).
bool strip(MainWindow &window, const ConsoleUi &ui, const Pieces &keep)
{
    bool found = true;
    const std::vector<QWidget *> painted = { ui.txtValue[0], ui.txtValue[1], ui.txtValue[2], ui.txtValue[3],
                                             ui.lblErrCounter, ui.lblCounter };
    if (!keep.underlay) {
        for (QWidget *widget : painted) {
            QObject *underlay = widget->findChild<QObject *>(QStringLiteral("underlay"), Qt::FindDirectChildrenOnly);
            found = found && underlay;
            delete underlay;
            widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
        }
    }
    if (!keep.panelStyle) {
        for (int i = 0; i < 4; ++i) {
            found = found && ui.txtValue[size_t(i)]->style() != QApplication::style();
            ui.txtValue[size_t(i)]->setStyle(nullptr);
        }
    }
    if (!keep.statusThrottle) {
        auto *hold = window.findChild<QTimer *>(QStringLiteral("statusHold"));
        found = found && hold;
        // Still running until the next pass of the event loop; the next exchange ends later.
        if (hold)
            hold->setInterval(0);
    }
    if (!keep.noShaping) {
        for (QWidget *widget : std::initializer_list<QWidget *>{ ui.txtValue[0], ui.txtValue[1], ui.txtValue[2],
                                                                  ui.txtValue[3], ui.lblErrCounter, ui.lblCounter,
                                                                  ui.txtCommand, ui.txtState }) {
            QFont font = widget->font();
            found = found && font.styleStrategy() == QFont::PreferNoShaping;
            font.setStyleStrategy(QFont::PreferDefault);
            widget->setFont(font);
        }
    }
    return found;
}

// Counts the paints of one widget.
class PaintCount final : public QObject
{
public:
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

struct LoopFigures
{
    double cpuMsPerExchange = 0;
    double exchangesPerSecond = 0;
    double framesPerSecond = 0;
};

struct Built
{
    Built(const QString &dir, const Pieces &keep)
        : serial(dir), window(serial, dir, &seam), ui(window.console())
    {
        window.console().load();
        window.show();
        shown = spinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10000);
        stripped = strip(window, ui, keep);
        // Everything painted once as it now is, before anything is measured.
        window.repaint();
        spinUntil([] { return false; }, 300);
    }
    CommControl serial;
    RecordingSeam seam;
    MainWindow window;
    ConsoleUi ui;
    bool shown = false;
    bool stripped = false;
};

// As fast as the line: 单次 clicked again as soon as the exchange before it has ended.
std::optional<LoopFigures> measureLoop(Built &built)
{
    int answered = 0;
    bool running = true;
    QPushButton *once = built.ui.comDoOnce;
    const auto counting = QObject::connect(&built.window.master(), &lux::ModbusMaster::exchangeEnded, &built.window,
                                           [&](const lux::Exchange &exchange) {
                                               if (exchange.outcome == lux::Outcome::Answered)
                                                   ++answered;
                                               if (running)
                                                   QMetaObject::invokeMethod(once, &QPushButton::click, Qt::QueuedConnection);
                                           });
    PaintCount frames(built.ui.txtValue[0]);
    once->click();
    // The first few warm up.
    if (!spinUntil([&] { return answered >= 10; }, 10000)) {
        running = false;
        QObject::disconnect(counting);
        return std::nullopt;
    }
    const int from = answered;
    const int framesFrom = frames.count;
    const double cpuFrom = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const bool done = spinUntil([&] { return answered >= from + kLoopExchanges; }, 60000);
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuFrom;
    const int exchanges = answered - from;
    const int painted = frames.count - framesFrom;
    running = false;
    // The request still on the line ends before the window goes.
    spinUntil([&] { return built.window.master().isIdle(); }, 3000);
    QObject::disconnect(counting);
    if (!done || exchanges <= 0)
        return std::nullopt;
    return LoopFigures{ 1000 * cpu / exchanges, exchanges / seconds, painted / seconds };
}

// What the window does to the value boxes in one exchange, painted at once as the next frame
// would: red while awaited, then the new values in black.
double valueUpdateUs(const std::array<QLineEdit *, 4> &boxes, int n)
{
    QPalette black = boxes[0]->palette();
    QPalette red = black;
    red.setColor(QPalette::Text, Qt::red);
    const double from = threadCpuUs();
    for (int i = 0; i < 3; ++i) {
        boxes[size_t(i)]->setPalette(red);
        boxes[size_t(i)]->repaint();
    }
    for (int i = 0; i < 3; ++i) {
        boxes[size_t(i)]->setText(QString::number(500 + n % 2 + i));
        boxes[size_t(i)]->setPalette(black);
        boxes[size_t(i)]->repaint();
    }
    return threadCpuUs() - from;
}

double counterUpdateUs(QLabel *counter, int n)
{
    const double from = threadCpuUs();
    counter->setText(QString::number(1000 + n));
    counter->repaint();
    return threadCpuUs() - from;
}

// A reply of 255 registers' bytes as the trace shows it: 768 characters with the spaces.
QString longTrace()
{
    QString trace;
    for (int i = 0; i < 256; ++i)
        trace += QStringLiteral("%1 ").arg(i, 2, 16, QLatin1Char('0')).toUpper();
    return trace;
}

using SetTrace = std::function<void(const QString &)>;

// The request empties the trace, the reply fills it: laid out and painted each time.
double traceUpdateUs(QPlainTextEdit *edit, const SetTrace &set, const QString &trace)
{
    const double from = threadCpuUs();
    set({});
    edit->viewport()->repaint();
    set(trace);
    edit->viewport()->repaint();
    return threadCpuUs() - from;
}

template<typename Step>
double medianOf(int n, Step step)
{
    std::vector<double> times;
    for (int i = 0; i < n; ++i)
        times.push_back(step(i));
    return median(times);
}

// A plain window with the value boxes' geometry and face, no pieces, for the peer rows.
struct PlainWindow
{
    PlainWindow(const ConsoleUi &like)
    {
        window.resize(like.PictureShow->window()->size());
        for (int i = 0; i < 4; ++i) {
            boxes[size_t(i)] = new QLineEdit(QStringLiteral("0"), &window);
            boxes[size_t(i)]->setGeometry(QRect(like.txtValue[size_t(i)]->mapTo(like.PictureShow->window(), QPoint()),
                                                like.txtValue[size_t(i)]->size()));
            boxes[size_t(i)]->setFont(like.txtValue[size_t(i)]->font());
            boxes[size_t(i)]->setAlignment(Qt::AlignCenter);
        }
        trace = new QPlainTextEdit(&window);
        trace->setGeometry(QRect(like.txtState->mapTo(like.PictureShow->window(), QPoint()), like.txtState->size()));
        window.show();
        spinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10000);
        window.repaint();
    }
    QWidget window;
    std::array<QLineEdit *, 4> boxes{};
    QPlainTextEdit *trace = nullptr;
};

} // namespace

int paintPiecesMain(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString dir = app.arguments().value(2);
    const int port = app.arguments().value(3).toInt();
    writePortSettings(dir, PortSettings{ qint16(port), 9600 });

    const std::vector<Variant> variants = {
        { QStringLiteral("as built"), {} },
        { QStringLiteral("without the underlay"), { false, true, true, true } },
        { QStringLiteral("without the cached panel style"), { true, false, true, true } },
        { QStringLiteral("without underlay and panel style"), { false, false, true, true } },
        { QStringLiteral("without the status-bar throttle"), { true, true, false, true } },
        { QStringLiteral("with shaped fonts (no PreferNoShaping)"), { true, true, true, false } },
        { QStringLiteral("without any of them"), { false, false, false, false } },
    };
    std::map<QString, std::vector<LoopFigures>> loops;
    std::map<QString, std::vector<double>> values, counters, traces;
    std::vector<double> plainValues, plainTraces, plainSetPlainText, surgery;
    const QString trace = longTrace();
    // Interleaved rounds: a shared machine's moments fall on every variant alike.
    for (int round = 0; round < kRounds; ++round) {
        for (const Variant &variant : variants) {
            std::fprintf(stderr, "  paint pieces: round %d, %s\n", round + 1, qPrintable(variant.name));
            Built built(dir, variant.keep);
            if (!built.shown || !built.stripped) {
                row(QStringLiteral("paint pieces, ") + variant.name,
                    built.shown ? QStringLiteral("a piece was not where the window builds it") : QStringLiteral("the window never showed"));
                return 1;
            }
            if (const auto loop = measureLoop(built))
                loops[variant.name].push_back(*loop);
            values[variant.name].push_back(medianOf(kUpdates, [&](int n) { return valueUpdateUs(built.ui.txtValue, n); }));
            counters[variant.name].push_back(medianOf(kUpdates, [&](int n) { return counterUpdateUs(built.ui.lblCounter, n); }));
            frmMain &console = built.window.console();
            traces[variant.name].push_back(medianOf(kUpdates, [&](int) {
                return traceUpdateUs(built.ui.txtState, [&](const QString &text) { ConsoleProbe::setTrace(console, text); }, trace);
            }));
            if (variant.name == variants.front().name) {
                // The window's trace edits beside setPlainText, in the same widget and face.
                surgery.push_back(traces[variant.name].back());
                plainSetPlainText.push_back(medianOf(kUpdates, [&](int) {
                    return traceUpdateUs(built.ui.txtState, [&](const QString &text) { built.ui.txtState->setPlainText(text); }, trace);
                }));
                PlainWindow plain(built.ui);
                plainValues.push_back(medianOf(kUpdates, [&](int n) { return valueUpdateUs(plain.boxes, n); }));
                plainTraces.push_back(medianOf(kUpdates, [&](int) {
                    return traceUpdateUs(plain.trace, [&](const QString &text) { plain.trace->setPlainText(text); }, trace);
                }));
            }
        }
    }
    for (const Variant &variant : variants) {
        const std::vector<LoopFigures> &runs = loops[variant.name];
        std::vector<double> cpu, rate, fps;
        for (const LoopFigures &loop : runs) {
            cpu.push_back(loop.cpuMsPerExchange);
            rate.push_back(loop.exchangesPerSecond);
            fps.push_back(loop.framesPerSecond);
        }
        row(QStringLiteral("paint pieces, 单次 again at each end on a pty, %1: CPU per exchange / exchanges per s / value-box frames per s, median of %2")
                .arg(variant.name)
                .arg(runs.size()),
            runs.empty() ? QStringLiteral("did not run")
                         : QStringLiteral("%1 ms / %2 / %3")
                               .arg(QString::number(median(cpu), 'f', 3), QString::number(median(rate), 'f', 0),
                                    QString::number(median(fps), 'f', 0)));
        row(QStringLiteral("paint pieces, %1: three value boxes red then refreshed, painted, CPU per exchange").arg(variant.name),
            us(median(values[variant.name])));
        row(QStringLiteral("paint pieces, %1: 测试统计 counted on, painted, CPU").arg(variant.name), us(median(counters[variant.name])));
        row(QStringLiteral("paint pieces, %1: 768-character trace emptied and filled, laid out and painted, CPU").arg(variant.name),
            us(median(traces[variant.name])));
    }
    row(QStringLiteral("paint pieces, peer: three plain QLineEdits, same face and places, red then refreshed, painted, CPU"),
        us(median(plainValues)));
    row(QStringLiteral("paint pieces, the window's trace edits (setTrace) / QPlainTextEdit::setPlainText in the same widget, 768 characters, CPU"),
        us(median(surgery)) + QStringLiteral(" / ") + us(median(plainSetPlainText)));
    row(QStringLiteral("paint pieces, peer: a plain QPlainTextEdit, default face, setPlainText of 768 characters, CPU"),
        us(median(plainTraces)));
    std::printf("end\n");
    std::fflush(stdout);
    return 0;
}
