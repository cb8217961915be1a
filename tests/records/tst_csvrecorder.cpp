// Readings recorded to CSV: the exact rows, append and replace, a file that cannot be opened.
#include "records/csvrecorder.h"

#include "csvrecorderfixture.h"

#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

// QFETCH takes its values out of a QVariant, so both enums have to be known to the meta-type
// system before they can be columns of a data table.
Q_DECLARE_METATYPE(lux::RequestKind)
Q_DECLARE_METATYPE(lux::Outcome)

class tst_CsvRecorder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rows_data();
    void rows();
    void onlyMeasurementsMakeRows();
    void isoLocalTime_data();
    void isoLocalTime();
    void appendAndReplace();
    void appendAfterACutRow();
    void unopenableFile();
};

// Runs before the first test, so zone and locale hold for every test here. isoLocalTime changes
// the zone for a moment and puts kZone back.
void tst_CsvRecorder::initTestCase()
{
    // POSIX counts the offset westwards, so CST-8 is eight hours ahead of UTC. tzset makes the C
    // library take up the new TZ.
    qputenv("TZ", kZone);
    tzset();
    // A decimal comma wherever the program might format a number itself.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// The outcome is handed to the fixture, not worked out from the reply, so an answered row may
// carry a CRC of 0000. A case passes when the recorder turns that outcome and the registers into
// exactly this line.
void tst_CsvRecorder::rows_data()
{
    QTest::addColumn<RequestKind>("kind");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("station");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("start"); // the request's first register (the window's 起始地址)

    const auto M = RequestKind::Measurement;
    const auto U = RequestKind::Upload;
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };

    // 01F4 is 500 lux, 0929 is 2345 hundredths or 23.45 degrees, and 1770 is 6000 hundredths or 60
    // percent, written without trailing zeros.
    QTest::newRow("answered") << M << Outcome::Answered << 1 << hex("010306 01F4 0929 1770 4D31")
                              << QByteArray("2024-03-05T14:07:09.042+08:00,1,500,23.45,60,answered\r\n") << 0;
    // Temperature is signed: FDE8 is 65000, less 65536 gives -536, so -5.36. Humidity 1234 is
    // 4660, so 46.6.
    QTest::newRow("negative temperature") << M << Outcome::Answered << 1 << hex("010306 0000 FDE8 1234 0000")
                                          << QByteArray("2024-03-05T14:07:09.042+08:00,1,0,-5.36,46.6,answered\r\n") << 0;
    // FFFE is -2; the minus sign must survive although the whole part is 0.
    QTest::newRow("-0.02 degrees") << M << Outcome::Answered << 7 << hex("070306 0001 FFFE 0001 0000")
                                   << QByteArray("2024-03-05T14:07:09.042+08:00,7,1,-0.02,0.01,answered\r\n") << 0;
    // As a signed number FFFF would be -0.01 degrees, yet temperature and humidity are both
    // expected as 0, while lux keeps the raw 65535.
    QTest::newRow("no reading: 65535") << M << Outcome::Answered << 1 << hex("010306 FFFF FFFF FFFF 0000")
                                       << QByteArray("2024-03-05T14:07:09.042+08:00,1,65535,0,0,answered\r\n") << 0;
    QTest::newRow("-0.36 degrees") << M << Outcome::Answered << 35 << hex("230306 2710 FFDC 2710 0000")
                                   << QByteArray("2024-03-05T14:07:09.042+08:00,35,10000,-0.36,100,answered\r\n") << 0;
    QTest::newRow("unanswered") << M << Outcome::Unanswered << 1 << QByteArray()
                                << QByteArray("2024-03-05T14:07:09.042+08:00,1,,,,unanswered\r\n") << 0;
    // 83 is function 03 with the top bit set, the Modbus form of a refusal; no registers follow,
    // so the three value fields stay empty.
    QTest::newRow("refused") << M << Outcome::Refused << 1 << hex("018302C0F1")
                             << QByteArray("2024-03-05T14:07:09.042+08:00,1,,,,refused\r\n") << 0;
    // The registers here would read as 500, 23.45 and 60, but the outcome alone keeps them out of
    // the row.
    QTest::newRow("garbled") << M << Outcome::Garbled << 1 << hex("010306 01F4 0929 1770 0000")
                             << QByteArray("2024-03-05T14:07:09.042+08:00,1,,,,garbled\r\n") << 0;
    // Station 2 replied to a request for station 1; the row names the station asked.
    QTest::newRow("mismatched") << M << Outcome::Mismatched << 1 << hex("020306 01F4 0929 1770 59C1")
                                << QByteArray("2024-03-05T14:07:09.042+08:00,1,,,,mismatched\r\n") << 0;
    QTest::newRow("upload frame") << U << Outcome::Answered << 2 << hex("020306 01F4 0929 1770 59C1")
                                  << QByteArray("2024-03-05T14:07:09.042+08:00,2,500,23.45,60,answered\r\n") << 0;
    // Lux, temperature and humidity are registers 0 to 2 whatever the request began at; a register
    // the reply does not carry is a gap, never another register's value.
    QTest::newRow("from register 1") << M << Outcome::Answered << 1 << hex("010306 0929 1770 0000 7845")
                                     << QByteArray("2024-03-05T14:07:09.042+08:00,1,,23.45,60,answered\r\n") << 1;
    QTest::newRow("from register 2") << M << Outcome::Answered << 1 << hex("010306 1770 0000 0000 6399")
                                     << QByteArray("2024-03-05T14:07:09.042+08:00,1,,,60,answered\r\n") << 2;
    QTest::newRow("garbled upload frame") << U << Outcome::Garbled << 2 << hex("020306 01F4")
                                          << QByteArray("2024-03-05T14:07:09.042+08:00,2,,,,garbled\r\n") << 0;
}

