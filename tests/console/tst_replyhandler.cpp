// Every notification: counted, traced and decoded by position under the exchange state of the
// moment it arrives.
#include "consolefixture.h"
#include "pseudoterminal.h"
#include "serial/serialcommcontrol.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

class tst_ReplyHandler : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void otherNotificationsOnlyCount();
    void measurementResetsPortAfterDecoding();
    void replyInPiecesWithThresholdOne();
    void emptyInputStillShowsIndicator();
    void countSaturates();
    void lateReplyLandsInTheRowAwaitedNow();
    void endToEndOverPseudoTerminal();
};

struct Expect
{
    QStringList values;      // txtValue 0..3 texts
    QList<bool> black;       // txtValue 0..2 painted black (else still red from the request)
    QStringList parameters;  // txtsetValue 0..3
    QString setId0, stationId;
    int eventCount;
};
Q_DECLARE_METATYPE(Expect)

void tst_ReplyHandler::decode_data()
{
    QTest::addColumn<int>("cmdState");
    QTest::addColumn<int>("replyLen");
    QTest::addColumn<int>("paramIndex");
    QTest::addColumn<QString>("startId");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Expect>("expect");

    const QStringList untouched{ "0", "0", "0", "0" };
    const QStringList params{ "1.0000", "0.00", "1", "1" };
    const QByteArray three = withCrc({ 0x01, 0x03, 0x06, 0x01, 0xF4, 0x09, 0x29, 0x17, 0x70 });
    auto six = [](std::initializer_list<quint16> regs) {
        QByteArray r = frame({ 0x01, 0x03, quint8(regs.size() * 2) });
        for (quint16 v : regs)
            r.append(char(v >> 8)).append(char(v & 0xFF));
        lux::appendCrc(r);
        return r;
    };

    QTest::newRow("three values")
        << 1 << 11 << 0 << "0" << three
        << Expect{ { "500", "23.45", "60", "0" }, { true, true, true }, params, "1", "1", 1 };
    QTest::newRow("negative temperature")
        << 1 << 11 << 0 << "0" << six({ 500, 0xFDE8, 6000 })
        << Expect{ { "500", "-5.36", "60", "0" }, { true, true, true }, params, "1", "1", 1 };
    QTest::newRow("65535 outside slot 0 counts once more")
        << 1 << 11 << 0 << "0" << six({ 500, 0xFFFF, 6000 })
        << Expect{ { "500", "0", "60", "0" }, { true, true, true }, params, "1", "1", 2 };
    QTest::newRow("65535 in slot 0 is shown raw")
        << 1 << 11 << 0 << "0" << six({ 0xFFFF, 2345, 6000 })
        << Expect{ { "65535", "23.45", "60", "0" }, { true, true, true }, params, "1", "1", 1 };
    QTest::newRow("20000 and 20001")
        << 1 << 11 << 0 << "0" << six({ 1, 20000, 20001 })
        << Expect{ { "1", "200", "-455.35", "0" }, { true, true, true }, params, "1", "1", 1 };
    QTest::newRow("start 2 fills boxes 2 and 3, drops the rest")
        << 1 << 11 << 0 << "2" << three
        << Expect{ { "0", "0", "5", "23.45" }, { false, false, true }, params, "1", "1", 1 };
    QTest::newRow("start 13 wraps to box 0")
        << 1 << 11 << 0 << "13" << three
        << Expect{ { "500", "23.45", "60", "0" }, { true, true, true }, params, "1", "1", 1 };
    QTest::newRow("start not a number")
        << 1 << 11 << 0 << "abc" << three
        << Expect{ { "500", "23.45", "60", "0" }, { true, true, true }, params, "1", "1", 1 };
    QTest::newRow("start empty")
        << 1 << 11 << 0 << "" << three
        << Expect{ { "500", "23.45", "60", "0" }, { true, true, true }, params, "1", "1", 1 };
    QTest::newRow("start -1 with six registers: four dropped, a dropped 65535 still counts")
        << 1 << 17 << 0 << "-1" << six({ 1, 0xFFFF, 3, 4, 700, 800 })
        << Expect{ { "700", "8", "0", "0" }, { true, true, false }, params, "1", "1", 2 };
    QTest::newRow("reply length 5 decodes nothing")
        << 1 << 5 << 0 << "0" << three
        << Expect{ untouched, { false, false, false }, params, "1", "1", 1 };
    QTest::newRow("longer reply: decoding stops at the reply length")
        << 1 << 7 << 0 << "0" << three
        << Expect{ { "500", "0", "0", "0" }, { true, false, false }, params, "1", "1", 1 };
    QTest::newRow("parameter row 0")
        << 2 << 7 << 0 << "0" << withCrc({ 0x01, 0x03, 0x02, 0x27, 0x10 })
        << Expect{ untouched, { false, false, false }, { "1.0000", "0.00", "1", "1" }, "1", "1", 1 };
    QTest::newRow("parameter row 0, smallest")
        << 2 << 7 << 0 << "0" << withCrc({ 0x01, 0x03, 0x02, 0x00, 0x02 })
        << Expect{ untouched, { false, false, false }, { "0.0002", "0.00", "1", "1" }, "1", "1", 1 };
    QTest::newRow("parameter row 3")
        << 2 << 7 << 3 << "0" << withCrc({ 0x01, 0x03, 0x02, 0xFE, 0x0C })
        << Expect{ untouched, { false, false, false }, { "1.0000", "0.00", "1", "65036" }, "1", "1", 1 };
    QTest::newRow("parameter reply too short reads 0")
        << 2 << 7 << 1 << "0" << frame({ 0x01, 0x03, 0x02 })
        << Expect{ untouched, { false, false, false }, { "1.0000", "0", "1", "1" }, "1", "1", 1 };
    QTest::newRow("address read-back")
        << 5 << 7 << 0 << "0" << withCrc({ 0xFA, 0x25, 0x01, 0x23 })
        << Expect{ untouched, { false, false, false }, params, "35", "35", 1 };
    QTest::newRow("address reply too short changes nothing")
        << 5 << 7 << 0 << "0" << frame({ 0xFA, 0x25, 0x01 })
        << Expect{ untouched, { false, false, false }, params, "1", "1", 1 };
    QTest::newRow("after a write: trace only")
        << 3 << 6 << 0 << "0" << three
        << Expect{ untouched, { false, false, false }, params, "1", "1", 1 };
    QTest::newRow("before any request: trace only")
        << 0 << 11 << 0 << "0" << three
        << Expect{ untouched, { false, false, false }, params, "1", "1", 1 };
}

