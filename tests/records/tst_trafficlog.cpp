// The traffic log: a row per frame with its texts, batches, the 100 000-frame bound, pause,
// copy and export.
#include "records/trafficlog.h"

#include <QBrush>
#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using lux::Outcome;
using lux::RequestKind;

// Drives a TrafficLogModel through its public calls and compares what it shows, copies and exports
// with literal texts. The helpers build finished exchanges around one fixed instant, so expected
// times can be written out by hand. Exchanges enter through takeStarted and takeEnded, wait as
// pending frames, and become table rows when flush() is called or the event loop lets a batch out.
// Each test makes its own model; the time zone set at the start is what they share, and the
// expected clock times depend on it.
Q_DECLARE_METATYPE(lux::RequestKind)
Q_DECLARE_METATYPE(lux::Outcome)

namespace {

// 2024-03-05 06:07:09.042 UTC; the log shows China's time (POSIX zone, no database needed).
const qint64 kAt = 1709618829042;

// Without a request, sentAt stays invalid, responseMs becomes -1 and the end falls on kAt itself.
// With one, the end is kAt plus the response time: .042 + 12 ms gives the .054 seen in the
// expected rows.
lux::Exchange exchange(RequestKind kind, const QByteArray &request, const QByteArray &reply, Outcome outcome,
                       quint8 code = 0, qint64 responseMs = 12)
{
    lux::Exchange e;
    e.kind = kind;
    // The station is the first byte of the request, or of the reply if nothing was sent. With
    // neither there is no byte to index, so it is 0.
    e.station = request.isEmpty() ? (reply.isEmpty() ? quint8(0) : quint8(reply[0])) : quint8(request[0]);
    e.request = request;
    e.reply = reply;
    if (!request.isEmpty())
        e.sentAt = QDateTime::fromMSecsSinceEpoch(kAt);
    // qMax keeps a negative response time from putting the end before the request.
    e.endedAt = QDateTime::fromMSecsSinceEpoch(kAt + (request.isEmpty() ? 0 : qMax<qint64>(responseMs, 0)));
    e.responseMs = request.isEmpty() ? -1 : responseMs;
    e.outcome = outcome;
    e.exceptionCode = code;
    return e;
}

// Reads the display text of every column, so comparing the result with a list of six also pins the
// number and order of the columns.
QStringList rowTexts(const TrafficLogModel &log, int row)
{
    QStringList texts;
    for (int column = 0; column < log.columnCount(); ++column)
        texts << log.index(row, column).data().toString();
    return texts;
}

// A received frame that says which it was: its four bytes are its number.
lux::Exchange numbered(quint32 n)
{
    QByteArray bytes(4, '\0');
    // Highest byte first, so the log's hex text reads as the number: 35 becomes 00 00 00 23. The
    // cast to char keeps the low eight bits of each shift.
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(n >> (24 - 8 * i));
    return exchange(RequestKind::Unsolicited, {}, bytes, Outcome::Unsolicited);
}

const QByteArray measure = QByteArray::fromHex("01030000000305CB");

} // namespace

// Qt Test calls initTestCase before the other slots, and receivedRow once for each row that
// receivedRow_data adds.
class tst_TrafficLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void receivedRow_data();
    void receivedRow();
    void sentRow();
    void rowsArriveInBatches();
    void keepsTheLast100000();
    void pauseHoldsTheTable();
    void clear();
    void copyText();
    void exportCsv();
    void exportFailure();
};

void tst_TrafficLog::initTestCase()
{
    // POSIX zones count westward, so CST-8 is eight hours ahead of UTC, turning 06:07:09 into
    // 14:07:09. tzset makes the C library read the new value.
    qputenv("TZ", "CST-8");
    tzset();
}

