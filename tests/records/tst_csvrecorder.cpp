// Readings recorded to CSV: the exact rows, append and replace, and a full disk.
#include "records/csvrecorder.h"

#include "app/processsignals.h"
#include "link/replies.h"

#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using lux::Outcome;
using lux::RequestKind;

Q_DECLARE_METATYPE(lux::RequestKind)
Q_DECLARE_METATYPE(lux::Outcome)

namespace {

const QByteArray kHeader = "time,station,lux,temperature,humidity,outcome\r\n";

// POSIX zone rules, which need no time-zone database on the machine: China's UTC+8.
const QByteArray kZone = "CST-8";

// 2024-03-05 06:07:09.042 UTC, 14:07:09.042 in China.
const qint64 kAt = 1709618829042;

// An exchange as the window publishes it, its boxes filled by the decoder from `reply` when
// the reply was answered (the start register 0 puts the first register into the lux box).
lux::Exchange measurement(RequestKind kind, Outcome outcome, quint8 station, const QByteArray &reply,
                          qint64 atMs = kAt)
{
    lux::Exchange exchange;
    exchange.kind = kind;
    exchange.station = station;
    exchange.reply = reply;
    exchange.endedAt = QDateTime::fromMSecsSinceEpoch(atMs);
    exchange.outcome = outcome;
    if (kind == RequestKind::Measurement) {
        exchange.request = QByteArray::fromHex("01030000000305CB");
        exchange.sentAt = exchange.endedAt.addMSecs(-30);
        exchange.responseMs = 30;
    }
    // The window decodes only answered replies; whatever it shows otherwise is stale and
    // must not reach the file.
    exchange.function = quint8(reply.size() > 1 ? reply[1] : 0);
    exchange.frameLength = reply.size();
    lux::decodeReply(exchange);
    return exchange;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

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
    void fullDiskStopsWithEarlierRowsIntact();
    void fileSizeLimitInTheProgramsOwnProcess_data();
    void fileSizeLimitInTheProgramsOwnProcess();
    void fileTakenAwayWhileRecording_data();
    void fileTakenAwayWhileRecording();
};

void tst_CsvRecorder::initTestCase()
{
    qputenv("TZ", kZone);
    tzset();
    // A decimal comma wherever the program might format a number itself.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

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

    QTest::newRow("answered") << M << Outcome::Answered << 1 << hex("010306 01F4 0929 1770 4D31")
                              << QByteArray("2024-03-05T14:07:09.042+08:00,1,500,23.45,60,answered\r\n") << 0;
    QTest::newRow("negative temperature") << M << Outcome::Answered << 1 << hex("010306 0000 FDE8 1234 0000")
                                          << QByteArray("2024-03-05T14:07:09.042+08:00,1,0,-5.36,46.6,answered\r\n") << 0;
    QTest::newRow("-0.02 degrees") << M << Outcome::Answered << 7 << hex("070306 0001 FFFE 0001 0000")
                                   << QByteArray("2024-03-05T14:07:09.042+08:00,7,1,-0.02,0.01,answered\r\n") << 0;
    QTest::newRow("no reading: 65535") << M << Outcome::Answered << 1 << hex("010306 FFFF FFFF FFFF 0000")
                                       << QByteArray("2024-03-05T14:07:09.042+08:00,1,65535,0,0,answered\r\n") << 0;
    QTest::newRow("-0.36 degrees") << M << Outcome::Answered << 35 << hex("230306 2710 FFDC 2710 0000")
                                   << QByteArray("2024-03-05T14:07:09.042+08:00,35,10000,-0.36,100,answered\r\n") << 0;
    QTest::newRow("unanswered") << M << Outcome::Unanswered << 1 << QByteArray()
                                << QByteArray("2024-03-05T14:07:09.042+08:00,1,,,,unanswered\r\n") << 0;
    QTest::newRow("refused") << M << Outcome::Refused << 1 << hex("018302C0F1")
                             << QByteArray("2024-03-05T14:07:09.042+08:00,1,,,,refused\r\n") << 0;
    QTest::newRow("garbled") << M << Outcome::Garbled << 1 << hex("010306 01F4 0929 1770 0000")
                             << QByteArray("2024-03-05T14:07:09.042+08:00,1,,,,garbled\r\n") << 0;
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
    if (kind == RequestKind::Measurement)
        exchange.startRegister = quint16(start);
    recorder.record(exchange);
    QCOMPARE(recorder.rowCount(), 1);
    // Written as it happens: the row is in the file before the recording stops.
    QCOMPARE(readAll(path), kHeader + line);
    recorder.stop();
    QCOMPARE(readAll(path), kHeader + line);
}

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
    QCOMPARE(rows.last().at(0).toLongLong(), 1);
}

