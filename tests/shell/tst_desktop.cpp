// The window on a dark desktop and a dense screen: under Fusion with a dark palette every place
// that sets a colour is still read against the ground it sets with it; at twice the pixels per
// point its pictures are drawn at the screen's own density, not blown up.
#include "consolefixture.h"
#include "records/recordsfeed.h"
#include "records/trafficlog.h"
#include "shell/mainwindow.h"
#include "shell/trafficlogwindow.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>

#include <cmath>

class tst_Desktop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void contrast_data();
    void contrast();
    void picturesAtScreenDensity();

private:
    QTemporaryDir m_settings;
    FakeCommControl m_comm;
    RecordingSeam m_seam;
    std::unique_ptr<MainWindow> m_window;
    QImage m_answered;   // the window after a reply filled the value boxes
    QImage m_unanswered; // after a request nobody answered, the port then refused
    QImage m_log;        // the traffic log's table
    QRect m_answeredRow; // in m_log: a row of each kind
    QRect m_failedRow;
};

namespace {

// Fusion's colours as dark desktop themes set them.
QPalette darkPalette()
{
    QPalette p;
    const QColor window(53, 53, 53), base(42, 42, 42), text(230, 230, 230);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(127, 127, 127));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    return p;
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(QColor c)
{
    const auto channel = [](double v) {
        v /= 255;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrastRatio(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The ground of an area (its commonest colour) and the colour drawn on it that stands out most.
std::pair<QColor, QColor> groundAndInk(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    QColor ink = QColor::fromRgb(ground);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (contrastRatio(QColor::fromRgb(it.key()), QColor::fromRgb(ground)) > contrastRatio(ink, QColor::fromRgb(ground)))
            ink = QColor::fromRgb(it.key());
    }
    return { QColor::fromRgb(ground), ink };
}

// A widget's area in an image grabbed from top, in the image's device pixels.
QRect areaIn(const QImage &image, const QWidget *top, const QWidget *widget, QRect part = {})
{
    if (part.isNull())
        part = widget->rect();
    const QRect logical(widget->mapTo(top, part.topLeft()), part.size());
    const qreal ratio = image.devicePixelRatio();
    return QRect(QPoint(qRound(logical.left() * ratio), qRound(logical.top() * ratio)), logical.size() * ratio)
        .intersected(image.rect());
}

} // namespace

void tst_Desktop::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(darkPalette());

    m_window = std::make_unique<MainWindow>(m_comm, m_settings.path(), &m_seam);
    m_window->setResponseTimeout(100);
    frmMain &console = m_window->console();
    console.load();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const ConsoleUi ui(console);

    ui.comDoOnce->click();
    QVERIFY(m_comm.answer(QByteArray::fromHex("01030601F4092917704D31")));
    QCOMPARE(ui.txtValue[0]->text(), QStringLiteral("500"));
    m_answered = m_window->grab().toImage();

    // Nobody answers: the boxes stay red; then the port is chosen again and refuses to open.
    ui.comDoOnce->click();
    QTRY_VERIFY(m_window->findChild<QLabel *>("lastOutcome")->text().startsWith(QStringLiteral("无应答")));
    m_comm.unavailablePorts.insert(1);
    m_comm.refusal = QStringLiteral("COM1 打不开：没有设备 /dev/ttyS0；可在“通讯 → 串口映射…”中给 COM1 分配适配器");
    console.choosePort();
    QTRY_VERIFY(m_window->findChild<QLabel *>("portFailure")->isVisible());
    m_unanswered = m_window->grab().toImage();
    QVERIFY(m_unanswered.save(QCoreApplication::applicationDirPath() + "/luxtool-window-dark.png"));

    auto *showLog = m_window->findChild<QAction *>("trafficLogAction");
    QVERIFY(showLog);
    showLog->trigger();
    TrafficLogModel &log = m_window->records().trafficLog();
    log.flush();
    QCOMPARE(log.rowCount(), 4); // sent, answered; sent, unanswered
    auto *logWindow = m_window->findChild<TrafficLogWindow *>();
    QVERIFY(logWindow);
    auto *table = logWindow->findChild<QTableView *>("trafficTable");
    QVERIFY(table);
    QVERIFY(QTest::qWaitForWindowExposed(logWindow));
    table->clearSelection();
    table->setCurrentIndex({});
    m_log = table->viewport()->grab().toImage();
    const auto row = [&](int r) {
        const QRect cell = table->visualRect(table->model()->index(r, TrafficLogModel::TimeColumn));
        return areaIn(m_log, table->viewport(), table->viewport(), cell.adjusted(2, 1, -2, -1));
    };
    m_answeredRow = row(1);
    m_failedRow = row(3);
}

void tst_Desktop::contrast_data()
{
    QTest::addColumn<int>("picture"); // 0 answered, 1 unanswered, 2 the log
    QTest::addColumn<QString>("place");
    QTest::addColumn<double>("least");

    // Text the window colours itself: black and dark red as any text (4.5:1); the red hints,
    // units and awaited values as the window was drawn, red on grey and on white (about 3:1 and
    // 4:1, less what antialiasing softens).
    QTest::newRow("a group's title") << 0 << "Frame10" << 4.5;
    QTest::newRow("a caption") << 0 << "Label8_0" << 4.5;
    QTest::newRow("a counter") << 0 << "lblErrCounter" << 4.5;
    QTest::newRow("a value, answered") << 0 << "txtValue_0" << 4.5;
    QTest::newRow("a value, awaited") << 1 << "txtValue_0" << 3.0;
    QTest::newRow("a range hint") << 0 << "Label2_13" << 2.5;
    QTest::newRow("a unit") << 0 << "lblDanWei_0" << 2.5;
    QTest::newRow("why the port did not open") << 1 << "portFailure" << 4.5;
    QTest::newRow("a failed exchange in the log") << 2 << "failed" << 4.5;
    // The theme's own pairs, for comparison.
    QTest::newRow("a Modbus field") << 0 << "txtStationID" << 4.5;
    QTest::newRow("an answered exchange in the log") << 2 << "answered" << 4.5;
}

void tst_Desktop::contrast()
{
    QFETCH(int, picture);
    QFETCH(QString, place);
    QFETCH(double, least);

    const QImage &image = picture == 0 ? m_answered : picture == 1 ? m_unanswered : m_log;
    QRect area;
    if (place == "failed") {
        area = m_failedRow;
    } else if (place == "answered") {
        area = m_answeredRow;
    } else {
        const auto *widget = m_window->findChild<QWidget *>(place);
        QVERIFY(widget);
        QRect part = widget->rect();
        if (const auto *group = qobject_cast<const QGroupBox *>(widget)) // its title's line
            part.setHeight(group->fontMetrics().height());
        else if (qobject_cast<const QLineEdit *>(widget)) // inside the frame
            part.adjust(3, 3, -3, -3);
        area = areaIn(image, m_window.get(), widget, part);
    }
    QVERIFY(!area.isEmpty());
    const auto [ground, ink] = groundAndInk(image, area);
    const double ratio = contrastRatio(ground, ink);
    QVERIFY2(ratio >= least, qPrintable(QStringLiteral("%1 on %2: %3:1").arg(ink.name(), ground.name()).arg(ratio, 0, 'f', 2)));
}

// Each indicator's picture carries the screen's device pixels and is drawn as it is, pixel for
// pixel; the window's icon has a picture for 16 points at twice the pixels.
void tst_Desktop::picturesAtScreenDensity()
{
    QCOMPARE(m_answered.devicePixelRatio(), 2.0);
    const ConsoleUi ui(m_window->console());
    for (const QLabel *image : { ui.imgNotConnected, ui.ImgYellow, ui.imgConnected }) {
        const QPixmap picture = image->pixmap();
        QCOMPARE(picture.devicePixelRatio(), 2.0);
        QCOMPARE(picture.size(), QSize(32, 32));
    }
    // The green one was in front after the answer; it fills its square.
    const QImage shown = m_answered.copy(areaIn(m_answered, m_window.get(), ui.imgConnected))
                             .convertToFormat(QImage::Format_RGB32);
    QImage drawn = ui.imgConnected->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    drawn.setDevicePixelRatio(shown.devicePixelRatio());
    QCOMPARE(shown.size(), drawn.size());
    QVERIFY(shown == drawn);

    QCOMPARE(m_window->windowIcon().pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
}

int main(int argc, char *argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    tst_Desktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop.moc"
