// Where everything sits. Places and sizes are in twips (1/1440 inch) as the window was drawn;
// fromTwips() turns them into logical pixels (15 twips each at 96 dpi). No layout managers: the
// window keeps every element where it is when it is resized.
#include "frmmain.h"

#include "artwork.h"
#include "panelstyle.h"
#include "underlay.h"

#include "serial/portnames.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>

#include <cmath>

namespace {

// The maker's contact; neutral placeholders, shown in the title and the footer (the maker's name
// is translated with the rest).
const QString kMakerPhone = QStringLiteral("000-00000000");
const QString kMakerWeb = QStringLiteral("www.example.com");

// Every colour set here comes with the one it is read on, so a dark desktop theme (light text
// on dark panels) never leaves black text on its dark base or light text on this grey.
const QColor kGrey(224, 224, 224);
const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

QRect fromTwips(int x, int y, int width, int height)
{
    const auto px = [](int twips) { return qRound(twips / 15.0); };
    return QRect(px(x), px(y), px(width), px(height));
}

template<typename Widget>
Widget *place(QWidget *parent, const char *name, int x, int y, int width, int height)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(fromTwips(x, y, width, height));
    return widget;
}

QGroupBox *area(QWidget *parent, const char *name, const QString &title, int x, int y, int width, int height)
{
    auto *box = place<QGroupBox>(parent, name, x, y, width, height);
    box->setTitle(title);
    return box;
}

QLabel *caption(QWidget *parent, const char *name, const QString &text, int x, int y, int width, int height,
                const QColor &colour = kBlack)
{
    auto *label = place<QLabel>(parent, name, x, y, width, height);
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLineEdit *textBox(QWidget *parent, const char *name, const QString &text, int x, int y, int width, int height,
                   Qt::Alignment alignment = Qt::AlignLeft)
{
    auto *box = place<QLineEdit>(parent, name, x, y, width, height);
    box->setText(text);
    box->setAlignment(alignment | Qt::AlignVCenter);
    return box;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, int x, int y, int width, int height)
{
    auto *push = place<QPushButton>(parent, name, x, y, width, height);
    push->setText(text);
    return push;
}

QFont songTi(qreal points, bool bold)
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The short slanted stroke between the two counters, drawn from the top-right corner of its
// rectangle to the bottom-left one.
class SlantLine final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(QPointF(width() - 0.5, 0.5), QPointF(0.5, height() - 0.5));
    }
};

QLabel *indicatorImage(QWidget *parent, const char *name, Indicator kind, int width, const QString &toolTip)
{
    auto *image = place<QLabel>(parent, name, 360, 0, width, 240);
    // For the densest screen there is: elsewhere it is scaled down, which keeps it sharp.
    image->setPixmap(indicatorPicture(kind, qApp->devicePixelRatio()));
    image->setScaledContents(true);
    image->setToolTip(toolTip);
    // The waiting and connected pictures fill their square: swapping them in front need not
    // repaint the other two and the frame beneath.
    image->setAttribute(Qt::WA_OpaquePaintEvent, kind != Indicator::NotConnected);
    return image;
}

// The narrowest face a caption or button is shrunk to before its text is left to be clipped.
constexpr qreal kSmallestPoints = 7;