void tst_CsvRecorder::isoLocalTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("utcMs");
    QTest::addColumn<QString>("text");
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
    const QString shown = ::isoLocalTime(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC));
    qputenv("TZ", kZone);
    tzset();
    QCOMPARE(shown, text);
}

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
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kHeader + "2024-03-05T14:07:08.042+08:00,1,50");
    }
    CsvRecorder recorder;
    QVERIFY(recorder.start(path, CsvRecorder::Mode::Append));
    recorder.record(measurement(RequestKind::Measurement, Outcome::Unanswered, 1, {}));
    recorder.stop();
    QCOMPARE(readAll(path), kHeader + "2024-03-05T14:07:08.042+08:00,1,50\r\n"
                                      "2024-03-05T14:07:09.042+08:00,1,,,,unanswered\r\n");
}

void tst_CsvRecorder::unopenableFile()
{
    QTemporaryDir dir;
    CsvRecorder recorder;
    QSignalSpy started(&recorder, &CsvRecorder::started);
    QVERIFY(!recorder.start(dir.filePath("gone/readings.csv"), CsvRecorder::Mode::Replace));
    QVERIFY(!recorder.isRecording());
    QVERIFY(!recorder.errorString().isEmpty());
    QCOMPARE(started.count(), 0);
}

void tst_CsvRecorder::fullDiskStopsWithEarlierRowsIntact()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("readings.csv");
    const QByteArray row = "2024-03-05T14:07:09.042+08:00,1,500,23.45,60,answered\r\n";
    const auto answered = measurement(RequestKind::Measurement, Outcome::Answered, 1,
                                      QByteArray::fromHex("01030601F4092917704D31"));

    CsvRecorder recorder;
    QSignalSpy stopped(&recorder, &CsvRecorder::stopped);
    QVERIFY(recorder.start(path, CsvRecorder::Mode::Replace));

    // Room for the header, two rows and part of a third: the file-size limit fails the write
    // as a full disk would (EFBIG instead of ENOSPC).
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_DFL);
    setUpProgramSignals();
    rlimit small = saved;
    small.rlim_cur = rlim_t(kHeader.size() + 2 * row.size() + 20);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 4; ++i)
        recorder.record(answered);
    const bool wasRecording = recorder.isRecording();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!wasRecording);
    QCOMPARE(recorder.rowCount(), 2);
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!stopped.first().at(0).toString().isEmpty());
    // The part of the third row that fitted is cut off again.
    QCOMPARE(readAll(path), kHeader + row + row);
}

void tst_CsvRecorder::fileSizeLimitInTheProgramsOwnProcess_data()
{
    QTest::addColumn<bool>("programSetUp");
    // The program under a 16 KiB file-size limit (prlimit --fsize=16384): it stops the recording
    // with the reason, every whole row kept, and lives on.
    QTest::newRow("the program's signal set-up") << true;
    // Without it the limit ends the process in the middle of a row: what the row above guards
    // against, and the proof that the child process does not ignore SIGXFSZ by accident.
    QTest::newRow("the default disposition") << false;
}

