// Every answer the window awaits: counted, traced and decoded by position; every other
// notification of the port only counted.
#include "consolefixture.h"
#include "pseudoterminal.h"
#include "serial/commcontrol.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class tst_ReplyHandler : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void lostPortCounts();
    void replyInPieces();
    void countSaturates();
    void answerIsNeverTakenForTheNextRequest();
    void endToEndOverPseudoTerminal();
};

struct Expect
{
    QStringList values;      // txtValue 0..3 texts
    QList<bool> black;       // txtValue 0..2 painted black (else still red from the request)
    QStringList parameters;  // txtsetValue 0..3
    QString setId0, stationId;
    int eventCount;
    QString indicator;
};
Q_DECLARE_METATYPE(Expect)

using Action = std::function<void(ConsoleUi &)>;
Q_DECLARE_METATYPE(Action)

namespace {
Action measure(const QString &start, const QString &count)
{
    return [=](ConsoleUi &w) {
        w.txtStartID->setText(start);
        w.txtDataLength->setText(count);
        w.comDoOnce->click();
    };
}
Action readRow(int row)
{
    return [=](ConsoleUi &w) { w.cmdREAD[row]->click(); };
}
} // namespace

// Valid answers decode by position as ever; what does not answer the request decodes into no
// field.
void tst_ReplyHandler::decode_data()
{
    QTest::addColumn<Action>("request");
    QTest::addColumn<QString>("reply"); // as the trace shows it; the same bytes are received
    QTest::addColumn<Expect>("expect");

    const QStringList untouched{ "0", "0", "0", "0" };
    const QStringList params{ "1.0000", "0.00", "1", "1" };
    const QString three = " 01 03 06 01 F4 09 29 17 70 4D 31";
    const QString lit = "imgConnected", red = "imgNotConnected";

    QTest::newRow("three values")
        << measure("0", "3") << three << Expect{ { "500", "23.45", "60", "0" }, { true, true, true }, params, "1", "1", 1, lit };
    QTest::newRow("negative temperature")
        << measure("0", "3") << " 01 03 06 01 F4 FD E8 17 70 2E FD"
        << Expect{ { "500", "-5.36", "60", "0" }, { true, true, true }, params, "1", "1", 1, lit };
    QTest::newRow("65535 outside slot 0 counts once more")
        << measure("0", "3") << " 01 03 06 01 F4 FF FF 17 70 9F 41"
        << Expect{ { "500", "0", "60", "0" }, { true, true, true }, params, "1", "1", 2, lit };
    QTest::newRow("65535 in slot 0 is shown raw")
        << measure("0", "3") << " 01 03 06 FF FF 09 29 17 70 FD 2E"
        << Expect{ { "65535", "23.45", "60", "0" }, { true, true, true }, params, "1", "1", 1, lit };
    QTest::newRow("20000 and 20001")
        << measure("0", "3") << " 01 03 06 00 01 4E 20 4E 21 FF EF"
        << Expect{ { "1", "200", "-455.35", "0" }, { true, true, true }, params, "1", "1", 1, lit };
    QTest::newRow("start 2 fills boxes 2 and 3, drops the rest")
        << measure("2", "3") << three << Expect{ { "0", "0", "5", "23.45" }, { false, false, true }, params, "1", "1", 1, lit };
    QTest::newRow("start 13 wraps to box 0")
        << measure("13", "3") << three << Expect{ { "500", "23.45", "60", "0" }, { true, true, true }, params, "1", "1", 1, lit };
    QTest::newRow("start -1 with six registers: four dropped, a dropped 65535 still counts")
        << measure("-1", "6") << " 01 03 0C 00 01 FF FF 00 03 00 04 02 BC 03 20 E4 3F"
        << Expect{ { "700", "8", "0", "0" }, { true, true, false }, params, "1", "1", 2, lit };
    QTest::newRow("parameter row 0")
        << readRow(0) << " 01 03 02 27 10 A2 78"
        << Expect{ untouched, { false, false, false }, { "1.0000", "0.00", "1", "1" }, "1", "1", 1, lit };
    QTest::newRow("parameter row 0, smallest")
        << readRow(0) << " 01 03 02 00 02 39 85"
        << Expect{ untouched, { false, false, false }, { "0.0002", "0.00", "1", "1" }, "1", "1", 1, lit };
    QTest::newRow("parameter row 3")
        << readRow(3) << " 01 03 02 FE 0C F8 21"
        << Expect{ untouched, { false, false, false }, { "1.0000", "0.00", "1", "65036" }, "1", "1", 1, lit };
    QTest::newRow("address read-back")
        << Action([](ConsoleUi &w) { w.cmdReadAdd->click(); }) << " FA 25 01 23 61 7E"
        << Expect{ untouched, { false, false, false }, params, "35", "35", 1, lit };

    // Not answers: traced and counted, nothing decoded, the lamp red.
    QTest::newRow("measurement with a wrong CRC")
        << measure("0", "3") << " 01 03 06 01 F4 09 29 17 70 4D 32"
        << Expect{ untouched, { false, false, false }, params, "1", "1", 1, red };
    QTest::newRow("another function's reply to a parameter read")
        << readRow(1) << " 01 04 02 00 07 F8 F2"
        << Expect{ untouched, { false, false, false }, params, "1", "1", 1, red };
    QTest::newRow("a measurement reply to a write")
        << Action([](ConsoleUi &w) { w.cmdSet[2]->click(); }) << three
        << Expect{ untouched, { false, false, false }, params, "1", "1", 1, red };
}