void tst_ReplyHandler::decode()
{
    QFETCH(int, cmdState);
    QFETCH(int, replyLen);
    QFETCH(int, paramIndex);
    QFETCH(QString, startId);
    QFETCH(QByteArray, reply);
    QFETCH(Expect, expect);

    ConsoleFixture f;
    f.start();
    f.window.comDoOnce->click(); // paints boxes 0..2 red, as a real exchange would
    f.window.CmdState = qint16(cmdState);
    f.window.ReplyLen = qint16(replyLen);
    f.window.ParamIndex = qint16(paramIndex);
    f.window.EventCount = 0;
    f.window.txtStartID->setText(startId);
    f.comm.setRThreshold(1);
    f.comm.receive(reply);

    QCOMPARE(f.window.txtState->toPlainText(), lux::receiveTrace(reply));
    QStringList values, parameters;
    for (int i = 0; i < 4; ++i) {
        values << f.window.txtValue[i]->text();
        parameters << f.window.txtsetValue[i]->text();
    }
    QCOMPARE(values, expect.values);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(f.foreColour(i), expect.black[i] ? QColor(Qt::black) : QColor(Qt::red));
    QCOMPARE(f.foreColour(3), QColor(Qt::black)); // never painted red
    QCOMPARE(parameters, expect.parameters);
    QCOMPARE(f.window.txtSetID[0]->text(), expect.setId0);
    QCOMPARE(f.window.txtStationID->text(), expect.stationId);
    QCOMPARE(f.window.EventCount, expect.eventCount);
    QCOMPARE(f.window.lblErrCounter->text(), QString::number(expect.eventCount));
    QCOMPARE(f.window.frontIndicator(), f.window.imgConnected);
    // The handler changes no exchange state.
    QCOMPARE(int(f.window.CmdState), cmdState);
    QCOMPARE(int(f.window.ReplyLen), replyLen);
    QCOMPARE(f.comm.rThreshold(), 1);
    QVERIFY(f.seam.boxes.isEmpty());
}

void tst_ReplyHandler::otherNotificationsOnlyCount()
{
    ConsoleFixture f;
    f.start();
    f.window.comDoOnce->click();
    f.window.txtState->setPlainText("typed");
    f.comm.waiting = "unread";
    f.comm.raise(CommControl::EventPortLost);
    QCOMPARE(f.window.EventCount, 1);
    QCOMPARE(f.window.lblErrCounter->text(), QStringLiteral("1"));
    QCOMPARE(f.window.txtState->toPlainText(), QStringLiteral("typed"));
    QCOMPARE(f.window.txtValue[0]->text(), QStringLiteral("0"));
    QCOMPARE(f.window.frontIndicator(), f.window.ImgYellow);
    QCOMPARE(f.comm.waiting, QByteArray("unread"));
}