void tst_CsvRecorder::rows()
{
    QFETCH(RequestKind, kind);
    QFETCH(Outcome, outcome);
    QFETCH(int, station);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, line);
    QFETCH(int, start);

    QTemporaryDir dir;
    const QString path = dir.filePath("readings.csv");
    CsvRecorder recorder;
    QVERIFY(recorder.start(path, CsvRecorder::Mode::Replace));
    lux::Exchange exchange = measurement(kind, outcome, quint8(station), reply);
    // The reply was already decoded with the default start register, so the row must follow the
    // register set here, not the boxes filled before. An upload answers no request and keeps the
    // default.
    if (kind == RequestKind::Measurement)
        exchange.startRegister = quint16(start);
    recorder.record(exchange);
    QCOMPARE(recorder.rowCount(), 1);
    // Written as it happens: the row is in the file before the recording stops.
    QCOMPARE(readAll(path), kHeader + line);
    recorder.stop();
    QCOMPARE(readAll(path), kHeader + line);
}

// Uploads make rows as well, as the table for rows shows; the kinds looped over here are the ones
// that must leave the file at its header.
void tst_CsvRecorder::onlyMeasurementsMakeRows()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("readings.csv");
    CsvRecorder recorder;
    QSignalSpy rows(&recorder, &CsvRecorder::rowWritten);
    QVERIFY(recorder.start(path, CsvRecorder::Mode::Replace));

    lux::Exchange exchange = measurement(RequestKind::Measurement, Outcome::Answered, 1,
                                         QByteArray::fromHex("01030601F4092917704D31"));
    for (const RequestKind kind : { RequestKind::ParameterRead, RequestKind::ParameterWrite,
                                    RequestKind::AddressChange, RequestKind::AddressRead, RequestKind::Unsolicited }) {
        exchange.kind = kind;
        recorder.record(exchange);
    }
    exchange.kind = RequestKind::Measurement;
    exchange.outcome = Outcome::Open; // a request just written is no reading yet
    recorder.record(exchange);
    QCOMPARE(readAll(path), kHeader);
    QCOMPARE(rows.count(), 0);

    exchange.outcome = Outcome::Answered;
    recorder.record(exchange);
    QCOMPARE(readAll(path), kHeader + "2024-03-05T14:07:09.042+08:00,1,500,23.45,60,answered\r\n");
    QCOMPARE(rows.count(), 1);
    // The signal's argument is 1, so the six exchanges passed over before did not count.
    QCOMPARE(rows.last().at(0).toLongLong(), 1);
}

void tst_CsvRecorder::isoLocalTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("utcMs");
    QTest::addColumn<QString>("text");
    // Summer time runs from the last Sunday of March to the last Sunday of October, so one zone
    // gives both offsets below.
    const QByteArray berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
    QTest::newRow("east") << kZone << kAt << "2024-03-05T14:07:09.042+08:00";
    QTest::newRow("UTC is +00:00, not Z") << QByteArray("UTC0") << kAt << "2024-03-05T06:07:09.042+00:00";
    QTest::newRow("half an hour west") << QByteArray("NST3:30NDT,M3.2.0,M11.1.0") << kAt << "2024-03-05T02:37:09.042-03:30";
    QTest::newRow("winter time") << berlin << kAt << "2024-03-05T07:07:09.042+01:00";
    QTest::newRow("summer time") << berlin << qint64(1719792000005) << "2024-07-01T02:00:00.005+02:00";
    QTest::newRow("the day before") << QByteArray("SST11") << kAt << "2024-03-04T19:07:09.042-11:00";
}

