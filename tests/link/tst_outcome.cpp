// How an exchange ends, judged from the request and every byte received for it.
#include "link/exchange.h"

#include <QTest>

using lux::Outcome;
using lux::RequestKind;

// QTest::addColumn and QFETCH accept only types known to Qt's meta-type system, so both enums are
// declared before the first table uses them.
Q_DECLARE_METATYPE(lux::RequestKind)
Q_DECLARE_METATYPE(lux::Outcome)

class tst_Outcome : public QObject
{
    Q_OBJECT
private slots:
    void judge_data();
    void judge();
    void answerIsFoundOnlyWhenWhole();
    void expectedLengths_data();
    void expectedLengths();
    void echoedReads_data();
    void echoedReads();
};

namespace {
// Station 1, function 3, start 0, three registers, CRC. The reply to it has 3 + 3 * 2 + 2 = 11
// bytes.
const QByteArray measure = QByteArray::fromHex("01030000000305CB");
const QByteArray paramRead = QByteArray::fromHex("010300040001C5CB");
// Writes 0x2710 to register 0x0A04. A device confirms function 6 by sending the same eight bytes
// back, so this constant also serves as its own reply.
const QByteArray paramWrite = QByteArray::fromHex("01060A042710D1EF");
const QByteArray addressChange = QByteArray::fromHex("01060B0000054BED");
// Goes to station FA with function 25 (hex), whose reply carries its own byte count.
const QByteArray addressRead = QByteArray::fromHex("FA250200000199FE");
} // namespace

