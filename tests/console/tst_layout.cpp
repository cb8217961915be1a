// The window as the operator sees it: every named element at its place with its text, colour and
// tooltip; what the picture frame clips stays out of sight; a rendered image for looking at.
#include "consolefixture.h"
#include "shell/language.h"
#include "shell/mainwindow.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTranslator>

// Builds a fresh console window per test or data row and checks it through real Qt widgets:
// geometry, captions, fonts, colours, clipping and pixels. The data functions supply rows that the
// test of the same name fetches, and elements() finds its widgets by object name, so the names are
// part of what is tested. Caption and button rows come from the window itself, built once per
// language through LanguageWindow, then rebuilt for each row. Some tests read the window as
// constructed, others call start() first, because start-up may change contents. The last tests
// show the window, since focus, clipboard and exposure need it on screen.
class tst_Layout : public QObject
{
    Q_OBJECT
private slots:
    void elements_data();
    void elements();
    void windowFrame();
    void fonts();
    void captionsFit_data();
    void captionsFit();
    void buttonTextsFit_data();
    void buttonTextsFit();
    void clippedElementsAreOutOfSight();
    void initialContents();
    void valueBoxesShowReadingsOnly();
    void rendering();
};

// Twips as drawn, 15 to a logical pixel.
static QRect twips(int x, int y, int w, int h)
{
    // Position and size are rounded separately, each from its own twip value. For example 1215 x
    // 495 twips gives 81 x 33 pixels, and x = 6360 gives 424.
    return QRect(qRound(x / 15.0), qRound(y / 15.0), qRound(w / 15.0), qRound(h / 15.0));
}

void tst_Layout::elements_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");

    // A row without text or tooltip passes empty strings. elements() skips the text check for an
    // empty text unless the widget is a line edit, but it compares the tooltip in every row, so
    // leaving it out asserts that the widget has none.
    auto row = [](const char *name, const char *parent, QRect geometry, const QString &text = {},
                  const QString &tip = {}) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << geometry << text << tip;
    };
    row("Frame10", "frmMain", twips(120, 120, 6015, 735), "MODBUS设置");
    row("Frame2", "frmMain", twips(120, 1080, 6135, 5295), "观察窗");
    row("Frame5", "frmMain", twips(6360, 120, 5835, 900), "串口设置");
    row("Frame6", "frmMain", twips(6360, 1080, 5895, 615), "运行状态指示");
    row("Frame7", "frmMain", twips(6360, 1800, 5895, 3255), "参数");
    row("Frame12", "frmMain", twips(6360, 5160, 5895, 1215), "设备地址修改操作");
    row("Frame11", "frmMain", twips(120, 6360, 12135, 1215), "数据查询操作");
    row("Frame1", "frmMain", twips(120, 7680, 12135, 1695), "二次开发命令观察窗口");
    row("Label8_1", "Frame10", twips(2880, 360, 855, 255), "超始地址");
    row("txtDataLength", "Frame10", twips(5040, 360, 495, 270), "3");
    row("PictureShow", "Frame2", twips(120, 240, 5895, 4575));
    row("txtValue_1", "PictureShow", twips(1920, 1800, 2895, 780), "0");
    row("lblDanWei_0", "PictureShow", twips(5040, 960, 735, 495), "LX");
    row("lblDanWei_1", "PictureShow", twips(240, 2160, 1455, 495), "温     度");
    row("Combo2", "Frame5", twips(2640, 240, 1095, 300));
    row("cmdCom", "Frame5", twips(4080, 240, 1095, 495), "保存设置");
    // The three indicator pictures share one spot in Picture2, so geometry cannot tell which one
    // the operator sees. That is checked in initialContents() through frontIndicator() and in
    // rendering() by pixel colour.
    row("imgNotConnected", "Picture2", twips(360, 0, 225, 240), {}, "数据采集通讯状态指示");
    row("ImgYellow", "Picture2", twips(360, 0, 240, 240), {}, "数据采集通讯状态指示");
    row("imgConnected", "Picture2", twips(360, 0, 240, 240), {}, "数据采集通讯状态指示");
    row("lblErrCounter", "Frame6", twips(1200, 240, 855, 255), "0", "误码率");
    row("lblCounter", "Frame6", twips(2280, 240, 735, 255), "0", "测试统计");
    row("Line1", "Frame6", twips(2040, 240, 120, 240));
    row("lblsetValue_2", "Frame7", twips(120, 2040, 1695, 255), "主动上传定时间隔");
    row("txtsetValue_1", "Frame7", twips(1320, 1080, 975, 270), "0.00");
    row("Label2_3", "Frame7", twips(120, 1440, 2895, 495), "值范围为：1-查询方式  2-主动上传及查询兼容模式");
    row("Label2_0", "Frame7", twips(120, 2880, 3495, 255), "值范围为：50-2000,中间值为1000");
    row("cmdREAD_3", "Frame7", twips(3120, 2400, 1215, 495), "读出");
    row("cmdSet_0", "Frame7", twips(4560, 240, 1215, 495), "设置");
    row("Label2_7", "Frame12", twips(360, 480, 1575, 255), "将地址       改为");
    row("txtSetID_1", "Frame12", twips(2280, 480, 555, 270), "1");
    row("cmdReadAdd", "Frame12", twips(4440, 360, 1215, 495), "读地址");
    row("Label2_13", "Frame12", twips(240, 840, 1815, 255), "地址值范围为：1-35");
    row("txtTimerSet", "Frame11", twips(2400, 480, 615, 270), "1000");
    row("Command1", "Frame11", twips(9480, 360, 2400, 600), "主动上传模式");
    row("txtCommand", "Frame1", twips(960, 240, 4575, 315), "");
    row("txtState", "Frame1", twips(960, 600, 10935, 855));
    row("Label4", "frmMain", twips(120, 9480, 12375, 255));
}