void tst_ReplyHandler::measurementResetsPortAfterDecoding()
{
    ConsoleFixture f;
    f.start();
    f.window.comDoOnce->click();
    f.comm.log.clear();
    f.comm.receive(withCrc({ 0x01, 0x03, 0x06, 0x01, 0xF4, 0x09, 0x29, 0x17, 0x70 }));
    QCOMPARE(f.comm.log, (QStringList{ "InBufferCount=0", "InBufferCount=0", "InputLen=0", "InputMode=1" }));

    f.window.cmdReadAdd->click();
    f.comm.log.clear();
    f.comm.receive(withCrc({ 0xFA, 0x25, 0x01, 0x07 }));
    QCOMPARE(f.comm.log, QStringList{ "InBufferCount=0" });
}

void tst_ReplyHandler::replyInPiecesWithThresholdOne()
{
    ConsoleFixture f;
    f.start();
    f.window.CmdState = 1;
    f.comm.setRThreshold(1);
    f.comm.receive(frame({ 0x01, 0x03, 0x06 }));
    QCOMPARE(f.window.txtState->toPlainText(), QStringLiteral(" 01 03 06"));
    QCOMPARE(f.window.txtValue[0]->text(), QStringLiteral("0"));
    f.comm.receive(frame({ 0x01, 0xF4, 0x09, 0x29 }));
    QCOMPARE(f.window.txtState->toPlainText(), QStringLiteral(" 01 F4 09 29"));
    // Decoded on its own: byte 3 is 0x29 with nothing after it.
    QCOMPARE(f.window.txtValue[0]->text(), QStringLiteral("10496"));
    QCOMPARE(f.window.EventCount, 2);
}

void tst_ReplyHandler::emptyInputStillShowsIndicator()
{
    ConsoleFixture f;
    f.start();
    f.window.CmdState = 5;
    f.window.txtState->setPlainText("old");
    f.comm.raise(CommControl::EventReceive);
    QCOMPARE(f.window.txtState->toPlainText(), QString());
    QCOMPARE(f.window.txtSetID[0]->text(), QStringLiteral("1"));
    QCOMPARE(f.window.frontIndicator(), f.window.imgConnected);
}

void tst_ReplyHandler::countSaturates()
{
    ConsoleFixture f;
    f.start();
    f.window.EventCount = std::numeric_limits<qint32>::max();
    f.comm.raise(CommControl::EventPortLost);
    QCOMPARE(f.window.EventCount, std::numeric_limits<qint32>::max());
    QCOMPARE(f.window.lblErrCounter->text(), QStringLiteral("2147483647"));
}

void tst_ReplyHandler::lateReplyLandsInTheRowAwaitedNow()
{
    ConsoleFixture f;
    f.start();
    f.window.cmdREAD[0]->click();
    f.window.cmdREAD[2]->click();
    f.comm.receive(withCrc({ 0x01, 0x03, 0x02, 0x00, 0x05 }));
    QCOMPARE(f.window.txtsetValue[2]->text(), QStringLiteral("5"));
    QCOMPARE(f.window.txtsetValue[0]->text(), QStringLiteral("1.0000"));
}

void tst_ReplyHandler::endToEndOverPseudoTerminal()
{
    LinkedTerminal line(2);
    QVERIFY(line.linked);
    PseudoTerminal &pty = line.pty;
    RealConsole console(line.dir.path(), 2);
    frmMain &window = console.window;
    window.comDoOnce->click();
    QCOMPARE(pty.read(8), QByteArray::fromHex("01030000000305CB"));
    pty.write(withCrc({ 0x01, 0x03, 0x06, 0x01, 0xF4, 0x09, 0x29, 0x17, 0x70 }));
    QTRY_COMPARE(window.txtValue[2]->text(), QStringLiteral("60"));
    QCOMPARE(window.txtValue[0]->text(), QStringLiteral("500"));
    QCOMPARE(window.txtValue[1]->text(), QStringLiteral("23.45"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(window.txtValue[i]->palette().color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(window.frontIndicator(), window.imgConnected);
}

QTEST_MAIN(tst_ReplyHandler)
#include "tst_replyhandler.moc"