void tst_CsvRecorder::isoLocalTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, utcMs);
    QFETCH(QString, text);
    qputenv("TZ", zone);
    tzset();
    // The leading :: picks the free function, which this slot of the same name would otherwise
    // hide. The time goes in as UTC, so the function has to convert it itself.
    const QString shown = ::isoLocalTime(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC));
    // Put back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the wrong zone to later tests.
    qputenv("TZ", kZone);
    tzset();
    QCOMPARE(shown, text);
}

// One recorder goes through start and stop four times on the same path, each step building on the
// file the last one left. The rows differ by a second, so the file shows which were kept.
void tst_CsvRecorder::appendAndReplace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("readings.csv");
    const auto answered = [](qint64 atMs) {
        return measurement(RequestKind::Measurement, Outcome::Answered, 1,
                           QByteArray::fromHex("01030601F4092917704D31"), atMs);
    };
    const QByteArray first = "2024-03-05T14:07:09.042+08:00,1,500,23.45,60,answered\r\n";
    const QByteArray second = "2024-03-05T14:07:10.042+08:00,1,500,23.45,60,answered\r\n";
    const QByteArray third = "2024-03-05T14:07:11.042+08:00,1,500,23.45,60,answered\r\n";

    CsvRecorder recorder;
    // Append to a file that does not exist yet: created, with the header.
    QVERIFY(recorder.start(path, CsvRecorder::Mode::Append));
    recorder.record(answered(kAt));
    recorder.stop();
    QCOMPARE(readAll(path), kHeader + first);

    // Append: after what is there, no second header; the count starts again.
    QVERIFY(recorder.start(path, CsvRecorder::Mode::Append));
    recorder.record(answered(kAt + 1000));
    QCOMPARE(recorder.rowCount(), 1);
    recorder.stop();
    QCOMPARE(readAll(path), kHeader + first + second);

    // Replace: a fresh file.
    QVERIFY(recorder.start(path, CsvRecorder::Mode::Replace));
    recorder.record(answered(kAt + 2000));
    recorder.stop();
    QCOMPARE(readAll(path), kHeader + third);

    // An empty file that exists gets its header when appended to.
    QFile::resize(path, 0);
    QVERIFY(recorder.start(path, CsvRecorder::Mode::Append));
    recorder.record(answered(kAt));
    recorder.stop();
    QCOMPARE(readAll(path), kHeader + first);

    // Stopped, exchanges write nothing.
    recorder.record(answered(kAt + 1000));
    QCOMPARE(readAll(path), kHeader + first);
}

void tst_CsvRecorder::appendAfterACutRow()
{
    // A crash mid-row leaves a file without a final line end; the next row starts on its own line.
    QTemporaryDir dir;
    const QString path = dir.filePath("readings.csv");
    {
        // The inner block closes the file, so its bytes are written out before the recorder opens
        // it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kHeader + "2024-03-05T14:07:08.042+08:00,1,50");
    }
    CsvRecorder recorder;
    QVERIFY(recorder.start(path, CsvRecorder::Mode::Append));
    recorder.record(measurement(RequestKind::Measurement, Outcome::Unanswered, 1, {}));
    recorder.stop();
    // The missing line end is added to the cut row, which otherwise stays as it was, and no second
    // header follows.
    QCOMPARE(readAll(path), kHeader + "2024-03-05T14:07:08.042+08:00,1,50\r\n"
                                      "2024-03-05T14:07:09.042+08:00,1,,,,unanswered\r\n");
}

void tst_CsvRecorder::unopenableFile()
{
    QTemporaryDir dir;
    CsvRecorder recorder;
    QSignalSpy started(&recorder, &CsvRecorder::started);
    // Opening for writing creates a file but not the missing directory gone, so start fails.
    QVERIFY(!recorder.start(dir.filePath("gone/readings.csv"), CsvRecorder::Mode::Replace));
    QVERIFY(!recorder.isRecording());
    QVERIFY(!recorder.errorString().isEmpty());
    QCOMPARE(started.count(), 0);
}

QTEST_GUILESS_MAIN(tst_CsvRecorder)
#include "tst_csvrecorder.moc"
