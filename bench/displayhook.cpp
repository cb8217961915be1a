// Loaded into the real program (LD_PRELOAD) by the benchmark's display rows, and nowhere else:
// the benchmark drives the window with lines on the program's standard input and reads what
// happened on its standard output. Nothing here runs between commands, so the program's own
// cost is what the benchmark reads from /proc.
//
//   (printed)  shown                      the main window is first exposed on the display
//   loop MS N  sets 定时时长 to MS and clicks 循环; prints "tick 0" at the first tick and
//              "tick N" N ticks later
//   stop       clicks 停止; prints "counters <测试统计> <误码率>"
//   trigger T  triggers the menu entry whose text starts with T (a window opened from a menu)
//   a11y       prints "a11y <bridge active 0/1> <a11y bus connected 0/1>"
//   paints     counts paint events per widget from now on; "paints" again prints them, one
//              "paint <class>/<name> <events> <pixels painted>" line each, and stops counting
//   click N    clicks the button named N
//   set N T    sets the text of the line edit named N to T
//   grab F     saves what the display shows of the main window's client area to the PNG file F
//   quit       closes the windows
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QMainWindow *mainWindow()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *frame = qobject_cast<QMainWindow *>(top))
            return frame;
    }
    return nullptr;
}

template<typename T>
T *field(const char *name)
{
    QMainWindow *frame = mainWindow();
    return frame ? frame->findChild<T *>(QLatin1String(name)) : nullptr;
}

QAction *menuEntry(const QString &start)
{
    QMainWindow *frame = mainWindow();
    if (!frame)
        return nullptr;
    // Menus hang from the bar by their actions, whoever owns them.
    for (QAction *entry : frame->menuBar()->actions()) {
        if (!entry->menu())
            continue;
        for (QAction *action : entry->menu()->actions()) {
            if (action->text().remove(QLatin1Char('&')).startsWith(start))
                return action;
        }
    }
    return nullptr;
}

class Driver final : public QObject
{
public:
    explicit Driver(QObject *parent) : QObject(parent), m_input(STDIN_FILENO, QSocketNotifier::Read, this)
    {
        connect(&m_input, &QSocketNotifier::activated, this, &Driver::readInput);
        QMainWindow *frame = mainWindow();
        m_shown = frame && frame->windowHandle() && frame->windowHandle()->isExposed();
        if (m_shown)
            say(QStringLiteral("shown"));
        else
            qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_countPaints && event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QString name = QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char('/')
                + (watched->objectName().isEmpty() ? QStringLiteral("?") : watched->objectName());
            auto &[events, pixels] = m_paints[name];
            ++events;
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        }
        if (!m_shown && event->type() == QEvent::Expose) {
            auto *window = qobject_cast<QWindow *>(watched);
            QMainWindow *frame = mainWindow();
            if (window && frame && window == frame->windowHandle() && window->isExposed()) {
                // Read by the benchmark after the exposure has been handled, painted and flushed.
                QTimer::singleShot(0, this, [] { say(QStringLiteral("shown")); });
                m_shown = true;
                if (!m_countPaints)
                    qApp->removeEventFilter(this);
            }
        }
        return false;
    }