void tst_CsvRecorder::fileSizeLimitInTheProgramsOwnProcess()
{
    QFETCH(bool, programSetUp);
    QTemporaryDir dir;
    const QString path = dir.filePath("readings.csv");
    const QByteArray row = "2024-03-05T14:07:09.042+08:00,1,500,23.45,60,answered\r\n";
    const rlim_t limit = 16384;
    int report[2];
    QCOMPARE(::pipe(report), 0);

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // As the program's process: whatever this test process had, the default first, then
        // main()'s own set-up.
        ::close(report[0]);
        std::signal(SIGXFSZ, SIG_DFL);
        if (programSetUp)
            setUpProgramSignals();
        rlimit small{};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = limit;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            ::_exit(2);
        CsvRecorder recorder;
        QString reason;
        QObject::connect(&recorder, &CsvRecorder::stopped, [&reason](const QString &failure) { reason = failure; });
        if (!recorder.start(path, CsvRecorder::Mode::Replace))
            ::_exit(3);
        const auto answered = measurement(RequestKind::Measurement, Outcome::Answered, 1,
                                          QByteArray::fromHex("01030601F4092917704D31"));
        for (int i = 0; i < 1000 && recorder.isRecording(); ++i)
            recorder.record(answered);
        const QByteArray said = QByteArray::number(recorder.rowCount()) + '\n'
            + QByteArray::number(recorder.isRecording()) + '\n' + reason.toUtf8();
        if (::write(report[1], said.constData(), size_t(said.size())) != said.size())
            ::_exit(4);
        ::_exit(0);
    }
    ::close(report[1]);
    QByteArray said;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    ::close(report[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);

    const QByteArray file = readAll(path);
    QVERIFY(file.size() <= qsizetype(limit));
    if (!programSetUp) {
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGXFSZ);
        return;
    }
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QString::number(status)));
    const QList<QByteArray> lines = said.split('\n');
    QCOMPARE(lines.size(), 3);
    const qint64 rows = lines[0].toLongLong();
    QCOMPARE(lines[1], QByteArray("0")); // stopped
    QVERIFY(!lines[2].isEmpty());        // with the reason (EFBIG)
    // Every row that fitted is there whole, and nothing of the next one.
    QCOMPARE(rows, (qint64(limit) - kHeader.size()) / row.size());
    QCOMPARE(file, kHeader + row.repeated(rows));
}

void tst_CsvRecorder::fileTakenAwayWhileRecording_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("byStop");   // noticed at the stop, not at the next row
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("rowsKept");  // rowCount() afterwards
    QTest::addColumn<bool>("backAtItsName");

    const QString deleted = "文件在记录中被删除，已记录的内容已重新写回原处";
    const QString moved = "文件在记录中被移走或替换，已记录的行留在移走的文件中";
    QTest::newRow("deleted (rm)") << "rm" << false << deleted << 3 << true;
    QTest::newRow("deleted, then stopped") << "rm" << true << deleted << 3 << true;
    QTest::newRow("moved (mv)") << "mv" << false << moved << 3 << false;
    QTest::newRow("deleted and another file put there") << "replace" << false
                                                        << "文件在记录中被换成了别的文件（未写入它），已记录的 3 行保存在 %1"
                                                        << 3 << false;
}

void tst_CsvRecorder::fileTakenAwayWhileRecording()
{
    QFETCH(QString, how);
    QFETCH(bool, byStop);
    QFETCH(QString, reason);
    QFETCH(int, rowsKept);
    QFETCH(bool, backAtItsName);

    QTemporaryDir dir;
    const QString path = dir.filePath("readings.csv");
    const QString away = dir.filePath("moved.csv");
    const QByteArray row = "2024-03-05T14:07:09.042+08:00,1,500,23.45,60,answered\r\n";
    const auto answered = measurement(RequestKind::Measurement, Outcome::Answered, 1,
                                      QByteArray::fromHex("01030601F4092917704D31"));
    CsvRecorder recorder;
    QSignalSpy stopped(&recorder, &CsvRecorder::stopped);
    QVERIFY(recorder.start(path, CsvRecorder::Mode::Replace));
    for (int i = 0; i < 3; ++i)
        recorder.record(answered);

    if (how == "rm") {
        QVERIFY(QFile::remove(path));
    } else if (how == "mv") {
        QVERIFY(QFile::rename(path, away));
    } else {
        QVERIFY(QFile::remove(path));
        QFile other(path);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("someone else's\n");
    }
    if (byStop)
        recorder.stop();
    else
        recorder.record(answered);

    QVERIFY(!recorder.isRecording());
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().at(0).toString(),
             reason.contains("%1") ? reason.arg(dir.filePath("readings.kept.csv")) : reason);
    QCOMPARE(recorder.rowCount(), qint64(rowsKept));
    if (backAtItsName)
        QCOMPARE(readAll(path), kHeader + row.repeated(3));
    if (how == "mv") {
        QCOMPARE(readAll(away), kHeader + row.repeated(3));
        QVERIFY(!QFile::exists(path));
    }
    if (how == "replace") {
        QCOMPARE(readAll(path), QByteArray("someone else's\n"));
        QCOMPARE(readAll(dir.filePath("readings.kept.csv")), kHeader + row.repeated(3));
    }
    // Nothing more is written anywhere.
    recorder.record(answered);
    QCOMPARE(stopped.count(), 1);
}

QTEST_GUILESS_MAIN(tst_CsvRecorder)
#include "tst_csvrecorder.moc"
