#include "shell/framepacer.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

// A window of two boxes that remembers every paint it was given.
class Canvas : public QWidget
{
public:
    Canvas()
    {
        resize(200, 100);
        left.setGeometry(0, 0, 100, 100);
        right.setGeometry(100, 0, 100, 100);
    }
    struct Box : QWidget
    {
        explicit Box(Canvas *canvas) : QWidget(canvas), m_canvas(canvas) { setAttribute(Qt::WA_OpaquePaintEvent); }
        void paintEvent(QPaintEvent *) override
        {
            m_canvas->painted.push_back(this);
        }
        Canvas *m_canvas;
    };
    Box left{ this };
    Box right{ this };
    QList<QWidget *> painted;
};

class tst_FramePacer : public QObject
{
    Q_OBJECT
private slots:
    void changesMadeWhileGatheringArePaintedTogether();
    void aChangeIsPaintedAfterTheGather();
};

void tst_FramePacer::changesMadeWhileGatheringArePaintedTogether()
{
    Canvas window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!window.painted.isEmpty()); // the first picture, drawn on exposure
    new FramePacer(&window, /*gatherMs*/ 100);
    window.painted.clear();

    window.left.update();
    // Without the pacer the paint manager's request, posted now, would paint the left box alone.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(window.painted.size(), 0);
    window.right.update(); // the answer, a moment later
    // One pass for both boxes.
    QTRY_COMPARE(window.painted.size(), 2);
    QCOMPARE(window.painted[0], &window.left);
    QCOMPARE(window.painted[1], &window.right);
}

void tst_FramePacer::aChangeIsPaintedAfterTheGather()
{
    Canvas window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!window.painted.isEmpty());
    new FramePacer(&window, /*gatherMs*/ 150);

    // Twice: the first change after a paint waits the whole gather again.
    for (int round = 0; round < 2; ++round) {
        window.painted.clear();
        QElapsedTimer sinceChange;
        sinceChange.start();
        window.left.update();
        QTRY_COMPARE(window.painted.size(), 1);
        // A slower machine only paints later; never sooner.
        QVERIFY2(sinceChange.elapsed() >= 150 - 1, qPrintable(QStringLiteral("painted after %1 ms").arg(sinceChange.elapsed())));
    }
}

QTEST_MAIN(tst_FramePacer)
#include "tst_framepacer.moc"