void tst_TrafficLog::receivedRow_data()
{
    // The names and types here must match the QFETCH lines in receivedRow. The two enums can be
    // columns because they are declared as metatypes above.
    QTest::addColumn<RequestKind>("kind");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("texts");

    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    const auto M = RequestKind::Measurement;
    const QByteArray write = hex("01060A042710D1EF");
    // kAt ends in .042 and the default answer takes 12 ms. Rows without a request expect .042
    // instead, and an empty response column.
    const QString time = "14:07:09.054";

    QTest::newRow("answered") << M << measure << hex("01030601F4092917704D31") << Outcome::Answered << 0
                              << QStringList{ time, "接收", "01 03 06 01 F4 09 29 17 70 4D 31", "测量", "正常", "12" };
    // A write's answer repeats the request, so both byte arrays are the same. The outcome is
    // Answered as for a measurement, but for a write or an address change the text must say
    // confirmed.
    QTest::newRow("write confirmed") << RequestKind::ParameterWrite << write << write << Outcome::Answered << 0
                                     << QStringList{ time, "接收", "01 06 0A 04 27 10 D1 EF", "写参数", "已确认", "12" };
    QTest::newRow("address confirmed") << RequestKind::AddressChange << hex("01060B0000054BED") << hex("01060B0000054BED")
                                       << Outcome::Answered << 0
                                       << QStringList{ time, "接收", "01 06 0B 00 00 05 4B ED", "改地址", "已确认", "12" };
    QTest::newRow("refused 02") << M << measure << hex("018302C0F1") << Outcome::Refused << 2
                                << QStringList{ time, "接收", "01 83 02 C0 F1", "测量", "异常码 02 非法数据地址", "12" };
    QTest::newRow("refused 04") << RequestKind::ParameterWrite << write << hex("01860443A3") << Outcome::Refused << 4
                                << QStringList{ time, "接收", "01 86 04 43 A3", "写参数", "异常码 04 从站设备故障", "12" };
    // The code is shown as two hex digits, 11 as 0B, and one without a known meaning still gets a
    // row.
    QTest::newRow("refused 0B") << RequestKind::ParameterRead << hex("010300040001C5CB") << hex("01830B0000")
                                << Outcome::Refused << 11
                                << QStringList{ time, "接收", "01 83 0B 00 00", "读参数", "异常码 0B 未知", "12" };
    QTest::newRow("garbled") << M << measure << hex("01030601F4") << Outcome::Garbled << 0
                             << QStringList{ time, "接收", "01 03 06 01 F4", "测量", "校验错误", "12" };
    QTest::newRow("mismatched") << RequestKind::AddressRead << hex("FA250200000199FE") << hex("FA0301236164")
                                << Outcome::Mismatched << 0
                                << QStringList{ time, "接收", "FA 03 01 23 61 64", "读地址", "应答不符", "12" };
    // With no reply there are no bytes to show, yet the row must appear, timed at the end of the
    // wait.
    QTest::newRow("unanswered: a row without bytes") << M << measure << QByteArray() << Outcome::Unanswered << 0
                                                     << QStringList{ time, "接收", "", "测量", "无应答", "12" };
    QTest::newRow("upload frame: no response time") << RequestKind::Upload << QByteArray() << hex("02030601F4092917704D31")
                                                    << Outcome::Answered << 0
                                                    << QStringList{ "14:07:09.042", "接收", "02 03 06 01 F4 09 29 17 70 4D 31", "主动上传", "正常", "" };
    QTest::newRow("unsolicited bytes") << RequestKind::Unsolicited << QByteArray() << hex("0000")
                                       << Outcome::Unsolicited << 0
                                       << QStringList{ "14:07:09.042", "接收", "00 00", "", "未请求", "" };
}

void tst_TrafficLog::receivedRow()
{
    QFETCH(RequestKind, kind);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(Outcome, outcome);
    QFETCH(int, code);
    QFETCH(QStringList, texts);

    TrafficLogModel log;
    log.takeEnded(exchange(kind, request, reply, outcome, quint8(code)));
    // takeEnded only queues the frame; flush() moves it into the table at once, with no event loop
    // needed.
    log.flush();
    QCOMPARE(log.rowCount(), 1);
    QCOMPARE(rowTexts(log, 0), texts);
    // A failure's row is dark red on light red, both set; an answer keeps the theme's pair.
    const QVariant text = log.index(0, 0).data(Qt::ForegroundRole);
    const QVariant ground = log.index(0, 0).data(Qt::BackgroundRole);
    // Every outcome but Answered is expected in red, unsolicited bytes included. An invalid
    // QVariant means the model sets no colour of its own.
    if (outcome == Outcome::Answered) {
        QVERIFY(!text.isValid() && !ground.isValid());
    } else {
        QCOMPARE(text.value<QBrush>().color(), QColor(176, 0, 0));
        QCOMPARE(ground.value<QBrush>().color(), QColor(255, 235, 235));
    }
}

void tst_TrafficLog::sentRow()
{
    TrafficLogModel log;
    // The helper fills in an end and 12 ms even for an open exchange. The sent row must ignore
    // both: it shows the request's time, .042, and leaves outcome and response empty.
    lux::Exchange e = exchange(RequestKind::Measurement, measure, {}, Outcome::Open);
    log.takeStarted(e);
    log.takeEnded(e); // still open: nothing ended
    log.flush();
    QCOMPARE(log.rowCount(), 1);
    QCOMPARE(rowTexts(log, 0), (QStringList{ "14:07:09.042", "发送", "01 03 00 00 00 03 05 CB", "测量", "", "" }));
    QCOMPARE(log.headerData(0, Qt::Horizontal).toString(), "时间");
    QCOMPARE(log.headerData(5, Qt::Horizontal).toString(), "响应(ms)");
}