void tst_ReplyHandler::decode()
{
    QFETCH(Action, request);
    QFETCH(QString, reply);
    QFETCH(Expect, expect);

    ConsoleFixture f;
    f.start();
    f.ui.comDoOnce->click(); // paints boxes 0..2 red, as a real exchange would
    f.settle();
    request(f.ui);
    QTRY_COMPARE(f.comm.written.size(), 2);
    const int replyLen = f.state().ReplyLen;
    QCOMPARE(f.state().EventCount, 0); // nothing came back yet: all counted is the reply's
    f.comm.receive(QByteArray::fromHex(reply.toLatin1()));
    QTRY_VERIFY(f.ui.frontIndicator() != f.ui.ImgYellow); // judged at once or at the silence

    QCOMPARE(f.ui.txtState->toPlainText(), reply);
    QStringList values, parameters;
    for (int i = 0; i < 4; ++i) {
        values << f.ui.txtValue[i]->text();
        parameters << f.ui.txtsetValue[i]->text();
    }
    QCOMPARE(values, expect.values);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(f.foreColour(i), expect.black[i] ? QColor(Qt::black) : QColor(Qt::red));
    QCOMPARE(f.foreColour(3), QColor(Qt::black)); // never painted red
    QCOMPARE(parameters, expect.parameters);
    QCOMPARE(f.ui.txtSetID[0]->text(), expect.setId0);
    QCOMPARE(f.ui.txtStationID->text(), expect.stationId);
    QCOMPARE(f.state().EventCount, expect.eventCount);
    QCOMPARE(f.ui.lblErrCounter->text(), QString::number(expect.eventCount));
    QCOMPARE(f.ui.frontIndicator()->objectName(), expect.indicator);
    // The handler changes no exchange state.
    QCOMPARE(int(f.state().ReplyLen), replyLen);
    QVERIFY(f.seam.boxes.isEmpty());
}

void tst_ReplyHandler::lostPortCounts()
{
    ConsoleFixture f;
    f.start();
    f.ui.comDoOnce->click();
    QTRY_COMPARE(f.comm.written.size(), 1);
    f.ui.txtState->setPlainText("typed");
    // A port that went away ends the request it held: counted, and red; the fields stay.
    QSignalSpy ended(&f.master, &lux::ModbusMaster::exchangeEnded);
    f.comm.lose();
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(f.state().EventCount, 1);
    QCOMPARE(f.ui.lblErrCounter->text(), QStringLiteral("1"));
    QCOMPARE(ended.first().at(0).value<lux::Exchange>().outcome, lux::Outcome::Disconnected);
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgNotConnected);
    QCOMPARE(f.ui.txtState->toPlainText(), QStringLiteral("typed"));
    QCOMPARE(f.ui.txtValue[0]->text(), QStringLiteral("0"));
}

