// Readings recorded to CSV where POSIX lets a test take the file away: a full disk (a
// file-size limit), the limit in the program's own process, the file deleted or moved while it
// is written to.
#include "records/csvrecorder.h"

#include "app/processsignals.h"
#include "csvrecorderfixture.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class tst_CsvRecorder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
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
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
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
#include "tst_csvrecorderposix.moc"
