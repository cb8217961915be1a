// The value boxes and counters paint from pictures made once (their panel, and what lies beneath
// them) so that repainting them leaves the groups around alone. What the operator sees must not
// change: each case builds the same little window twice, one plain and one with the pictures,
// does the same to both, and compares the pixels.
#include "console/panelstyle.h"
#include "console/underlay.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace {

struct Scene
{
    Scene(bool cached, bool labelBeneath)
    {
        window.resize(240, 140);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(224, 224, 224));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        group = new QGroupBox(QStringLiteral("观察窗"), &window);
        group->setGeometry(10, 10, 220, 120);
        // A label below the box, reaching under its left corners as a unit caption does (and
        // filled, so that what shows through the corners is the label's colour), or beside it.
        beneath = new QLabel(QStringLiteral("光照度"), group);
        beneath->setGeometry(labelBeneath ? QRect(10, 20, 90, 70) : QRect(10, 90, 40, 20));
        beneath->setAutoFillBackground(true);
        QPalette yellow = beneath->palette();
        yellow.setColor(QPalette::Window, Qt::yellow);
        beneath->setPalette(yellow);
        box = new QLineEdit(QStringLiteral("500"), group);
        box->setGeometry(60, 30, 140, 50);
        box->setAlignment(Qt::AlignCenter);
        box->setFocusPolicy(Qt::NoFocus); // whichever window is shown last would give it focus
        if (cached) {
            style = std::make_unique<CachedPanelStyle>();
            box->setStyle(style.get());
            paintOverUnderlay(box);
        }
    }
    ~Scene() { delete box; } // before the style it uses

    std::unique_ptr<CachedPanelStyle> style;
    QWidget window;
    QGroupBox *group = nullptr;
    QLabel *beneath = nullptr;
    QLineEdit *box = nullptr;
};

using Change = std::function<void(Scene &)>;

// The largest difference in any colour channel of any pixel.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q)) });
        }
    }
    return largest;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class tst_PaintCache : public QObject
{
    Q_OBJECT
private slots:
    void looksTheSame_data();
    void looksTheSame();
};

void tst_PaintCache::looksTheSame_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("labelBeneath");
    QTest::newRow("as built") << Change([](Scene &) {}) << true;
    QTest::newRow("text red, as while awaited") << Change([](Scene &s) {
        QPalette palette = s.box->palette();
        palette.setColor(QPalette::Text, Qt::red);
        s.box->setPalette(palette);
    }) << false;
    QTest::newRow("new value") << Change([](Scene &s) { s.box->setText(QStringLiteral("23.45")); }) << false;
    QTest::newRow("window recoloured") << Change([](Scene &s) {
        QPalette palette = s.window.palette();
        palette.setColor(QPalette::Window, QColor(250, 230, 180));
        s.window.setPalette(palette);
    }) << false;
    QTest::newRow("label beneath recoloured") << Change([](Scene &s) {
        QPalette blue = s.beneath->palette();
        blue.setColor(QPalette::Window, Qt::blue);
        s.beneath->setPalette(blue);
    }) << true;
    QTest::newRow("box moved") << Change([](Scene &s) { s.box->move(40, 50); }) << false;
    QTest::newRow("box resized") << Change([](Scene &s) { s.box->resize(100, 40); }) << false;
    QTest::newRow("box disabled") << Change([](Scene &s) { s.box->setEnabled(false); }) << false;
}

void tst_PaintCache::looksTheSame()
{
    QFETCH(Change, change);
    QFETCH(bool, labelBeneath);
    Scene plain(false, labelBeneath);
    Scene cached(true, labelBeneath);
    for (Scene *scene : { &plain, &cached }) {
        scene->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene->window));
        scene->window.grab(); // pictures made before the change, to be renewed by it
        change(*scene);
    }
    // The copied panel's antialiased corners may round one step apart from a stroke drawn in
    // place; anything beneath that went stale would differ by far more.
    QVERIFY2(largestDifference(plain.window.grab().toImage(), cached.window.grab().toImage()) <= 1,
             "the cached window looks different");
}

QTEST_MAIN(tst_PaintCache)
#include "tst_paintcache.moc"