qreal textWidth(const QFont &font, const QString &text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

// Places and sizes are fixed, texts are not: a translation, or a face whose glyphs run wider than
// the drawn ones, gets a smaller face for that one element rather than a clipped text.
void shrinkToFit(QWidget *widget, const QString &text, qreal room)
{
    QFont font = widget->font();
    while (textWidth(font, text) > room && font.pointSizeF() - 0.25 >= kSmallestPoints)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    if (font != widget->font())
        widget->setFont(font);
}

// A caption with a run of spaces where a text box lies ("将地址 [box] 改为"): the run is widened
// or narrowed, by the font's word spacing, so the words after it begin just past the box and the
// caption still ends inside its label.
void spanGapOver(QLabel *caption, const QWidget *box)
{
    static const QRegularExpression gap(QStringLiteral(" {2,}"));
    const QString text = caption->text();
    const QRegularExpressionMatch match = gap.match(text);
    if (!match.hasMatch())
        return;
    QFont font = caption->font();
    const auto gapEnd = [&] { return textWidth(font, text.left(match.capturedEnd())); };
    const qreal wanted = box->geometry().right() + 3 - caption->x();
    const bool underTheBox = gapEnd() < wanted;
    const bool overflows = textWidth(font, text) > caption->contentsRect().width();
    if (!underTheBox && !overflows)
        return;
    // Word spacing as the text engine applies it, measured; letter spacing where it has no effect.
    for (int pass = 0; pass < 3 && std::abs(gapEnd() - wanted) > 0.25; ++pass)
        font.setWordSpacing(font.wordSpacing() + wanted - gapEnd());
    if (std::abs(gapEnd() - wanted) > 0.25) {
        font.setWordSpacing(0);
        for (int pass = 0; pass < 3 && std::abs(gapEnd() - wanted) > 0.25; ++pass)
            font.setLetterSpacing(QFont::AbsoluteSpacing,
                                  font.letterSpacing() + (wanted - gapEnd()) / match.capturedEnd());
    }
    caption->setFont(font);
}

} // namespace

void frmMain::fitCaptions()
{
    for (QLabel *label : findChildren<QLabel *>()) {
        if (!label->text().isEmpty() && !label->wordWrap())
            shrinkToFit(label, label->text(), label->contentsRect().width());
    }
    for (QPushButton *push : findChildren<QPushButton *>()) {
        QStyleOptionButton option;
        option.initFrom(push);
        const int margin = push->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, push);
        shrinkToFit(push, push->text(), push->width() - margin);
    }
}