void tst_Outcome::judge_data()
{
    QTest::addColumn<RequestKind>("kind");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("received");
    // True once the line has gone quiet and no more bytes are expected; several rows differ only
    // in this flag.
    QTest::addColumn<bool>("silent");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("code");
    // Length of the frame that was judged, not of all that was received; 0 while open or when
    // nothing came.
    QTest::addColumn<int>("length");

    const auto M = RequestKind::Measurement;
    // fromHex skips blanks, so the rows can set header, registers and CRC apart.
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };

    // Answered: the whole reply, of the expected shape, CRC correct.
    QTest::newRow("measurement answered") << M << measure << hex("010306 01F4 0929 1770 4D31") << false << Outcome::Answered << 0 << 11;
    // Twelve bytes came in, but the frame is judged at its expected 11 and the extra one is left
    // out of the length.
    QTest::newRow("measurement answered, trailing byte ignored") << M << measure << hex("010306 01F4 0929 1770 4D31 00") << false << Outcome::Answered << 0 << 11;
    QTest::newRow("parameter read answered") << RequestKind::ParameterRead << paramRead << hex("0103022710A278") << false << Outcome::Answered << 0 << 7;
    // The answer to a write is the request itself, byte for byte, so the same constant stands in
    // both columns.
    QTest::newRow("parameter write echoed") << RequestKind::ParameterWrite << paramWrite << paramWrite << false << Outcome::Answered << 0 << 8;
    QTest::newRow("address change echoed") << RequestKind::AddressChange << addressChange << addressChange << false << Outcome::Answered << 0 << 8;
    // Address, function, byte count 1, one data byte and two CRC bytes: 3 + 1 + 2 = 6.
    QTest::newRow("address read answered") << RequestKind::AddressRead << addressRead << hex("FA250123617E") << false << Outcome::Answered << 0 << 6;
    // An upload has no request to compare with, so station 2 is as good as any other and only the
    // shape and the CRC count.
    QTest::newRow("upload frame from any station") << RequestKind::Upload << QByteArray() << hex("020306 01F4 0929 1770 59C1") << false << Outcome::Answered << 0 << 11;

    // Refused: an exception frame from the station asked, for the function asked.
    QTest::newRow("exception 01") << M << measure << hex("01830180F0") << false << Outcome::Refused << 1 << 5;
    // An exception sets the top bit of the function code, 03 becoming 83, and is five bytes long:
    // address, function, code, CRC. It is recognised without silence although 11 bytes were
    // expected.
    QTest::newRow("exception 02") << M << measure << hex("018302C0F1") << false << Outcome::Refused << 2 << 5;
    QTest::newRow("exception 03 to a write") << RequestKind::ParameterWrite << paramWrite << hex("0186030261") << false << Outcome::Refused << 3 << 5;
    QTest::newRow("exception 04") << M << measure << hex("01830440F3") << false << Outcome::Refused << 4 << 5;
    // The same rule for function 25: 25 + 80 = A5 in hex.
    QTest::newRow("exception to the address read") << RequestKind::AddressRead << addressRead << hex("FAA501EB61") << false << Outcome::Refused << 1 << 5;

    // Garbled: a wrong CRC, or bytes that stopped short of a frame.
    QTest::newRow("wrong CRC, line silent") << M << measure << hex("010306 01F4 0929 1770 4D32") << true << Outcome::Garbled << 0 << 11;
    // The bytes of the row above without the silence: a bad CRC alone does not end the exchange,
    // since more bytes may still come.
    QTest::newRow("wrong CRC waits for the silence") << M << measure << hex("010306 01F4 0929 1770 4D32") << false << Outcome::Open << 0 << 0;
    // Five bytes is also the length of an exception, but 03 lacks the top bit, so this is a normal
    // reply cut off.
    QTest::newRow("short, then silent") << M << measure << hex("010306 01F4") << true << Outcome::Garbled << 0 << 5;
    QTest::newRow("exception with wrong CRC") << M << measure << hex("018302C0F2") << true << Outcome::Garbled << 0 << 5;
    QTest::newRow("echo with wrong CRC") << RequestKind::ParameterWrite << paramWrite << hex("01060A042710D1EE") << true << Outcome::Garbled << 0 << 8;
    // With no whole frame to point at, the length is simply the two bytes that came.
    QTest::newRow("upload too short") << RequestKind::Upload << QByteArray() << hex("0103") << true << Outcome::Garbled << 0 << 2;

    // Mismatched: valid frames that answer something else.
    QTest::newRow("echo that differs") << RequestKind::ParameterWrite << paramWrite << hex("01060A042711102F") << false << Outcome::Mismatched << 0 << 8;
    QTest::newRow("address change echo of another value") << RequestKind::AddressChange << addressChange << hex("01060B0000060BEC") << false << Outcome::Mismatched << 0 << 8;
    QTest::newRow("another function code") << M << measure << hex("010406 01F4 0929 1770 0CD7") << false << Outcome::Mismatched << 0 << 11;
    QTest::newRow("another station") << M << measure << hex("020306 01F4 0929 1770 59C1") << false << Outcome::Mismatched << 0 << 11;
    // An exception is a refusal only if both station and function fit the request; here the
    // station is 2.
    QTest::newRow("exception from another station") << M << measure << hex("028302 30F1") << false << Outcome::Mismatched << 0 << 5;
    // 83 refuses function 3, while the request was a write with function 6.
    QTest::newRow("exception for another function") << RequestKind::ParameterWrite << paramWrite << hex("018302C0F1") << false << Outcome::Mismatched << 0 << 5;
    // A valid nine-byte frame where 11 were due. It is judged only at the silence, and then by its
    // own length, which makes it a mismatch rather than a garbled reply.
    QTest::newRow("fewer registers than asked, silent") << M << measure << hex("010304 01F4 0929 7DB3") << true << Outcome::Mismatched << 0 << 9;
    // The byte count is 2 and the register holds 0. A zero value is an ordinary answer, so this
    // row ends as Answered.
    QTest::newRow("parameter read answered with a 0 count") << RequestKind::ParameterRead << paramRead << hex("010302 0000B844") << false << Outcome::Answered << 0 << 7;

    // The answer's shape follows the function code of the query.
    QTest::newRow("function 2, 3 inputs: one data byte") << M << hex("010200000003380B") << hex("01020105618B") << false << Outcome::Answered << 0 << 6;
    // Coils come packed eight to a byte: three of them need one data byte, so the reply has 3 + 1
    // + 2 = 6 bytes.
    QTest::newRow("function 1, 3 coils") << M << hex("0101000000037C0B") << hex("01010105918B") << false << Outcome::Answered << 0 << 6;
    // The CRC is right, but the byte count of 2 does not fit three inputs.
    QTest::newRow("function 2, two data bytes where one was asked") << M << hex("010200000003380B") << hex("0102020000B9B8") << true << Outcome::Mismatched << 0 << 7;
    QTest::newRow("function 5 echoed") << M << hex("01050000FF008C3A") << hex("01050000FF008C3A") << false << Outcome::Answered << 0 << 8;
    QTest::newRow("function 15: start and quantity back") << M << hex("010F0000000315CA") << hex("010F0000000315CA") << false << Outcome::Answered << 0 << 8;
    // With function 41 (hex) no length can be worked out, so even a frame with a correct CRC has
    // to wait for the silence.
    QTest::newRow("unknown function waits for the silence") << M << hex("014100000001FC05") << hex("0141020000AC3C") << false << Outcome::Open << 0 << 0;
    // At the silence a correct CRC with the right station and function is all that can be asked
    // for.
    QTest::newRow("unknown function, silent") << M << hex("014100000001FC05") << hex("0141020000AC3C") << true << Outcome::Answered << 0 << 7;
    QTest::newRow("unknown function, another station") << M << hex("014100000001FC05") << hex("0241020000E83C") << true << Outcome::Mismatched << 0 << 7;
    // The length follows the byte count inside the reply, 3 + 2 + 2 = 7, so this is answered
    // without waiting for silence.
    QTest::newRow("address read, byte count 2") << RequestKind::AddressRead << addressRead << hex("FA250200231701") << false << Outcome::Answered << 0 << 7;
    // A byte count of 0 carries no address: valid as a frame, yet not an answer.
    QTest::newRow("address read, byte count 0") << RequestKind::AddressRead << addressRead << hex("FA25004B61") << true << Outcome::Mismatched << 0 << 5;

    // Unanswered: nothing at all by the time the exchange must end.
    QTest::newRow("nothing, still waiting") << M << measure << QByteArray() << false << Outcome::Open << 0 << 0;
    // Only the flag separates this from the row above: no bytes and no silence is Open, no bytes
    // at the end is Unanswered.
    QTest::newRow("nothing, ended") << M << measure << QByteArray() << true << Outcome::Unanswered << 0 << 0;
    QTest::newRow("nothing to an echo") << RequestKind::AddressChange << addressChange << QByteArray() << true << Outcome::Unanswered << 0 << 0;
}

