// Whatever the operator types into any field, no button crashes the program or puts a frame on
// the line that the window's request kinds do not allow.
#include "consolefixture.h"
#include "eventloop.h"
#include "link/crc16.h"
#include "link/numbers.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

class tst_Inputs : public QObject
{
    Q_OBJECT
private slots:
    void hostileText_data();
    void hostileText();
    void station_data();
    void station();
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
    // No station beyond the bus's 247 (248 to 255 are reserved).
    if (b(0) > 247)
        return false;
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
        // Stations the bus does not have: never sent as the broadcast 0 instead.
        { "station 256", "256" },
        { "station -1", "-1" },
        { "reserved station 248", "248" },
        { "station 300", "300" },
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
            const qsizetype before = f.comm.written.size();
            button->click();
            f.window.loopTick();
            QVERIFY(spinUntil([&] { return f.master.isIdle(); }));
            // A request goes to the broadcast address only when 0 was what the operator typed.
            const bool zeroTyped = lux::stationByte(w.txtStationID->text()) == quint8(0);
            for (qsizetype i = before; i < f.comm.written.size(); ++i) {
                const QByteArray &sent = f.comm.written[i];
                const bool addressChange = sent.size() > 2 && sent[1] == 6 && sent[2] == 0x0B;
                if (sent[0] == 0 && !addressChange)
                    QVERIFY2(zeroTyped, qPrintable(w.txtStationID->text()));
            }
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

void tst_Inputs::station_data()
{
    // 设备地址 for 单次, 读出 and 设置, and the present address of 执行 (设备地址修改操作).
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("station"); // the frame's byte 0; -1: refused
    QTest::addColumn<QString>("message");

    const QString range = "你输入的设备地址格式有误,正确的值应该为0-247!";
    QTest::newRow("1") << "1" << 1 << "";
    QTest::newRow("247, the highest") << "247" << 247 << "";
    QTest::newRow("247.9 is 247") << "247.9" << 247 << "";
    QTest::newRow("0, the broadcast: a write only") << "0" << 0 << "设备地址 0 是广播地址，读取不会有任何设备应答，请输入 1-247!";
    QTest::newRow("248, reserved") << "248" << -1 << range;
    QTest::newRow("255, reserved") << "255" << -1 << range;
    QTest::newRow("256") << "256" << -1 << range;
    QTest::newRow("300") << "300" << -1 << range;
    QTest::newRow("-1") << "-1" << -1 << range;
    QTest::newRow("-0.5 is -1") << "-0.5" << -1 << range;
    QTest::newRow("1e3") << "1e3" << -1 << range;
    QTest::newRow("not a number") << "x" << -1 << "你输入的设备地址格式有误!";
}

void tst_Inputs::station()
{
    QFETCH(QString, text);
    QFETCH(int, station);
    QFETCH(QString, message);

    const QList<std::pair<const char *, std::function<void(const ConsoleUi &)>>> operations{
        { "单次", [](const ConsoleUi &w) { w.comDoOnce->click(); } },
        { "读出", [](const ConsoleUi &w) { w.cmdREAD[1]->click(); } },
        { "设置", [](const ConsoleUi &w) { w.cmdSet[3]->click(); } },
    };
    for (const auto &[name, press] : operations) {
        ConsoleFixture f;
        f.start();
        f.ui.txtStationID->setText(text);
        press(f.ui);
        // A read to the broadcast address would find no answer: refused before it is built.
        const bool refusedRead = station == 0 && QByteArray(name) != "设置";
        if (station < 0 || refusedRead) {
            QVERIFY(f.quiet());
            QVERIFY2(f.comm.written.isEmpty(), name);
            QCOMPARE(f.seam.texts(), QStringList{ message });
        } else {
            QVERIFY2(f.seam.boxes.isEmpty(), name);
            QVERIFY(station != 0 || message.contains("广播")); // the broadcast write goes out
            QTRY_COMPARE(f.comm.written.size(), 1);
            QCOMPARE(int(quint8(f.comm.written.first()[0])), station);
        }
    }

    // The present address of an address change: 1 to 247 (0 is refused as it always was).
    ConsoleFixture f;
    f.start();
    f.ui.txtSetID[0]->setText(text);
    f.ui.txtSetID[1]->setText("5");
    f.ui.cmdChangeID->click();
    if (station >= 1) {
        QTRY_COMPARE(f.comm.written.size(), 1);
        QCOMPARE(int(quint8(f.comm.written.first()[0])), station);
    } else {
        QVERIFY(f.quiet());
        QVERIFY(f.comm.written.isEmpty());
        QCOMPARE(f.seam.texts().size(), 1);
    }
}

QTEST_MAIN(tst_Inputs)
#include "tst_inputs.moc"