private:
    void readInput()
    {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            m_input.setEnabled(false);
            return;
        }
        m_pending.append(chunk, n);
        for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            run(line);
        }
    }

    void run(const QString &line)
    {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("loop"))
            startLoop(rest.section(QLatin1Char(' '), 0, 0).toInt(), rest.section(QLatin1Char(' '), 1, 1).toInt());
        else if (command == QLatin1String("stop"))
            stopLoop();
        else if (command == QLatin1String("trigger"))
            trigger(rest);
        else if (command == QLatin1String("a11y"))
            say(QStringLiteral("a11y %1 %2")
                    .arg(int(QAccessible::isActive()))
                    .arg(int(QDBusConnection(QStringLiteral("a11y")).isConnected())));
        else if (command == QLatin1String("paints"))
            countPaints();
        else if (command == QLatin1String("click"))
            click(rest);
        else if (command == QLatin1String("set"))
            setText(rest.section(QLatin1Char(' '), 0, 0), rest.section(QLatin1Char(' '), 1));
        else if (command == QLatin1String("grab"))
            grab(rest);
        else if (command == QLatin1String("quit"))
            QApplication::closeAllWindows();
        else
            say(QStringLiteral("unknown ") + line);
    }

    void startLoop(int interval, int ticks)
    {
        auto *timerSet = field<QLineEdit>("txtTimerSet");
        auto *loop = field<QPushButton>("cmdOneM");
        if (!timerSet || !loop) {
            say(QStringLiteral("error no loop controls"));
            return;
        }
        timerSet->setText(QString::number(interval));
        loop->click();
        // The loop's timer is the precise one running at that interval.
        QTimer *timer = nullptr;
        for (QTimer *candidate : loop->window()->findChildren<QTimer *>()) {
            if (candidate->isActive() && candidate->interval() == interval && candidate->timerType() == Qt::PreciseTimer)
                timer = candidate;
        }
        if (!timer) {
            say(QStringLiteral("error the loop did not start"));
            return;
        }
        m_ticks = -1;
        disconnect(m_tick);
        m_tick = connect(timer, &QTimer::timeout, this, [this, ticks] {
            ++m_ticks;
            if (m_ticks == 0 || m_ticks == ticks)
                say(QStringLiteral("tick %1").arg(m_ticks));
        });
    }

    void stopLoop()
    {
        if (auto *stop = field<QPushButton>("cmdStopOnce"))
            stop->click();
        disconnect(m_tick);
        // The reply to the last tick is still on its way.
        QTimer::singleShot(300, this, [] {
            auto *counter = field<QLabel>("lblCounter");
            auto *errors = field<QLabel>("lblErrCounter");
            say(QStringLiteral("counters %1 %2").arg(counter ? counter->text() : QString(), errors ? errors->text() : QString()));
        });
    }

    void countPaints()
    {
        m_countPaints = !m_countPaints;
        if (m_countPaints) {
            m_paints.clear();
            qApp->installEventFilter(this);
            return;
        }
        if (m_shown)
            qApp->removeEventFilter(this);
        for (auto it = m_paints.cbegin(); it != m_paints.cend(); ++it)
            say(QStringLiteral("paint %1 %2 %3").arg(it.key()).arg(it->first).arg(it->second));
        say(QStringLiteral("paints end"));
    }

    void click(const QString &name)
    {
        if (auto *button = field<QPushButton>(name.toLatin1().constData())) {
            button->click();
            say(QStringLiteral("clicked ") + name);
        } else {
            say(QStringLiteral("error no button ") + name);
        }
    }

    void setText(const QString &name, const QString &text)
    {
        if (auto *box = field<QLineEdit>(name.toLatin1().constData())) {
            box->setText(text);
            say(QStringLiteral("set ") + name);
        } else {
            say(QStringLiteral("error no line edit ") + name);
        }
    }

    void grab(const QString &path)
    {
        QMainWindow *frame = mainWindow();
        QWidget *client = frame ? frame->centralWidget() : nullptr;
        QScreen *screen = frame ? frame->screen() : nullptr;
        if (!client || !screen) {
            say(QStringLiteral("error nothing to grab"));
            return;
        }
        // From the display, not rendered anew: what the server holds is what the operator sees.
        const QPoint at = client->mapTo(frame, QPoint(0, 0));
        const QPixmap shot = screen->grabWindow(frame->winId(), at.x(), at.y(), client->width(), client->height());
        say(shot.save(path, "PNG") ? QStringLiteral("grabbed ") + path : QStringLiteral("error grab ") + path);
    }

    void trigger(const QString &start)
    {
        if (QAction *action = menuEntry(start)) {
            action->trigger();
            say(QStringLiteral("triggered ") + start);
        } else {
            say(QStringLiteral("error no menu entry ") + start);
        }
    }

    QSocketNotifier m_input;
    QByteArray m_pending;
    QMetaObject::Connection m_tick;
    int m_ticks = -1;
    bool m_shown = false;
    bool m_countPaints = false;
    QMap<QString, std::pair<int, qint64>> m_paints;
};

void startDriver()
{
    // After the program has built and shown its window, in the event loop.
    QTimer::singleShot(0, qApp, [] { new Driver(qApp); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