void tst_Outcome::judge()
{
    QFETCH(RequestKind, kind);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, received);
    QFETCH(bool, silent);
    QFETCH(Outcome, outcome);
    QFETCH(int, code);
    QFETCH(int, length);

    // The whole input goes in with each call, so a caller can ask again with the longer buffer
    // after every arrival.
    const lux::Verdict verdict = lux::judgeReply(kind, request, received, silent);
    QCOMPARE(verdict.outcome, outcome);
    QCOMPARE(int(verdict.exceptionCode), code);
    QCOMPARE(int(verdict.frameLength), length);
}

void tst_Outcome::answerIsFoundOnlyWhenWhole()
{
    // Fed byte by byte as a slow line delivers it: open on every prefix, answered at the last byte.
    const QByteArray reply = QByteArray::fromHex("01030601F4092917704D31");
    // Starts at 1 because the empty buffer has its own row in the judge table. The silent flag
    // stays false; with it set, these prefixes would count as garbled.
    for (qsizetype n = 1; n < reply.size(); ++n)
        QCOMPARE(lux::judgeReply(RequestKind::Measurement, measure, reply.first(n), false).outcome, Outcome::Open);
    QCOMPARE(lux::judgeReply(RequestKind::Measurement, measure, reply, false).outcome, Outcome::Answered);
}

