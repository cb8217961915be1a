#include "shell/framepacer.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

// A window of two boxes that remembers every paint it was given.
class Canvas : public QWidget
{
public:
    Canvas()
    {
        resize(200, 100);
        clock.start();
        left.setGeometry(0, 0, 100, 100);
        right.setGeometry(100, 0, 100, 100);
    }
    struct Box : QWidget
    {
        explicit Box(Canvas *canvas) : QWidget(canvas), m_canvas(canvas) { setAttribute(Qt::WA_OpaquePaintEvent); }
        void paintEvent(QPaintEvent *) override
        {
            m_canvas->painted.push_back({ this, m_canvas->clock.elapsed() });
        }
        Canvas *m_canvas;
    };
    struct Paint
    {
        QWidget *box;
        qint64 atMs;
    };
    Box left{ this };
    Box right{ this };
    QList<Paint> painted;
    QElapsedTimer clock;
};

class tst_FramePacer : public QObject
{
    Q_OBJECT
private slots:
    void changesMadeWhileGatheringArePaintedTogether();
    void paintsAreAFrameApart();
};

void tst_FramePacer::changesMadeWhileGatheringArePaintedTogether()
{
    Canvas window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!window.painted.isEmpty()); // the first picture, drawn on exposure
    new FramePacer(&window, /*gatherMs*/ 100, /*frameMs*/ 16);
    window.painted.clear();

    window.left.update();
    // Without the pacer the paint manager's request, posted now, would paint the left box alone.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(window.painted.size(), 0);
    window.right.update(); // the answer, a moment later
    QTRY_COMPARE(window.painted.size(), 2);
    // One pass: both boxes, and nothing after it.
    QTRY_COMPARE_WITH_TIMEOUT(window.findChild<QTimer *>()->isActive(), false, 5000);
    QCOMPARE(window.painted.size(), 2);
    QCOMPARE(window.painted[0].box, &window.left);
    QCOMPARE(window.painted[1].box, &window.right);
}

void tst_FramePacer::paintsAreAFrameApart()
{
    Canvas window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!window.painted.isEmpty());
    new FramePacer(&window, /*gatherMs*/ 1, /*frameMs*/ 150);
    window.clock.start();
    window.painted.clear();

    window.left.update();
    QTRY_COMPARE(window.painted.size(), 1);
    window.left.update();
    QTRY_COMPARE(window.painted.size(), 2);
    // A slower machine only paints later; never sooner than a frame after the last paint.
    QVERIFY2(window.painted[1].atMs - window.painted[0].atMs >= 150 - 1,
             qPrintable(QStringLiteral("%1 ms apart").arg(window.painted[1].atMs - window.painted[0].atMs)));
}

QTEST_MAIN(tst_FramePacer)
#include "tst_framepacer.moc"