void tst_TrafficLog::rowsArriveInBatches()
{
    TrafficLogModel log;
    // The signal's arguments are parent, first row and last row, hence at(1) and at(2) below.
    QSignalSpy inserted(&log, &QAbstractItemModel::rowsInserted);
    for (quint32 n = 0; n < 50; ++n)
        log.takeEnded(numbered(n));
    // No event loop has run since the frames were taken, so all 50 are still pending.
    QCOMPARE(log.rowCount(), 0);
    QCOMPARE(log.pendingCount(), 50);
    // The QTRY macro runs the event loop while it waits, which lets the batch go out without
    // flush(). One insertion of rows 0 to 49 must result, not 50 single ones.
    QTRY_COMPARE_WITH_TIMEOUT(log.rowCount(), 50, 5000);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 49);

    for (quint32 n = 50; n < 60; ++n)
        log.takeEnded(numbered(n));
    QTRY_COMPARE_WITH_TIMEOUT(log.rowCount(), 60, 5000);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(log.index(59, TrafficLogModel::BytesColumn).data().toString(), "00 00 00 3B");
}

void tst_TrafficLog::keepsTheLast100000()
{
    TrafficLogModel log;
    QCOMPARE(log.capacity(), 100000);
    QSignalSpy removed(&log, &QAbstractItemModel::rowsRemoved);
    for (quint32 n = 0; n < 99990; ++n)
        log.takeEnded(numbered(n));
    log.flush();
    QCOMPARE(log.rowCount(), 99990);
    QCOMPARE(removed.count(), 0);

    // 45 more frames make 100035, 35 over the bound. Frames 0 to 34 leave, so the first row is
    // frame 35 (hex 23) and the last is 100034 (hex 0186C2).
    for (quint32 n = 99990; n < 100035; ++n)
        log.takeEnded(numbered(n));
    log.flush();
    QCOMPARE(log.rowCount(), 100000);
    // The 35 oldest went, in one removal at the top.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(1).toInt(), 0);
    QCOMPARE(removed.first().at(2).toInt(), 34);
    QCOMPARE(log.index(0, TrafficLogModel::BytesColumn).data().toString(), "00 00 00 23");
    QCOMPARE(log.index(99999, TrafficLogModel::BytesColumn).data().toString(), "00 01 86 C2");

    // A batch larger than the whole log replaces it with its own newest frames.
    TrafficLogModel small(nullptr, 10);
    for (quint32 n = 0; n < 5; ++n)
        small.takeEnded(numbered(n));
    small.flush();
    for (quint32 n = 5; n < 30; ++n)
        small.takeEnded(numbered(n));
    // The queue is held to the capacity too: of the 25 frames taken, 5 to 29, only 20 to 29 still
    // wait. After the flush they fill the table, hex 14 to 1D, and the five earlier rows are gone.
    QCOMPARE(small.pendingCount(), 10);
    small.flush();
    QCOMPARE(small.rowCount(), 10);
    QCOMPARE(small.index(0, TrafficLogModel::BytesColumn).data().toString(), "00 00 00 14");
    QCOMPARE(small.index(9, TrafficLogModel::BytesColumn).data().toString(), "00 00 00 1D");
}

void tst_TrafficLog::pauseHoldsTheTable()
{
    TrafficLogModel log;
    log.takeEnded(numbered(1));
    log.flush();
    log.setPaused(true);
    log.takeEnded(numbered(2));
    log.takeEnded(numbered(3));
    // While paused even an explicit flush() leaves the table alone; the frames stay pending rather
    // than being lost.
    log.flush();
    QCOMPARE(log.rowCount(), 1);
    QCOMPARE(log.pendingCount(), 2);

    // Resuming must release the held frames by itself: no flush() and no new frame follows, only
    // the event loop.
    log.setPaused(false);
    QTRY_COMPARE_WITH_TIMEOUT(log.rowCount(), 3, 5000);
    QCOMPARE(log.index(2, TrafficLogModel::BytesColumn).data().toString(), "00 00 00 03");
}

void tst_TrafficLog::clear()
{
    TrafficLogModel log;
    log.takeEnded(numbered(1));
    log.flush();
    // Left pending on purpose, so that clear() has both a row and a waiting frame to drop. Had
    // frame 2 survived, the later flush would show two rows.
    log.takeEnded(numbered(2));
    log.clear();
    QCOMPARE(log.rowCount(), 0);
    QCOMPARE(log.pendingCount(), 0);
    log.takeEnded(numbered(3));
    log.flush();
    QCOMPARE(log.rowCount(), 1);
    QCOMPARE(log.index(0, TrafficLogModel::BytesColumn).data().toString(), "00 00 00 03");
}