void tst_Outcome::expectedLengths_data()
{
    QTest::addColumn<RequestKind>("kind");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("length");
    QTest::newRow("3 registers") << RequestKind::Measurement << measure << 11;
    // 0x18 is 24 registers, so 3 + 24 * 2 + 2 = 53. This request and several below carry no CRC:
    // the length follows from function and quantity alone.
    QTest::newRow("24 registers") << RequestKind::Measurement << QByteArray::fromHex("010300000018") << 53;
    QTest::newRow("parameter read") << RequestKind::ParameterRead << paramRead << 7;
    QTest::newRow("parameter write") << RequestKind::ParameterWrite << paramWrite << 8;
    QTest::newRow("address change") << RequestKind::AddressChange << addressChange << 8;
    // Three inputs fit one byte, giving 6; counted as registers they would give 11.
    QTest::newRow("function 2, 3 inputs") << RequestKind::Measurement << QByteArray::fromHex("010200000003") << 6;
    QTest::newRow("function 4, 2 registers") << RequestKind::Measurement << QByteArray::fromHex("010400000002") << 9;
    QTest::newRow("function 6") << RequestKind::Measurement << QByteArray::fromHex("010600000001") << 8;
    // A reply to function 16 repeats only start and quantity, so it stays at 8 bytes however many
    // registers are written.
    QTest::newRow("function 16") << RequestKind::Measurement << QByteArray::fromHex("011000000003") << 8;
    // 0 means that the length is not known, not that an empty reply is due.
    QTest::newRow("unknown function") << RequestKind::Measurement << QByteArray::fromHex("014100000001") << 0;
    // The reply's own byte count decides its length, so the request alone gives 0.
    QTest::newRow("address read, before its byte count") << RequestKind::AddressRead << addressRead << 0;
    // There is no request to derive this from; 11 is the length of a frame with three registers.
    QTest::newRow("upload") << RequestKind::Upload << QByteArray() << 11;
}

void tst_Outcome::expectedLengths()
{
    QFETCH(RequestKind, kind);
    QFETCH(QByteArray, request);
    QFETCH(int, length);
    QCOMPARE(int(lux::expectedReplyLength(kind, request)), length);
}

void tst_Outcome::echoedReads_data()
{
    QTest::addColumn<lux::RequestKind>("kind");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("echoed");

    // Hides the constant of the same name and value at the top, so this table can be read by
    // itself.
    const QByteArray measure = QByteArray::fromHex("01030000000305CB");
    const QByteArray answer = QByteArray::fromHex("01030601F4092917704D31");
    const QByteArray parameter = QByteArray::fromHex("0103000A0001A408");
    const QByteArray write = QByteArray::fromHex("01060A042710D1EF");
    // 8 bytes of echo and 11 of answer, 19 in all. The QByteArray wrapper keeps the streamed type
    // equal to the column's even where + yields a string-builder expression.
    QTest::newRow("measurement behind its echo") << lux::RequestKind::Measurement << measure << QByteArray(measure + answer) << true;
    QTest::newRow("parameter read behind its echo") << lux::RequestKind::ParameterRead << parameter
                                                    << QByteArray(parameter + QByteArray::fromHex("010302000A3843")) << true;
    QTest::newRow("address read behind its echo") << lux::RequestKind::AddressRead << QByteArray::fromHex("FA250200000199FE")
                                                  << QByteArray::fromHex("FA250200000199FE FA250123617E") << true;
    QTest::newRow("the answer alone") << lux::RequestKind::Measurement << measure << answer << false;
    // An echo by itself shows only that the request came back; without an answer behind it the
    // result stays false.
    QTest::newRow("the echo alone") << lux::RequestKind::Measurement << measure << measure << false;
    // The first ten bytes of the answer and then 00 in place of the last CRC byte 31: right
    // length, wrong CRC.
    QTest::newRow("echo, then a broken answer") << lux::RequestKind::Measurement << measure
                                                << QByteArray(measure + answer.first(10) + '\x00') << false;
    // Even two copies give false, because a second echo cannot be told from a real confirmation.
    QTest::newRow("a write: its echo is its answer") << lux::RequestKind::ParameterWrite << write << QByteArray(write + write) << false;
}

// Whether what came back is an echoing adapter's: the request itself, then a whole valid answer.
void tst_Outcome::echoedReads()
{
    QFETCH(lux::RequestKind, kind);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, received);
    QFETCH(bool, echoed);
    QCOMPARE(lux::looksEchoed(kind, request, received), echoed);
}

QTEST_APPLESS_MAIN(tst_Outcome)
#include "tst_outcome.moc"