// Tries each widget kind in turn, because the caption sits behind a different getter in each:
// title(), text() or currentText(). A kind not handled here gives an empty string, so a row that
// expects text from such a widget fails instead of passing unnoticed.
static QString textOf(QWidget *w)
{
    if (auto *b = qobject_cast<QGroupBox *>(w))
        return b->title();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *p = qobject_cast<QPushButton *>(w))
        return p->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    return {};
}

void tst_Layout::elements()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);

    ConsoleFixture f;
    f.start();
    auto *w = f.window.findChild<QWidget *>(name);
    // QVERIFY2 returns from the test on failure, so a missing name is reported and the null
    // pointer is not used below.
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->parentWidget()->objectName(), parentName);
    QCOMPARE(w->geometry(), geometry);
    // Line edits are compared even when the expected text is empty, which is how the txtCommand
    // row proves that its box starts blank. For other widgets an empty text means "not checked",
    // as for Combo2 and txtState.
    if (!text.isEmpty() || qobject_cast<QLineEdit *>(w))
        QCOMPARE(textOf(w), text);
    QCOMPARE(w->toolTip(), toolTip);
}

void tst_Layout::windowFrame()
{
    ConsoleFixture f;
    f.start();
    QCOMPARE(f.window.size(), QSize(834, 653));
    QVERIFY(f.window.windowTitle().startsWith("TQ4812B光照度传感器工具软件-"));
    const Qt::WindowFlags flags = f.window.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // availableSizes() lists the pictures the icon really holds. Asking for a pixmap alone would
    // not prove this, since QIcon can scale one size down to another.
    const QList<QSize> iconSizes = f.window.windowIcon().availableSizes();
    for (const QSize size : { QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(240, 229) })
        QVERIFY2(iconSizes.contains(size), qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    // The large one is drawn, not left blank: the sun's disc at its centre line.
    const QImage large = f.window.windowIcon().pixmap(QSize(240, 229)).toImage();
    QCOMPARE(large.size(), QSize(240, 229));
    QCOMPARE(large.pixelColor(120, 95), QColor(255, 200, 0));
    QCOMPARE(f.window.palette().color(QPalette::Window), QColor(224, 224, 224));

    // Resizing moves nothing.
    f.window.show();
    const QRect before = f.ui.cmdReadAdd->geometry();
    // 400 x 300 is much smaller than the 834 x 653 of the design, so a layout manager would have
    // to move or squeeze the button. An unchanged rectangle shows that positions are fixed.
    f.window.resize(400, 300);
    QCOMPARE(f.ui.cmdReadAdd->geometry(), before);
    QVERIFY(f.ui.txtState->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn);
}

void tst_Layout::fonts()
{
    ConsoleFixture f;
    for (QLineEdit *box : f.ui.txtValue) {
        // QFont::family() returns the family that was asked for, not the one the system
        // substituted, so this also holds on a machine without that font. Whether the substitute
        // still fits is the business of captionsFit().
        QCOMPARE(box->font().family(), QStringLiteral("宋体"));
        QCOMPARE(box->font().pointSize(), 36);
        QVERIFY(box->alignment() & Qt::AlignHCenter);
    }
    for (QPushButton *b : { f.ui.comDoOnce, f.ui.cmdOneM, f.ui.cmdStopOnce, f.ui.Command1 }) {
        QCOMPARE(b->font().family(), QStringLiteral("宋体"));
        // pointSizeF() is needed here because pointSize() returns an integer and would lose the
        // .25.
        QCOMPARE(b->font().pointSizeF(), 14.25);
        QVERIFY(b->font().bold());
    }
    auto *unit = f.window.findChild<QLabel *>("lblDanWei_0");
    QCOMPARE(unit->font().family(), QStringLiteral("Perpetua Titling MT"));
    QCOMPARE(unit->font().weight(), QFont::Light);
    QCOMPARE(unit->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    auto *hint = f.window.findChild<QLabel *>("Label2_13");
    QCOMPARE(hint->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

// Lets a Language be stored in a QVariant, as addColumn and QFETCH need. It has to stand before
// the first template that uses the type that way.
Q_DECLARE_METATYPE(Language)

// The window in a language: Chinese, the texts in the code, or a translation installed while it
// is built.
struct LanguageWindow
{
    // The order matters: the translator is installed first and only then is the fixture made, so
    // the texts looked up during construction already pass through it. That is why f is a pointer
    // filled in the body and not a plain member, which would be built before the body runs.
    explicit LanguageWindow(Language language) : translator(loadTranslation(language))
    {
        if (translator)
            QCoreApplication::installTranslator(translator.get());
        f = std::make_unique<ConsoleFixture>();
    }
    // Takes the translator out again, so that the next window, perhaps Chinese, is not built with
    // English texts. The body runs while both members still exist; afterwards f is destroyed
    // before translator, in reverse order of declaration.
    ~LanguageWindow()
    {
        if (translator)
            QCoreApplication::removeTranslator(translator.get());
    }
    std::unique_ptr<QTranslator> translator;
    std::unique_ptr<ConsoleFixture> f;
};

// Makes one row per widget of the given kind that has a text, so a new label or button is covered
// without editing a table. The row keeps only the language and the object name; the window dies at
// the end of each pass, and the test builds its own and finds the widget again by name. Widgets
// that are blank after construction get no row.
template<typename Widget>
static void elementsInBothLanguages()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("name");
    for (const auto &[language, code] : { std::pair(Language::Chinese, "zh"), std::pair(Language::English, "en") }) {
        LanguageWindow w(language);
        // Chinese may come without a translator, since its texts are in the code. For English a
        // missing one must fail here, or the "en" rows would quietly measure Chinese texts.
        QVERIFY2(language == Language::Chinese || w.translator, "the English translation is not in the resources");
        for (const Widget *widget : w.f->window.findChildren<Widget *>()) {
            if (!widget->text().isEmpty())
                QTest::addRow("%s %s", code, qPrintable(widget->objectName())) << language << widget->objectName();
        }
    }
}

void tst_Layout::captionsFit_data()
{
    elementsInBothLanguages<QLabel>();
}

// Every caption, hint and counter is drawn whole inside its own box, in the faces this machine
// resolves and in each language; and no word of it lies under another element (the gap in
// "将地址       改为" is where txtSetID(0) sits, "改为" must begin after it, and "to" in English).
void tst_Layout::captionsFit()
{
    QFETCH(Language, language);
    QFETCH(QString, name);
    LanguageWindow w(language);
    ConsoleFixture &f = *w.f;
    f.start();
    const auto *label = f.window.findChild<QLabel *>(name);
    QVERIFY(label);
    const QString text = label->text();
    const QFontMetricsF metrics(label->font());
    const QRectF box = label->contentsRect();
    // Measures with the label's own alignment and wrapping, so that the rectangle lands where the
    // label would draw the text. Without the wrap flag a long hint would be measured as one line
    // and seem too wide.
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRectF drawn = metrics.boundingRect(box, flags, text);
    QVERIFY2(box.contains(drawn), qPrintable(QStringLiteral("\"%1\" needs %2 x %3 px, its box is %4 x %5")
                                                 .arg(text).arg(drawn.width()).arg(drawn.height())
                                                 .arg(box.width()).arg(box.height())));
    // The positions below are computed along a single line, which does not hold for wrapped text,
    // so wrapped labels are checked for size only.
    if (label->wordWrap())
        return;

    // Each run of non-blank characters, in the parent's coordinates, against every other element
    // there.
    QList<QWidget *> others;
    for (QWidget *sibling : label->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Other labels are left out, and so are siblings that are hidden. isVisibleTo() is used
        // because isVisible() is false for every child while the window itself is not shown.
        if (sibling != label && !qobject_cast<QLabel *>(sibling) && sibling->isVisibleTo(label->parentWidget()))
            others << sibling;
    }
    static const QRegularExpression word(QStringLiteral("\\S+"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // A run starts where the text before it ends, blanks included. For "改为" that is the
        // advance of "将地址" plus the gap, so narrower blanks in a substitute font would pull it
        // left under the box and fail the test.
        const qreal left = drawn.left() + metrics.horizontalAdvance(text.left(match.capturedStart()));
        const QRectF run(left, drawn.top(), metrics.horizontalAdvance(match.captured()), drawn.height());
        // The run is in the label's coordinates, while geometry() of a sibling is in the parent's;
        // adding the label's position brings both into one system.
        const QRectF inParent = run.translated(label->pos());
        for (const QWidget *other : others) {
            QVERIFY2(!inParent.intersects(QRectF(other->geometry())),
                     qPrintable(QStringLiteral("\"%1\" lies under %2").arg(match.captured(), other->objectName())));
        }
    }
}

void tst_Layout::buttonTextsFit_data()
{
    elementsInBothLanguages<QPushButton>();
}

// Each button's text fits inside the button's margins ("Read address" in its fixed 81 px).
void tst_Layout::buttonTextsFit()
{
    QFETCH(Language, language);
    QFETCH(QString, name);
    LanguageWindow w(language);
    const auto *button = w.f->window.findChild<QPushButton *>(name);
    QVERIFY(button);
    QStyleOptionButton option;
    option.initFrom(button);
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    // The style's margin counts once against the full width. With a margin of 6 px, for example, a
    // text in an 81 px button may take up to 75 px.
    const qreal needed = QFontMetricsF(button->font()).horizontalAdvance(button->text()) + margin;
    QVERIFY2(needed <= button->width(), qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3")
                                                       .arg(button->text()).arg(needed).arg(button->width())));
}

void tst_Layout::clippedElementsAreOutOfSight()
{
    ConsoleFixture f;
    // rect() starts at (0, 0), the coordinates in which the children's geometry() is given, so
    // neither start() nor show() is needed. By the sizes in elements_data() the frame is 393 x 305
    // pixels; lblDanWei_0 spans x 336 to 385 and lies wholly inside.
    const QRect visible = f.ui.PictureShow->rect();
    for (const char *name : { "txtValue_3", "lblDanWei_7", "lblDanWei_3" }) {
        auto *w = f.window.findChild<QWidget *>(name);
        QVERIFY2(!visible.intersects(w->geometry()), name);
    }
    for (const char *name : { "txtValue_0", "txtValue_1", "txtValue_2", "lblDanWei_0" }) {
        auto *w = f.window.findChild<QWidget *>(name);
        QVERIFY2(visible.contains(w->geometry()), name);
    }
}

void tst_Layout::initialContents()
{
    ConsoleFixture f;
    QCOMPARE(f.ui.txtStationID->text(), QStringLiteral("2")); // the design value, before start-up
    QCOMPARE(f.ui.Combo1->count(), 16);
    QCOMPARE(f.ui.Combo1->itemText(15), QStringLiteral("COM16"));
    QCOMPARE(f.ui.Combo1->currentIndex(), -1);
    // No item is selected, yet a text is displayed, which an editable combo box allows. Code that
    // reads the port from currentIndex() would get -1 here.
    QCOMPARE(f.ui.Combo1->currentText(), QStringLiteral("COM4"));
    QCOMPARE(f.ui.Combo2->currentIndex(), -1);
    const QStringList params{ "1.0000", "0.00", "1", "1" };
    for (int i = 0; i < 4; ++i)
        QCOMPARE(f.ui.txtsetValue[i]->text(), params[i]);
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgNotConnected);
    QVERIFY(!f.ui.Timer2->isActive());
}

// A reading cannot be typed over, but it can be selected and copied as it is.
void tst_Layout::valueBoxesShowReadingsOnly()
{
    ConsoleFixture f;
    f.start();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.ui.comDoOnce->click();
    // A Modbus reply from station 1, function 3, with 6 data bytes: 01F4, 0929 and 1770, followed
    // by the checksum. The first register, 01F4, is 500, the text expected at the end.
    QVERIFY(f.comm.answer(QByteArray::fromHex("01030601F4092917704D31")));
    for (QLineEdit *box : { f.ui.txtValue[0], f.ui.txtValue[1], f.ui.txtValue[2] }) {
        const QString reading = box->text();
        box->setFocus();
        QTest::keyClicks(box, "99");
        QTest::keyClick(box, Qt::Key_Backspace);
        // A clipboard text that differs from the reading makes a paste that gets through visible.
        // It is cleared again before Ctrl+C, so the reading found afterwards can only come from
        // the copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("77"));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text(), reading);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(box->selectedText(), reading);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), reading);
    }
    QCOMPARE(f.ui.txtValue[0]->text(), QStringLiteral("500"));
}

void tst_Layout::rendering()
{
    ConsoleFixture f;
    f.start();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QImage image = f.window.grab().toImage();
    QVERIFY(image.save(QCoreApplication::applicationDirPath() + "/luxtool-window.png"));

    // The grey of the window between the areas.
    QCOMPARE(image.pixelColor(twips(6300, 1050, 0, 0).topLeft()), QColor(224, 224, 224));

    // The red disc is in front: its centre is red, not yellow or green.
    const QPoint disc = f.ui.imgNotConnected->mapTo(&f.window, f.ui.imgNotConnected->rect().center());
    QCOMPARE(image.pixelColor(disc), QColor(255, 0, 0));

    // "LX" is drawn in red.
    auto *unit = f.window.findChild<QLabel *>("lblDanWei_0");
    const QRect area(unit->mapTo(&f.window, QPoint(0, 0)), unit->size());
    int red = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds one for each clearly red pixel. The thresholds leave room for smoothed glyph
            // edges, and more than 10 hits are asked for so that a few stray pixels do not count
            // as text.
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    QVERIFY2(red > 10, qPrintable(QString::number(red)));

    // After one exchange: green in front.
    f.ui.comDoOnce->click();
    QVERIFY(f.comm.answer(QByteArray::fromHex("01030601F4092917704D31")));
    const QImage live = f.window.grab().toImage();
    const QPoint green = f.ui.imgConnected->mapTo(&f.window, f.ui.imgConnected->rect().center());
    QCOMPARE(live.pixelColor(green), QColor(40, 250, 2));

    // The program's whole window after one exchange, with the menu bar and the status bar the
    // README refers to: the picture docs/window.png is taken from.
    FakeCommControl comm;
    RecordingSeam seam;
    QTemporaryDir dir;
    MainWindow shell(comm, dir.path(), &seam);
    shell.console().load();
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    ConsoleUi(shell.console()).comDoOnce->click();
    QVERIFY(comm.answer(QByteArray::fromHex("01030601F4092917704D31")));
    // Waits with the event loop running until the status label reports the outcome, so the saved
    // picture shows the finished exchange.
    QTRY_VERIFY(shell.findChild<QLabel *>("lastOutcome")->text().startsWith(QStringLiteral("正常")));
    const QImage whole = shell.grab().toImage();
    QCOMPARE(whole.size(), shell.size());
    QVERIFY(whole.save(QCoreApplication::applicationDirPath() + "/luxtool-window-live.png"));
}

// The moc file is included below because a class with Q_OBJECT is defined in this .cpp and not in
// a header.
QTEST_MAIN(tst_Layout)
#include "tst_layout.moc"