void frmMain::buildLayout()
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    const QString makerName = tr("示例传感仪器有限公司");
    setWindowTitle(tr("TQ4812B光照度传感器工具软件-%1 %2").arg(makerName, kMakerWeb));
    setWindowIcon(applicationIcon());
    resize(fromTwips(0, 0, 12510, 9795).size());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kGrey);
    palette.setColor(QPalette::WindowText, kBlack);
    setPalette(palette);
    setAutoFillBackground(true);
    // The boxes hold their captions in a 9-point CJK face, digits included: 宋体 or the installed one.
    QFont captions(QStringLiteral("宋体"));
    captions.setFamilies({ QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei") });
    captions.setPointSize(9);
    setFont(captions);

    // Modbus settings
    QGroupBox *frame10 = area(this, "Frame10", tr("MODBUS设置"), 120, 120, 6015, 735);
    caption(frame10, "Label8_0", tr("设备地址"), 120, 360, 855, 255);
    txtStationID = textBox(frame10, "txtStationID", QStringLiteral("2"), 840, 360, 495, 270, Qt::AlignHCenter);
    caption(frame10, "Label8_3", tr("功 能 码"), 1560, 360, 855, 255);
    txtFunID = textBox(frame10, "txtFunID", QStringLiteral("3"), 2280, 360, 495, 270, Qt::AlignHCenter);
    caption(frame10, "Label8_1", tr("超始地址"), 2880, 360, 855, 255);
    txtStartID = textBox(frame10, "txtStartID", QStringLiteral("0"), 3600, 360, 495, 270, Qt::AlignHCenter);
    caption(frame10, "Label8_2", tr("数据长度"), 4320, 360, 735, 255);
    txtDataLength = textBox(frame10, "txtDataLength", QStringLiteral("3"), 5040, 360, 495, 270, Qt::AlignHCenter);

    // Values: the picture frame clips the pressure row and the ℃ unit out of sight.
    QGroupBox *frame2 = area(this, "Frame2", tr("观察窗"), 120, 1080, 6135, 5295);
    PictureShow = place<QFrame>(frame2, "PictureShow", 120, 240, 5895, 4575);
    PictureShow->setFrameStyle(QFrame::Box | QFrame::Plain);
    PictureShow->setLineWidth(1);
    const struct
    {
        const char *name;
        const char *text; // the units themselves are the same in every language
        bool translated;
        int x, y, width, height;
        QColor colour;
    } units[] = {
        { "lblDanWei_2", QT_TR_NOOP("光 照 度"), true, 240, 720, 1455, 495, kBlack },
        { "lblDanWei_0", "LX", false, 5040, 960, 735, 495, kRed },
        { "lblDanWei_1", QT_TR_NOOP("温     度"), true, 240, 2160, 1455, 495, kBlack },
        { "lblDanWei_5", QT_TR_NOOP("湿     度"), true, 240, 3480, 1695, 615, kBlack },
        { "lblDanWei_7", QT_TR_NOOP("气     压"), true, 360, 7080, 2535, 735, kBlack },
        { "lblDanWei_3", "℃", false, 6240, 4680, 495, 495, kRed },
    };
    // Each face named after the one wanted is what stands in for it where it is missing: left to
    // the system, the stand-in may be a face whose bounding box is several lines tall, and a line
    // edit centres its text on that box, out of its own sight.
    QFont unitFont(QStringLiteral("Perpetua Titling MT"));
    unitFont.setFamilies({ QStringLiteral("Perpetua Titling MT"), QStringLiteral("DejaVu Sans"), QStringLiteral("Arial") });
    unitFont.setPointSize(18);
    unitFont.setWeight(QFont::Light);
    for (const auto &unit : units) {
        QLabel *label = caption(PictureShow, unit.name, unit.translated ? tr(unit.text) : QString::fromUtf8(unit.text), unit.x, unit.y, unit.width,
                                unit.height, unit.colour);
        label->setFont(unitFont);
        label->setAttribute(Qt::WA_TranslucentBackground);
    }
    const QPoint valuePlaces[] = { { 1920, 600 }, { 1920, 1800 }, { 1920, 3360 }, { 3120, 6960 } };
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = "txtValue_" + QByteArray::number(i);
        txtValue[i] = textBox(PictureShow, name.constData(), QStringLiteral("0"), valuePlaces[i].x(),
                              valuePlaces[i].y(), 2895, 780, Qt::AlignHCenter);
        // Readings, not inputs: a typed number would pass for one. Still selected and copied.
        txtValue[i]->setReadOnly(true);
        QFont valueFont = songTi(36, false);
        valueFont.setFamilies({ QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("DejaVu Sans"), QStringLiteral("Arial") });
        valueFont.setStyleStrategy(QFont::PreferNoShaping); // digits: see the traces' font
        txtValue[i]->setFont(valueFont);
        QPalette valuePalette = txtValue[i]->palette();
        valuePalette.setColor(QPalette::Text, kBlack);
        valuePalette.setColor(QPalette::Base, kWhite);
        txtValue[i]->setPalette(valuePalette);
    }
    // Created after the boxes, among the same parent's children, so it outlives them.
    auto *valueStyle = new CachedPanelStyle;
    valueStyle->setParent(PictureShow);
    for (QLineEdit *box : txtValue) {
        box->setStyle(valueStyle);
        paintOverUnderlay(box); // red and black twice an exchange: the group around stays as it is
    }

    // Serial port
    QGroupBox *frame5 = area(this, "Frame5", tr("串口设置"), 6360, 120, 5835, 900);
    caption(frame5, "Label3", tr("串口号"), 120, 240, 615, 255);
    Combo1 = place<QComboBox>(frame5, "Combo1", 720, 240, 1095, 300);
    caption(frame5, "Label5_2", tr("波特率"), 2040, 240, 615, 255);
    Combo2 = place<QComboBox>(frame5, "Combo2", 2640, 240, 1095, 300);
    for (int n = 1; n <= kPortCount; ++n)
        Combo1->addItem(portName(n));
    Combo2->addItems({ QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("14400"), QStringLiteral("19200") });
    for (QComboBox *combo : { Combo1, Combo2 }) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCurrentIndex(-1);
    }
    Combo1->setEditText(QStringLiteral("COM4"));
    Combo2->setEditText(QStringLiteral("19200"));
    cmdCom = button(frame5, "cmdCom", tr("保存设置"), 4080, 240, 1095, 495);

    // Status
    QGroupBox *frame6 = area(this, "Frame6", tr("运行状态指示"), 6360, 1080, 5895, 615);
    Picture2 = place<QWidget>(frame6, "Picture2", 120, 240, 900, 255);
    const QString indicatorTip = tr("数据采集通讯状态指示");
    imgConnected = indicatorImage(Picture2, "imgConnected", Indicator::Connected, 240, indicatorTip);
    ImgYellow = indicatorImage(Picture2, "ImgYellow", Indicator::Waiting, 240, indicatorTip);
    imgNotConnected = indicatorImage(Picture2, "imgNotConnected", Indicator::NotConnected, 225, indicatorTip);
    lblErrCounter = caption(frame6, "lblErrCounter", QStringLiteral("0"), 1200, 240, 855, 255);
    lblErrCounter->setAlignment(Qt::AlignCenter);
    lblErrCounter->setToolTip(tr("误码率"));
    place<SlantLine>(frame6, "Line1", 2040, 240, 120, 240);
    lblCounter = caption(frame6, "lblCounter", QStringLiteral("0"), 2280, 240, 735, 255);
    lblCounter->setAlignment(Qt::AlignCenter);
    lblCounter->setToolTip(tr("测试统计"));
    // Both count on with every tick: they repaint themselves alone, and a fixed size (the one
    // they have) spares their group a layout request for each new number.
    for (QLabel *counter : { lblErrCounter, lblCounter }) {
        paintOverUnderlay(counter);
        counter->setFixedSize(counter->size());
        QFont digits = counter->font();
        digits.setStyleStrategy(QFont::PreferNoShaping);
        counter->setFont(digits);
    }

    // Parameters
    QGroupBox *frame7 = area(this, "Frame7", tr("参数"), 6360, 1800, 5895, 3255);
    const struct
    {
        const char *caption;
        int captionX, captionY, captionWidth;
        const char16_t *initial;
        int boxX, boxY;
        const char *hintName;
        const char *hint;
        int hintX, hintY, hintWidth, hintHeight;
        int buttonY;
    } rows[] = {
        { QT_TR_NOOP("量程缩放系数"), 240, 360, 1215, u"1.0000", 1680, 360, "Label2_1", QT_TR_NOOP("值范围为：0.2000-5.0000"), 240, 720, 2175, 255, 240 },
        { QT_TR_NOOP("通讯方式"), 240, 1080, 1095, u"0.00", 1320, 1080, "Label2_3", QT_TR_NOOP("值范围为：1-查询方式  2-主动上传及查询兼容模式"), 120, 1440, 2895, 495, 960 },
        { QT_TR_NOOP("主动上传定时间隔"), 120, 2040, 1695, u"1", 1920, 1920, "Label2_6", QT_TR_NOOP("值范围为：1-65000"), 120, 2280, 1695, 255, 1680 },
        { QT_TR_NOOP("偏移量"), 120, 2640, 1695, u"1", 1920, 2520, "Label2_0", QT_TR_NOOP("值范围为：50-2000,中间值为1000"), 120, 2880, 3495, 255, 2400 },
    };
    for (int i = 0; i < 4; ++i) {
        const auto &row = rows[i];
        const QByteArray index = QByteArray::number(i);
        caption(frame7, ("lblsetValue_" + index).constData(), tr(row.caption), row.captionX,
                row.captionY, row.captionWidth, 255);
        txtsetValue[i] = textBox(frame7, ("txtsetValue_" + index).constData(), QString::fromUtf16(row.initial),
                                 row.boxX, row.boxY, 975, 270, Qt::AlignHCenter);
        QLabel *hint = caption(frame7, row.hintName, tr(row.hint), row.hintX, row.hintY, row.hintWidth,
                               row.hintHeight, kRed);
        hint->setWordWrap(i == 1); // the communication-mode hint runs onto two lines
        cmdREAD[i] = button(frame7, ("cmdREAD_" + index).constData(), tr("读出"), 3120, row.buttonY, 1215, 495);
        cmdSet[i] = button(frame7, ("cmdSet_" + index).constData(), tr("设置"), 4560, row.buttonY, 1215, 495);
    }

    // Device address
    QGroupBox *frame12 = area(this, "Frame12", tr("设备地址修改操作"), 6360, 5160, 5895, 1215);
    QLabel *changeTo = caption(frame12, "Label2_7", tr("将地址       改为"), 360, 480, 1575, 255);
    // Its half-width spaces span txtSetID(0): where 宋体 is missing, from the traces' fixed-pitch face.
    QFont halfWidth = changeTo->font();
    halfWidth.setFamilies({ QStringLiteral("宋体"), QStringLiteral("SimSun"),
                            QFontDatabase::systemFont(QFontDatabase::FixedFont).family(),
                            QStringLiteral("WenQuanYi Micro Hei") });
    const qreal room = changeTo->width() - 1 - QFontMetricsF(halfWidth).horizontalAdvance(changeTo->text());
    if (room < 0)
        halfWidth.setLetterSpacing(QFont::AbsoluteSpacing, room / changeTo->text().size());
    changeTo->setFont(halfWidth);
    txtSetID[0] = textBox(frame12, "txtSetID_0", QStringLiteral("1"), 960, 480, 435, 270);
    txtSetID[1] = textBox(frame12, "txtSetID_1", QStringLiteral("1"), 2280, 480, 555, 270);
    cmdChangeID = button(frame12, "cmdChangeID", tr("执行"), 3000, 360, 1215, 495);
    cmdReadAdd = button(frame12, "cmdReadAdd", tr("读地址"), 4440, 360, 1215, 495);
    caption(frame12, "Label2_13", tr("地址值范围为：1-35"), 240, 840, 1815, 255, kRed);

    // Measurement
    QGroupBox *frame11 = area(this, "Frame11", tr("数据查询操作"), 120, 6360, 12135, 1215);
    caption(frame11, "Label8_4", tr("定时时长(ms)"), 960, 480, 1215, 255);
    txtTimerSet = textBox(frame11, "txtTimerSet", QStringLiteral("1000"), 2400, 480, 615, 270);
    comDoOnce = button(frame11, "comDoOnce", tr("单次"), 3240, 360, 1680, 600);
    cmdOneM = button(frame11, "cmdOneM", tr("循环"), 5280, 360, 1920, 600);
    cmdStopOnce = button(frame11, "cmdStopOnce", tr("停止"), 7440, 360, 1800, 600);
    Command1 = button(frame11, "Command1", tr("主动上传模式"), 9480, 360, 2400, 600);
    // Where 宋体 is missing, the captions' CJK face: its Latin serves the English texts too.
    QFont largeFont = songTi(14.25, true);
    largeFont.setFamilies({ QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei") });
    for (QPushButton *large : { comDoOnce, cmdOneM, cmdStopOnce, Command1 })
        large->setFont(largeFont);

    // Traces
    QGroupBox *frame1 = area(this, "Frame1", tr("二次开发命令观察窗口"), 120, 7680, 12135, 1695);
    caption(frame1, "Label1", tr("发送命令:"), 120, 240, 855, 255);
    txtCommand = textBox(frame1, "txtCommand", QString(), 960, 240, 4575, 315);
    caption(frame1, "Label7", tr("接收命令:"), 120, 600, 855, 255);
    txtState = place<QPlainTextEdit>(frame1, "txtState", 960, 600, 10935, 855);
    txtState->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtState->setUndoRedoEnabled(false);
    // Hex traces line up in a fixed-pitch face, laid out without fallbacks on every reply.
    QFont traceFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    traceFont.setFamilies({ traceFont.family(), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Courier New") });
    // Hex digits and spaces need no shaping.
    traceFont.setStyleStrategy(QFont::PreferNoShaping);
    txtCommand->setFont(traceFont);
    txtState->setFont(traceFont);

    caption(this, "Label4",
            tr("本产品由%1开发 联系电话： %2 网址：%3").arg(makerName, kMakerPhone, kMakerWeb),
            120, 9480, 12375, 255);

    fitCaptions();
    spanGapOver(changeTo, txtSetID[0]);
}