void tst_ReplyHandler::replyInPieces()
{
    // A reply trickles in piece by piece: nothing is decoded, traced or lit until the frame is
    // whole, and the whole frame counts once.
    ConsoleFixture f;
    f.start();
    f.ui.comDoOnce->click();
    QVERIFY(f.comm.answer(QByteArray::fromHex("010306")));
    f.comm.receive(QByteArray::fromHex("01F40929"));
    QCOMPARE(f.ui.txtState->toPlainText(), QString());
    QCOMPARE(f.ui.txtValue[0]->text(), QStringLiteral("0"));
    QCOMPARE(f.ui.frontIndicator(), f.ui.ImgYellow);
    f.comm.receive(QByteArray::fromHex("17704D31"));
    QCOMPARE(f.ui.txtState->toPlainText(), QStringLiteral(" 01 03 06 01 F4 09 29 17 70 4D 31"));
    QCOMPARE(f.ui.txtValue[0]->text(), QStringLiteral("500"));
    QCOMPARE(f.ui.txtValue[2]->text(), QStringLiteral("60"));
    QCOMPARE(f.state().EventCount, 1);
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgConnected);
}

void tst_ReplyHandler::countSaturates()
{
    ConsoleFixture f;
    f.start();
    ConsoleProbe::presetEventCount(f.window, std::numeric_limits<qint32>::max());
    f.comm.lose();
    QTRY_VERIFY(!f.comm.isOpen() && f.comm.wasLost());
    QTRY_COMPARE(f.ui.lblErrCounter->text(), QStringLiteral("2147483647"));
    QCOMPARE(f.state().EventCount, std::numeric_limits<qint32>::max());
}

// Two reads clicked in a row go out one after the other; the answer to the first is not taken for
// the second's row.
void tst_ReplyHandler::answerIsNeverTakenForTheNextRequest()
{
    ConsoleFixture f;
    f.start();
    f.ui.cmdREAD[0]->click();
    QTRY_COMPARE(f.comm.written.size(), 1);
    f.ui.cmdREAD[2]->click();
    f.comm.receive(QByteArray::fromHex("01030200057847"));
    QCOMPARE(f.ui.txtsetValue[2]->text(), QStringLiteral("1"));
    QTRY_COMPARE(f.comm.written.size(), 2);
    QTRY_COMPARE(f.lastWritten(), QByteArray::fromHex("010300060001640B"));
    f.comm.receive(QByteArray::fromHex("01030200057847"));
    QCOMPARE(f.ui.txtsetValue[2]->text(), QStringLiteral("5"));
}

void tst_ReplyHandler::endToEndOverPseudoTerminal()
{
    LinkedTerminal line(2);
    QVERIFY(line.linked);
    PseudoTerminal &pty = line.pty;
    RealConsole console(line.dir.path(), 2);
    const ConsoleUi &ui = console.ui;
    ui.comDoOnce->click();
    QCOMPARE(pty.read(8), QByteArray::fromHex("01030000000305CB"));
    pty.write(QByteArray::fromHex("01030601F4092917704D31"));
    QTRY_COMPARE(ui.txtValue[2]->text(), QStringLiteral("60"));
    QCOMPARE(ui.txtValue[0]->text(), QStringLiteral("500"));
    QCOMPARE(ui.txtValue[1]->text(), QStringLiteral("23.45"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(ui.txtValue[i]->palette().color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(console.ui.frontIndicator(), ui.imgConnected);
}

QTEST_MAIN(tst_ReplyHandler)
#include "tst_replyhandler.moc"
