// Whatever the operator types into any field, no button crashes the program or puts a frame on
// the line that the window's request kinds do not allow.
#include "consolefixture.h"
#include "eventloop.h"
#include "link/crc16.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

class tst_Inputs : public QObject
{
    Q_OBJECT
private slots:
    void hostileText_data();
    void hostileText();
};

// The frames the window may send: a read (function from the field, 1..24 registers from a
// register below 256), a parameter write to 0A04..0A07, an address change to 1..35, the address
// read. Each 8 bytes with its CRC.
static bool allowedFrame(const QByteArray &f)
{
    if (f.size() != 8 || !lux::hasValidCrc(f))
        return false;
    const auto b = [&](int i) { return quint8(f[i]); };
    if (f == QByteArray::fromHex("FA250200000199FE"))
        return true;
    if (b(2) == 0 && b(4) == 0 && b(5) >= 1 && b(5) <= 24)
        return true;
    if (b(1) == 6 && b(2) == 0x0A && b(3) >= 4 && b(3) <= 7)
        return true;
    return b(1) == 6 && b(2) == 0x0B && b(3) == 0 && b(4) == 0 && b(5) >= 1 && b(5) <= 35 && b(0) >= 1;
}

void tst_Inputs::hostileText_data()
{
    QTest::addColumn<QString>("text");
    const QList<std::pair<const char *, QString>> rows = {
        { "empty", "" },
        { "blank", "   " },
        { "overflow", "1e309" },
        { "negative overflow", "-1e309" },
        { "underflow", "1e-400" },
        { "NaN", "NaN" },
        { "infinity", "inf" },
        { "Chinese", QStringLiteral("二十") },
        { "control characters", QStringLiteral("1\x01\x7f\n") },
        { "huge digit run", QString(5000, QLatin1Char('9')) },
        { "hex", "0x10" },
        { "negative zero", "-0" },
        { "signed exponent", "+.5e+1" },
        { "just below a byte", "255.99999999999999" },
        { "comma decimal", "1,5" },
        { "zero-width space", QStringLiteral("\u200B1") },
        { "large negative", "-65535.4" },
        { "half", "0.5" },
    };
    for (const auto &[name, text] : rows)
        QTest::newRow(name) << text;
}

void tst_Inputs::hostileText()
{
    QFETCH(QString, text);
    ConsoleFixture f;
    f.start();
    const ConsoleUi &w = f.ui;
    QList<QLineEdit *> fields{ w.txtStationID, w.txtFunID, w.txtStartID, w.txtDataLength, w.txtTimerSet,
                               w.txtSetID[0], w.txtSetID[1] };
    for (QLineEdit *box : w.txtsetValue)
        fields << box;
    QList<QPushButton *> buttons{ w.comDoOnce, w.cmdOneM, w.Command1, w.cmdChangeID, w.cmdReadAdd };
    for (int i = 0; i < 4; ++i)
        buttons << w.cmdREAD[i] << w.cmdSet[i];

    // Nobody answers: each request ends within a millisecond, so every button's frame goes out.
    f.window.setResponseTimeout(1);
    auto pressEverything = [&] {
        for (QPushButton *button : buttons) {
            button->click();
            f.window.loopTick();
            QVERIFY(spinUntil([&] { return f.master.isIdle(); }));
        }
        w.cmdStopOnce->click();
    };

    // One field at a time, then all of them at once.
    for (QLineEdit *field : fields) {
        const QString before = field->text();
        field->setText(text);
        pressEverything();
        field->setText(before);
    }
    for (QLineEdit *field : fields)
        field->setText(text);
    pressEverything();

    QVERIFY(!f.comm.written.isEmpty()); // the parameter reads test nothing and always go out
    for (const QByteArray &frame : f.comm.written)
        QVERIFY2(allowedFrame(frame), frame.toHex(' ').constData());
    QVERIFY(!w.Timer2->isActive());
}

QTEST_MAIN(tst_Inputs)
#include "tst_inputs.moc"