void tst_TrafficLog::copyText()
{
    TrafficLogModel log;
    lux::Exchange answered = exchange(RequestKind::Measurement, measure, QByteArray::fromHex("01030601F4092917704D31"),
                                      Outcome::Answered);
    // A wait of 1000 ms moves the end from 09.042 to 10.042.
    lux::Exchange silent = exchange(RequestKind::Measurement, measure, {}, Outcome::Unanswered, 0, 1000);
    log.takeStarted(answered);
    log.takeEnded(answered);
    log.takeStarted(silent);
    log.takeEnded(silent);
    log.flush();
    QCOMPARE(log.rowCount(), 4);

    // In table order whatever order they were selected in, each row once.
    QCOMPARE(log.copyText({ 3, 0, 3, 1 }),
             "14:07:09.042\t发送\t01 03 00 00 00 03 05 CB\t测量\t\t\n"
             "14:07:09.054\t接收\t01 03 06 01 F4 09 29 17 70 4D 31\t测量\t正常\t12\n"
             "14:07:10.042\t接收\t\t测量\t无应答\t1000\n");
    // Row 7 is past the end of the four rows and adds nothing, not even a line break.
    QCOMPARE(log.copyText({ 7 }), QString());
}

void tst_TrafficLog::exportCsv()
{
    TrafficLogModel log;
    lux::Exchange refused = exchange(RequestKind::ParameterWrite, QByteArray::fromHex("01060A042710D1EF"),
                                     QByteArray::fromHex("0186030261"), Outcome::Refused, 3);
    log.takeStarted(refused);
    log.takeEnded(refused);
    log.takeEnded(exchange(RequestKind::Upload, {}, QByteArray::fromHex("02030601F4092917704D31"), Outcome::Answered));
    log.takeEnded(numbered(7));
    // This exchange gives three lines: sent, echo, received. The echo carries the request's time,
    // .042, and no outcome or response time.
    lux::Exchange echoed = exchange(RequestKind::Measurement, measure, QByteArray::fromHex("01030601F4092917704D31"), Outcome::Answered);
    echoed.echo = measure; // an echoing adapter's: the request came back first
    log.takeStarted(echoed);
    log.takeEnded(echoed);
    log.flush();
    log.takeEnded(numbered(8)); // waits for the next batch: not in the table, so not exported
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(log.exportCsv(buffer));
    // The export uses fixed English words, full dates with the UTC offset and CRLF line ends,
    // unlike the table's Chinese texts and bare clock times.
    const QByteArray expected = "time,direction,bytes,request,outcome,response_ms\r\n"
                                "2024-03-05T14:07:09.042+08:00,sent,01 06 0A 04 27 10 D1 EF,parameter-write,,\r\n"
                                "2024-03-05T14:07:09.054+08:00,received,01 86 03 02 61,parameter-write,refused,12\r\n"
                                "2024-03-05T14:07:09.042+08:00,received,02 03 06 01 F4 09 29 17 70 4D 31,upload,answered,\r\n"
                                "2024-03-05T14:07:09.042+08:00,received,00 00 00 07,unsolicited,unsolicited,\r\n"
                                "2024-03-05T14:07:09.042+08:00,sent,01 03 00 00 00 03 05 CB,measurement,,\r\n"
                                "2024-03-05T14:07:09.042+08:00,echo,01 03 00 00 00 03 05 CB,measurement,,\r\n"
                                "2024-03-05T14:07:09.054+08:00,received,01 03 06 01 F4 09 29 17 70 4D 31,measurement,answered,12\r\n";
    QCOMPARE(buffer.data(), expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("log.csv");
    QString error;
    // The overload taking a path must write the same bytes as the one writing to a device.
    QVERIFY(log.exportCsv(path, &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
}

void tst_TrafficLog::exportFailure()
{
    TrafficLogModel log;
    log.takeEnded(numbered(1));
    log.flush();
    QTemporaryDir dir;
    QString error;
    // The directory gone is never created, so the file cannot be opened. The export must return
    // false, fill in the error text and leave no file behind.
    QVERIFY(!log.exportCsv(dir.filePath("gone/log.csv"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("gone/log.csv")));
}

// The guiless main creates a QCoreApplication, which supplies the event loop the batch tests wait
// on; brushes and colours need no window system.
QTEST_GUILESS_MAIN(tst_TrafficLog)
#include "tst_trafficlog.moc"
