// The 记录 menu of the main window: recording state in the status bar, the traffic log window
// (copy, pause, clear, export) and the trend window, fed as the master publishes; the files
// named in its dialogs and the folder those start in.
#include "app/processsignals.h"
#include "bytenameddir.h"
#include "consolefixture.h"
#include "modaldialog.h"
#include "records/recordsfeed.h"
#include "serial/toolsettings.h"
#include "shell/mainwindow.h"
#include "shell/trafficlogwindow.h"
#include "shell/trendwindow.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <csignal>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray measure = QByteArray::fromHex("01030000000305CB");
const QByteArray answer = QByteArray::fromHex("01030601F4092917704D31");

lux::Exchange measurement(lux::Outcome outcome, qint64 endedMs)
{
    lux::Exchange e;
    e.kind = lux::RequestKind::Measurement;
    e.station = 1;
    e.request = measure;
    e.sentAt = QDateTime::fromMSecsSinceEpoch(endedMs - 12);
    e.outcome = outcome;
    if (outcome != lux::Outcome::Open) {
        e.endedAt = QDateTime::fromMSecsSinceEpoch(endedMs);
        e.responseMs = 12;
    }
    if (outcome == lux::Outcome::Answered) {
        e.reply = answer;
        e.registers = { 500, 2345, 6000 };
    }
    return e;
}

// The operator's answers to the records' questions, and what was asked.
struct Answers
{
    QString recordingFile;
    std::optional<CsvRecorder::Mode> appendOrReplace;
    QString exportFile;
    QString trendImageFile;
    QString trendDataFile;
    std::optional<TrafficFileSettings> trafficFile;
    QList<TrafficFileSettings> proposed; // what each traffic file question started from
    QStringList asked;
    QStringList folders; // where each file dialog started
    QStringList warnings;

    RecordsDialogs dialogs()
    {
        RecordsDialogs d;
        d.recordingFile = [this](QWidget *, const QString &folder) {
            asked << "recordingFile";
            folders << folder;
            return recordingFile;
        };
        d.appendOrReplace = [this](QWidget *, const QString &path) {
            asked << "appendOrReplace " + QFileInfo(path).fileName();
            return appendOrReplace;
        };
        d.exportFile = [this](QWidget *, const QString &folder) {
            asked << "exportFile";
            folders << folder;
            return exportFile;
        };
        d.trendImageFile = [this](QWidget *, const QString &folder) {
            asked << "trendImageFile";
            folders << folder;
            return trendImageFile;
        };
        d.trendDataFile = [this](QWidget *, const QString &folder) {
            asked << "trendDataFile";
            folders << folder;
            return trendDataFile;
        };
        d.trafficFile = [this](QWidget *, const TrafficFileSettings &start) {
            asked << "trafficFile";
            proposed << start;
            return trafficFile;
        };
        d.warn = [this](QWidget *, const QString &title, const QString &text) { warnings << title + ": " + text; };
        return d;
    }
};

// The main window on a fake port, its records answering from `answers`, the operator's
// documents in a folder of their own.
struct Shell
{
    Shell() { start(); }
    // Also the next start of the program: a new window on the same settings.
    void start()
    {
        window.reset();
        ShellSeams seams;
        seams.recordsDialogs = answers.dialogs();
        seams.documentsFolder = documents.path();
        window = std::make_unique<MainWindow>(comm, settings.path(), &seam, std::move(seams));
        window->console().load();
    }
    QAction *entry(const char *name) const { return window->findChild<QAction *>(name); }
    void exportLog() const
    {
        entry("trafficLogAction")->trigger();
        window->findChild<TrafficLogWindow *>()->exportLog();
    }
    QString recordingShown() const { return window->findChild<QLabel *>("recordingLabel")->text(); }
    RecordsFeed &records() const { return window->records(); }

    FakeCommControl comm;
    RecordingSeam seam;
    QTemporaryDir settings;
    QTemporaryDir documents;
    Answers answers;
    std::unique_ptr<MainWindow> window;
};

template<typename Widget>
Widget *element(const QWidget *window, const char *name)
{
    auto *found = window->findChild<Widget *>(name);
    if (!found)
        qFatal("no %s", name);
    return found;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class tst_Records : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void menu();
    void fedByTheWindow();
    void recording();
    void existingFileIsAskedAbout();
    void writeFailureShownInStatusBar();
    void trafficLogWindow();
    void trafficFile();
    void trendWindow();
    void trendExports();
    void trendStations();
    void trendInEnglish();
    void typedNamesSaved_data();
    void typedNamesSaved();
    void folderRemembered();
    void fileDialog_data();
    void fileDialog();
    void namesDecodedByTheDialog_data();
    void namesDecodedByTheDialog();
};

void tst_Records::initTestCase()
{
    qputenv("TZ", "CST-8");
    tzset();
}

void tst_Records::menu()
{
    Shell shell;
    QStringList menus;
    for (QAction *action : shell.window->menuBar()->actions())
        menus << action->text();
    QCOMPARE(menus, (QStringList{ "文件(&F)", "通讯(&C)", "记录(&R)", "工具(&T)", "帮助(&H)" }));
    QStringList texts;
    for (QAction *action : element<QMenu>(shell.window.get(), "recordsMenu")->actions())
        if (!action->isSeparator())
            texts << action->text();
    QCOMPARE(texts, (QStringList{ "通讯记录…", "开始记录…", "停止记录", "趋势图…" }));
    QVERIFY(shell.entry("startRecordingAction")->isEnabled());
    QVERIFY(!shell.entry("stopRecordingAction")->isEnabled());
    QCOMPARE(shell.recordingShown(), QString());
    QCOMPARE(element<QLabel>(shell.window.get(), "recordingLabel")->parentWidget(), shell.window->statusBar());
}

void tst_Records::fedByTheWindow()
{
    // A single query on the fake port, answered: two frames in the log, a row in the file, a
    // reading in the trend.
    Shell shell;
    QTemporaryDir dir;
    shell.answers.recordingFile = dir.filePath("readings.csv");
    shell.entry("startRecordingAction")->trigger();
    const ConsoleUi ui(shell.window->console());
    ui.comDoOnce->click();
    QVERIFY(shell.comm.answer(answer));
    QCOMPARE(ui.txtValue[0]->text(), "500");
    shell.records().trafficLog().flush();
    QCOMPARE(shell.records().trafficLog().rowCount(), 2);
    const QModelIndex sent = shell.records().trafficLog().index(0, TrafficLogModel::BytesColumn);
    QCOMPARE(sent.data().toString(), "01 03 00 00 00 03 05 CB");
    QCOMPARE(shell.records().trafficLog().index(1, TrafficLogModel::OutcomeColumn).data().toString(), "正常");
    QCOMPARE(shell.records().trend().size(), std::size_t(1));
    QCOMPARE(shell.recordingShown(), "记录中：1 行");
    const QByteArray file = readAll(shell.answers.recordingFile);
    QVERIFY2(file.endsWith(",1,500,23.45,60,answered\r\n"), file.constData());
}

void tst_Records::recording()
{
    QTemporaryDir dir;
    Shell shell;
    Answers &answers = shell.answers;
    answers.recordingFile = dir.filePath("readings.csv");
    RecordsFeed &records = shell.records();

    shell.entry("startRecordingAction")->trigger();
    QCOMPARE(answers.asked, QStringList{ "recordingFile" }); // a new file: nothing more to ask
    QVERIFY(records.recorder().isRecording());
    QCOMPARE(shell.recordingShown(), "记录中：0 行");
    QVERIFY(!shell.entry("startRecordingAction")->isEnabled());
    QVERIFY(shell.entry("stopRecordingAction")->isEnabled());

    const qint64 at = 1709618829042; // 14:07:09.042 in China
    records.started(measurement(lux::Outcome::Open, at));
    records.record(measurement(lux::Outcome::Answered, at));
    records.started(measurement(lux::Outcome::Open, at + 1000));
    records.record(measurement(lux::Outcome::Unanswered, at + 1000));
    QCOMPARE(shell.recordingShown(), "记录中：2 行");

    shell.entry("stopRecordingAction")->trigger();
    QVERIFY(!records.recorder().isRecording());
    QCOMPARE(shell.recordingShown(), "记录已结束：2 行");
    QVERIFY(shell.entry("startRecordingAction")->isEnabled());
    QCOMPARE(readAll(answers.recordingFile), QByteArray("time,station,lux,temperature,humidity,outcome\r\n"
                                                        "2024-03-05T14:07:09.042+08:00,1,500,23.45,60,answered\r\n"
                                                        "2024-03-05T14:07:10.042+08:00,1,,,,unanswered\r\n"));
    // The trend and the log took the same exchanges, recording or not (the trend keeps the
    // readings that brought values).
    QCOMPARE(records.trend().size(), std::size_t(1));
    records.trafficLog().flush();
    QCOMPARE(records.trafficLog().rowCount(), 4);

    // Cancelled file choice: nothing starts.
    answers.recordingFile.clear();
    shell.entry("startRecordingAction")->trigger();
    QVERIFY(!records.recorder().isRecording());
}

void tst_Records::existingFileIsAskedAbout()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("readings.csv");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("time,station,lux,temperature,humidity,outcome\r\nkept\r\n");
    }
    Shell shell;
    Answers &answers = shell.answers;
    answers.recordingFile = path;
    RecordsFeed &records = shell.records();

    // Cancelled: the file is left as it was.
    shell.entry("startRecordingAction")->trigger();
    QCOMPARE(answers.asked, (QStringList{ "recordingFile", "appendOrReplace readings.csv" }));
    QVERIFY(!records.recorder().isRecording());
    QCOMPARE(readAll(path), QByteArray("time,station,lux,temperature,humidity,outcome\r\nkept\r\n"));

    answers.appendOrReplace = CsvRecorder::Mode::Append;
    shell.entry("startRecordingAction")->trigger();
    QVERIFY(records.recorder().isRecording());
    records.record(measurement(lux::Outcome::Garbled, 1709618829042));
    shell.entry("stopRecordingAction")->trigger();
    QCOMPARE(readAll(path), QByteArray("time,station,lux,temperature,humidity,outcome\r\nkept\r\n"
                                       "2024-03-05T14:07:09.042+08:00,1,,,,garbled\r\n"));

    answers.appendOrReplace = CsvRecorder::Mode::Replace;
    shell.entry("startRecordingAction")->trigger();
    shell.entry("stopRecordingAction")->trigger();
    QCOMPARE(readAll(path), QByteArray("time,station,lux,temperature,humidity,outcome\r\n"));
}

void tst_Records::writeFailureShownInStatusBar()
{
    QTemporaryDir dir;
    Shell shell;
    Answers &answers = shell.answers;
    RecordsFeed &records = shell.records();

    // A file that cannot be created.
    answers.recordingFile = dir.filePath("gone/readings.csv");
    shell.entry("startRecordingAction")->trigger();
    QVERIFY(!records.recorder().isRecording());
    QVERIFY(shell.recordingShown().startsWith("无法记录："));

    // A disk that fills up after the first row.
    answers.recordingFile = dir.filePath("readings.csv");
    shell.entry("startRecordingAction")->trigger();
    QVERIFY(records.recorder().isRecording());
    records.record(measurement(lux::Outcome::Answered, 1709618829042));
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // As the program runs: past the limit a write fails rather than end the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_DFL);
    setUpProgramSignals();
    rlimit full = saved;
    full.rlim_cur = rlim_t(QFileInfo(answers.recordingFile).size());
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
    records.record(measurement(lux::Outcome::Answered, 1709618830042));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!records.recorder().isRecording());
    QVERIFY2(shell.recordingShown().startsWith("记录已停止：")
                 && shell.recordingShown().endsWith("（1 行已保存）"),
             qPrintable(shell.recordingShown()));
    QVERIFY(shell.entry("startRecordingAction")->isEnabled());
    QVERIFY(!shell.entry("stopRecordingAction")->isEnabled());
}

void tst_Records::trafficLogWindow()
{
    QTemporaryDir dir;
    Shell shell;
    Answers &answers = shell.answers;
    RecordsFeed &records = shell.records();
    shell.window->show();
    shell.entry("trafficLogAction")->trigger();
    auto *log = shell.window->findChild<TrafficLogWindow *>();
    QVERIFY(log && log->isVisible());
    auto *table = element<QTableView>(log, "trafficTable");
    QCOMPARE(log->windowTitle(), "通讯记录");
    QVERIFY(!log->isModal());

    const qint64 at = 1709618829042;
    records.started(measurement(lux::Outcome::Open, at));
    records.record(measurement(lux::Outcome::Answered, at));
    records.started(measurement(lux::Outcome::Open, at + 1000));
    records.record(measurement(lux::Outcome::Unanswered, at + 1000));
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 4, 5000);

    // Ctrl+C copies the selected rows.
    table->selectRow(1);
    table->selectionModel()->select(table->model()->index(3, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    log->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(log));
    table->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), "14:07:09.042\t接收\t01 03 06 01 F4 09 29 17 70 4D 31\t测量\t正常\t12\n"
                                                "14:07:10.042\t接收\t\t测量\t无应答\t12\n");

    // 暂停 holds the table; releasing it brings what came meanwhile.
    element<QPushButton>(log, "pauseButton")->click();
    records.started(measurement(lux::Outcome::Open, at + 2000));
    QVERIFY(records.trafficLog().isPaused());
    records.trafficLog().flush();
    QCOMPARE(table->model()->rowCount(), 4);
    element<QPushButton>(log, "pauseButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 5, 5000);

    // 导出…
    answers.exportFile = dir.filePath("log.csv");
    element<QPushButton>(log, "exportButton")->click();
    QVERIFY(readAll(answers.exportFile).startsWith("time,direction,bytes,request,outcome,response_ms\r\n"
                                                   "2024-03-05T14:07:09.030+08:00,sent,01 03 00 00 00 03 05 CB,measurement,,\r\n"));
    QCOMPARE(readAll(answers.exportFile).count("\r\n"), 6);
    answers.exportFile = dir.filePath("gone/log.csv");
    element<QPushButton>(log, "exportButton")->click();
    QCOMPARE(answers.warnings.size(), 1);
    QVERIFY(answers.warnings.first().startsWith("通讯记录: 导出失败："));

    element<QPushButton>(log, "clearButton")->click();
    QCOMPARE(table->model()->rowCount(), 0);
}

void tst_Records::trafficFile()
{
    QTemporaryDir dir;
    Shell shell;
    Answers &answers = shell.answers;
    RecordsFeed &records = shell.records();
    shell.entry("trafficLogAction")->trigger();
    auto *log = shell.window->findChild<TrafficLogWindow *>();
    auto *button = element<QPushButton>(log, "trafficFileButton");
    auto *label = element<QLabel>(log, "trafficFileLabel");
    QCOMPARE(button->text(), "同时写入文件…");

    // Cancelled: nothing starts, nothing is kept. The first question proposes traffic.csv in
    // the records' folder, 50 MB, five files.
    button->click();
    QCOMPARE(answers.asked, QStringList{ "trafficFile" });
    QCOMPARE(answers.proposed.first().path, QDir(shell.documents.path()).filePath("traffic.csv"));
    QCOMPARE(answers.proposed.first().limitMiB, 50);
    QCOMPARE(answers.proposed.first().keep, 5);
    QVERIFY(!button->isChecked());
    QVERIFY(!records.trafficFile().isWriting());
    QVERIFY(readTrafficFileSettings(shell.settings.path()).path.isEmpty());

    const QString path = dir.filePath("bus.csv");
    answers.trafficFile = TrafficFileSettings{ path, 2, 3 };
    button->click();
    QVERIFY(button->isChecked());
    QVERIFY(records.trafficFile().isWriting());
    QCOMPARE(records.trafficFile().limitBytes(), 2 * 1024 * 1024);
    QCOMPARE(records.trafficFile().keep(), 3);
    QCOMPARE(label->text(), "写入 bus.csv：0 帧");

    // It writes with the window closed, as the frames come.
    log->close();
    const qint64 at = 1709618829042;
    records.started(measurement(lux::Outcome::Open, at));
    records.record(measurement(lux::Outcome::Answered, at));
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), "写入 bus.csv：2 帧", 5000);
    QCOMPARE(readAll(path), QByteArray("time,direction,bytes,request,outcome,response_ms\r\n"
                                       "2024-03-05T14:07:09.030+08:00,sent,01 03 00 00 00 03 05 CB,measurement,,\r\n"
                                       "2024-03-05T14:07:09.042+08:00,received,01 03 06 01 F4 09 29 17 70 4D 31,measurement,answered,12\r\n"));

    // Deleted while written: the main window's status bar says so, and the frames go on at the
    // file's name, the earlier ones written back.
    auto *note = element<QLabel>(shell.window.get(), "recordsNote");
    QVERIFY(note->isHidden());
    QVERIFY(QFile::remove(path));
    records.started(measurement(lux::Outcome::Open, at + 50));
    records.record(measurement(lux::Outcome::Answered, at + 50));
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), "写入 bus.csv：4 帧", 5000);
    QCOMPARE(note->text(), path + " 在写入中被删除，已写入的帧已重新写回原处；继续写入 " + path);
    QVERIFY(!note->isHidden());
    QCOMPARE(readAll(path).count("\r\n"), 5);

    // A click stops it; the next start proposes the choice kept in luxtool.ini, also after a
    // restart of the program.
    shell.entry("trafficLogAction")->trigger();
    button->click();
    QVERIFY(!records.trafficFile().isWriting());
    QVERIFY(!button->isChecked());
    QCOMPARE(label->text(), QString());
    shell.start();
    answers.trafficFile.reset();
    shell.entry("trafficLogAction")->trigger();
    element<QPushButton>(shell.window->findChild<TrafficLogWindow *>(), "trafficFileButton")->click();
    QCOMPARE(answers.proposed.last().path, path);
    QCOMPARE(answers.proposed.last().limitMiB, 2);
    QCOMPARE(answers.proposed.last().keep, 3);

    // A file that cannot be opened is said.
    answers.trafficFile = TrafficFileSettings{ dir.filePath("gone/bus.csv"), 50, 5 };
    element<QPushButton>(shell.window->findChild<TrafficLogWindow *>(), "trafficFileButton")->click();
    QVERIFY(!shell.records().trafficFile().isWriting());
    QCOMPARE(answers.warnings.size(), 1);
    QVERIFY2(answers.warnings.first().startsWith("通讯记录: 无法写入 "), qPrintable(answers.warnings.first()));
}

namespace {

// The points of a line as drawn: x (ms) and value, NaN where it breaks.
QList<QPointF> drawn(const QCPGraph *graph)
{
    QList<QPointF> points;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        points.append(QPointF(it->key, it->value));
    return points;
}

// The mouse moved over the widget with no button held.
void hover(QWidget *widget, QPoint at)
{
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, {}, {});
    QApplication::sendEvent(widget, &event);
}

void wheel(QWidget *widget, QPoint at, int steps)
{
    QWheelEvent event(at, widget->mapToGlobal(at), {}, QPoint(0, 120 * steps), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

void tst_Records::trendWindow()
{
    Shell shell;
    RecordsFeed &records = shell.records();
    shell.window->show();

    // A minute of readings on COM1 from 14:07:09 (UTC+8), one a second, with ten seconds
    // unanswered in the middle.
    const qint64 start = 1709618829000;
    for (int i = 0; i < 60; ++i)
        records.record(measurement(i >= 20 && i < 30 ? lux::Outcome::Unanswered : lux::Outcome::Answered,
                                   start + i * 1000));
    shell.entry("trendAction")->trigger();
    auto *trend = shell.window->findChild<TrendWindow *>();
    QVERIFY(trend && trend->isVisible());
    QCOMPARE(trend->windowTitle(), "趋势图");
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    trend->redraw();
    QCustomPlot *plot = trend->plot();

    // The last ten minutes, up to the newest reading; lux at the left, the climate at the right.
    const qint64 latest = start + 59'000;
    QCOMPARE(plot->xAxis->range().upper, double(latest));
    QCOMPARE(plot->xAxis->range().lower, double(latest - 600'000));
    QCOMPARE(plot->axisRect()->axes(QCPAxis::atLeft).size(), 1);
    QCOMPARE(plot->axisRect()->axes(QCPAxis::atRight).size(), 2);
    QCOMPARE(plot->xAxis->tickVectorLabels().first(), "14:00"); // 13:58:08 to 14:08:08, every two minutes
    QVERIFY(plot->yAxis->range().lower >= 0);

    // Each line broken once, at the gap: up to reading 19, from reading 30 on.
    const TrendKey com1{ "COM1", 1 };
    const double values[] = { 500, double(23.45f), 60 }; // kept as float: 20 bytes a reading
    for (int channel = 0; channel < 3; ++channel) {
        const QList<QPointF> points = drawn(trend->graph(channel, com1));
        const auto isBreak = [](const QPointF &p) { return std::isnan(p.y()); };
        QCOMPARE(std::count_if(points.begin(), points.end(), isBreak), 1);
        const auto gap = std::find_if(points.begin(), points.end(), isBreak);
        QVERIFY((gap - 1)->x() >= start + 17'000 && (gap - 1)->x() <= start + 19'000);
        QCOMPARE((gap + 1)->x(), double(start + 30'000));
        QVERIFY(points.back().x() >= latest - 2000 && points.back().x() <= latest);
        QCOMPARE(points.front().y(), values[channel]);
    }
    QCOMPARE(trend->graph(0, com1)->name(), "COM1 · 站 1 光照度 (lx)");

    // The readout: the values under the mouse, nothing in the gap.
    const auto pixel = [plot](qint64 at) { return QPoint(int(std::lround(plot->xAxis->coordToPixel(double(at)))), 200); };
    hover(plot, pixel(start + 5000));
    auto *readout = element<QLabel>(trend, "readout");
    QCOMPARE(readout->text(), "14:07:14  COM1 · 站 1: 500 lx  23.5 ℃  60.0 %RH");
    hover(plot, pixel(start + 25'000));
    QCOMPARE(readout->text(), "14:07:34  无数据");

    // New readings move a following window along at the next redraw.
    records.record(measurement(lux::Outcome::Answered, latest + 1000));
    QTRY_COMPARE_WITH_TIMEOUT(plot->xAxis->range().upper, double(latest + 1000), 5000);

    // The wheel zooms in, keeping the newest reading at the right edge while following.
    wheel(plot, plot->axisRect()->rect().center(), 1);
    QCOMPARE(trend->range().span(), 480'000);
    QVERIFY(trend->range().following());
    QCOMPARE(plot->xAxis->range().upper, double(latest + 1000));
    // Dragging to the right goes back in time and stops following.
    const QPoint middle = plot->axisRect()->rect().center();
    QTest::mousePress(plot, Qt::LeftButton, {}, middle);
    QTest::mouseMove(plot, middle + QPoint(100, 0));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, middle + QPoint(100, 0));
    QVERIFY(!trend->range().following());
    const double panned = plot->xAxis->range().upper;
    QVERIFY(panned < latest + 1000);
    QCOMPARE(plot->xAxis->range().size(), 480'000.0);
    records.record(measurement(lux::Outcome::Answered, latest + 2000));
    trend->redraw();
    QCOMPARE(plot->xAxis->range().upper, panned);
    // Zooming in about the time under the mouse keeps it in its place.
    const double anchor = plot->xAxis->pixelToCoord(middle.x());
    wheel(plot, middle, 2);
    QCOMPARE(trend->range().span(), 307'200);
    QVERIFY(std::abs(plot->xAxis->pixelToCoord(middle.x()) - anchor) < 1000);

    // A double click: the last ten minutes again, following.
    QTest::mouseDClick(plot, Qt::LeftButton, {}, middle);
    QVERIFY(trend->range().following());
    QCOMPARE(trend->range().span(), 600'000);
    QCOMPARE(plot->xAxis->range().upper, double(latest + 2000));

    // The span choice: the last minute, following; then everything kept.
    auto *span = element<QComboBox>(trend, "spanBox");
    QCOMPARE(span->currentText(), "最近 10 分钟");
    QTest::keyClick(span, Qt::Key_Up);
    QCOMPARE(span->currentText(), "最近 1 分钟");
    QCOMPARE(plot->xAxis->range().lower, double(latest + 2000 - 60'000));
    QVERIFY(trend->range().following());
    QTest::keyClick(span, Qt::Key_End);
    QCOMPARE(span->currentText(), "全部");
    QCOMPARE(plot->xAxis->range().lower, double(start));
    records.record(measurement(lux::Outcome::Answered, latest + 3000));
    QTRY_COMPARE_WITH_TIMEOUT(plot->xAxis->range().upper, double(latest + 3000), 5000);
    QCOMPARE(plot->xAxis->range().lower, double(start));

    // Readings after a pause of half a minute: the line breaks there rather than bridging it; a
    // lone reading between gaps is a dot.
    records.record(measurement(lux::Outcome::Answered, latest + 33'000));
    trend->redraw();
    const QList<QPointF> points = drawn(trend->graph(0, com1));
    QCOMPARE(std::count_if(points.begin(), points.end(), [](const QPointF &p) { return std::isnan(p.y()); }), 1);
    QVERIFY(points.back().x() <= latest + 3000);
    bool dot = false;
    for (int i = 0; i < plot->graphCount(); ++i)
        dot = dot || (plot->graph(i)->lineStyle() == QCPGraph::lsNone && drawn(plot->graph(i)) == QList<QPointF>{ QPointF(double(latest + 33'000), 500) });
    QVERIFY(dot);
}

// 导出图片… and 导出数据…: what is shown, as PNG, PDF and the recorder's CSV.
void tst_Records::trendExports()
{
    Shell shell;
    RecordsFeed &records = shell.records();
    shell.window->show();
    const qint64 start = 1709618829000;
    for (int i = 0; i < 5; ++i)
        records.record(measurement(lux::Outcome::Answered, start + i * 1000));
    shell.entry("trendAction")->trigger();
    auto *trend = shell.window->findChild<TrendWindow *>();
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    QTemporaryDir dir;

    shell.answers.trendImageFile = dir.filePath("trend.png");
    element<QPushButton>(trend, "exportImageButton")->click();
    const QByteArray png = readAll(dir.filePath("trend.png"));
    QVERIFY2(png.size() > 1000, png.left(100).constData());
    QCOMPARE(png.left(8), QByteArray::fromHex("89504E470D0A1A0A"));
    QImage image;
    QVERIFY(image.loadFromData(png, "PNG"));
    QCOMPARE(image.size(), trend->plot()->size());

    shell.answers.trendImageFile = dir.filePath("trend.pdf");
    element<QPushButton>(trend, "exportImageButton")->click();
    QCOMPARE(readAll(dir.filePath("trend.pdf")).left(5), "%PDF-");

    // The last three seconds shown: the readings from 14:07:10 on.
    QTest::keyClick(element<QComboBox>(trend, "spanBox"), Qt::Key_Up);
    trend->zoom(0.05); // three seconds back from the newest reading
    shell.answers.trendDataFile = dir.filePath("trend");
    element<QPushButton>(trend, "exportDataButton")->click();
    QCOMPARE(readAll(dir.filePath("trend.csv")), "time,station,lux,temperature,humidity,outcome\r\n"
                                                 "2024-03-05T14:07:10.000+08:00,1,500,23.45,60,answered\r\n"
                                                 "2024-03-05T14:07:11.000+08:00,1,500,23.45,60,answered\r\n"
                                                 "2024-03-05T14:07:12.000+08:00,1,500,23.45,60,answered\r\n"
                                                 "2024-03-05T14:07:13.000+08:00,1,500,23.45,60,answered\r\n");
    QCOMPARE(shell.answers.asked, (QStringList{ "trendImageFile", "trendImageFile", "trendDataFile" }));
    QVERIFY(shell.answers.warnings.isEmpty());

    // A file that cannot be written is said.
    shell.answers.trendDataFile = dir.filePath("gone/trend.csv");
    element<QPushButton>(trend, "exportDataButton")->click();
    shell.answers.trendImageFile = dir.filePath("gone/trend.png");
    element<QPushButton>(trend, "exportImageButton")->click();
    QCOMPARE(shell.answers.warnings.size(), 2);
    QVERIFY2(shell.answers.warnings[0].startsWith("导出数据: 无法写入 "), qPrintable(shell.answers.warnings[0]));
    QVERIFY2(shell.answers.warnings[1].startsWith("导出图片: 无法写入 "), qPrintable(shell.answers.warnings[1]));
}

void tst_Records::trendStations()
{
    Shell shell;
    RecordsFeed &records = shell.records();
    shell.window->show();
    // The window's COM1 read at 500 lx, then COM5 (another sensor, also station 1) at 700 lx, then
    // station 2 on COM5 as well, a second apart.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 30'000;
    for (int i = 0; i < 20; ++i) {
        if (i == 10) {
            shell.comm.setPortOpen(false);
            shell.comm.setCommPort(5);
            shell.comm.setPortOpen(true);
        }
        lux::Exchange e = measurement(lux::Outcome::Answered, start + i * 1000);
        if (i >= 10)
            e.registers[0] = 700;
        records.record(e);
    }
    shell.entry("trendAction")->trigger();
    auto *trend = shell.window->findChild<TrendWindow *>();
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    trend->redraw();

    // Both, each its own line under its own name.
    const TrendKey com1{ "COM1", 1 };
    const TrendKey com5{ "COM5", 1 };
    auto *picker = element<QToolButton>(trend, "stationButton");
    QVERIFY(picker->isVisible());
    QCOMPARE(trend->shownKeys(), (std::vector<TrendKey>{ com1, com5 }));
    const auto drawnValues = [trend](const TrendKey &key) {
        QSet<qreal> values;
        if (const QCPGraph *graph = trend->graph(0, key))
            for (const QPointF &point : drawn(graph))
                values.insert(point.y());
        return values;
    };
    QCOMPARE(drawnValues(com1), QSet<qreal>{ 500 });
    QCOMPARE(drawnValues(com5), QSet<qreal>{ 700 });
    QCOMPARE(trend->graph(0, com5)->name(), "COM5 · 站 1 光照度 (lx)");
    QCOMPARE(drawn(trend->graph(0, com5)).size(), 10); // every reading of COM5, unbroken
    QStringList legend;
    for (int i = 0; i < trend->plot()->legend->itemCount(); ++i)
        legend << static_cast<QCPPlottableLegendItem *>(trend->plot()->legend->item(i))->plottable()->name();
    QCOMPARE(legend, (QStringList{ "COM1 · 站 1 光照度 (lx)", "COM1 · 站 1 温度 (℃)", "COM1 · 站 1 湿度 (%RH)",
                                   "COM5 · 站 1 光照度 (lx)", "COM5 · 站 1 温度 (℃)", "COM5 · 站 1 湿度 (%RH)" }));

    // COM5 unticked in the picker: COM1 alone.
    QStringList picks;
    for (const QAction *action : picker->menu()->actions())
        picks << action->text();
    QCOMPARE(picks, (QStringList{ "COM1 · 站 1", "COM5 · 站 1" }));
    QAction *five = picker->menu()->actions().at(1);
    QVERIFY(five->isChecked());
    five->trigger();
    QCOMPARE(trend->shownKeys(), std::vector<TrendKey>{ com1 });
    QVERIFY(!trend->graph(0, com5));
    QCOMPARE(drawnValues(com1), QSet<qreal>{ 500 });

    // A station appearing after the operator picked is listed, not drawn.
    lux::Exchange third = measurement(lux::Outcome::Answered, start + 21'000);
    third.station = 3;
    records.record(third);
    trend->seriesChanged();
    QCOMPARE(picker->menu()->actions().size(), 3);
    QCOMPARE(picker->menu()->actions().at(2)->text(), "COM5 · 站 3");
    QCOMPARE(trend->shownKeys(), std::vector<TrendKey>{ com1 });
    trend->showKeys({ com5, { "COM5", 3 } });
    trend->redraw();
    QCOMPARE(drawnValues(com5), QSet<qreal>{ 700 });
    QVERIFY(!trend->graph(0, com1));
}

// The window in English: its controls, the legend's and the readout's names, the exports' warnings.
void tst_Records::trendInEnglish()
{
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/i18n/luxtool_en.qm")));
    QCoreApplication::installTranslator(&english);
    const auto restore = qScopeGuard([&english] { QCoreApplication::removeTranslator(&english); });
    TrendSeries series;
    const qint64 start = 1709618829000;
    for (int i = 0; i < 5; ++i)
        series.append({ "COM5", 1 }, start + i * 1000 - 12, start + i * 1000, std::array<float, 3>{ 500, 23.45f, 60 });
    QStringList warnings;
    RecordsDialogs dialogs;
    dialogs.trendDataFile = [](QWidget *, const QString &folder) { return folder + "/gone/trend.csv"; };
    dialogs.warn = [&warnings](QWidget *, const QString &title, const QString &text) { warnings << title + ": " + text; };
    QTemporaryDir settings;
    TrendWindow trend(series, dialogs, CsvFileChoice(settings.path(), settings.path()));
    trend.show();
    QVERIFY(QTest::qWaitForWindowExposed(&trend));
    trend.redraw();

    QCOMPARE(trend.windowTitle(), "Trend");
    QCOMPARE(element<QPushButton>(&trend, "exportImageButton")->text(), "Export picture…");
    QCOMPARE(element<QPushButton>(&trend, "exportDataButton")->text(), "Export data…");
    auto *span = element<QComboBox>(&trend, "spanBox");
    QCOMPARE(span->itemText(0), "Last minute");
    QCOMPARE(span->itemText(3), "All");
    QCOMPARE(trend.graph(0, { "COM5", 1 })->name(), "COM5 · station 1 Illuminance (lx)");
    QCustomPlot *plot = trend.plot();
    QCOMPARE(plot->yAxis->label(), "Illuminance (lx)");
    const auto at = [plot](qint64 ms) { return plot->xAxis->coordToPixel(double(ms)); };
    QCOMPARE(trend.readoutAt(at(start + 2000)), "14:07:11  COM5 · station 1: 500 lx  23.5 ℃  60.0 %RH");
    QCOMPARE(trend.readoutAt(at(start - 300'000)), "14:02:09  no reading");
    element<QPushButton>(&trend, "exportDataButton")->click();
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith("Export data: Cannot write "), qPrintable(warnings.first()));
}

void tst_Records::typedNamesSaved_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no suffix") << "traffic" << "traffic.csv";
    QTest::newRow(".csv") << "traffic.csv" << "traffic.csv";
    QTest::newRow(".CSV") << "traffic.CSV" << "traffic.CSV";
    QTest::newRow("another suffix") << "traffic.txt" << "traffic.txt";
    QTest::newRow("a dot, no suffix") << "traffic." << "traffic.csv";
    QTest::newRow("Chinese, a space") << "通讯 记录" << "通讯 记录.csv";
    QTest::newRow("a folder with a dot") << "v1.2/traffic" << "v1.2/traffic.csv";
}

// What the operator typed in the file dialog, and the file the export and the recording write.
void tst_Records::typedNamesSaved()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    Shell shell;
    for (const char *what : { "export", "recording" }) {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("v1.2"));
        if (qstrcmp(what, "export") == 0) {
            shell.answers.exportFile = dir.filePath(typed);
            shell.exportLog();
        } else {
            shell.answers.recordingFile = dir.filePath(typed);
            shell.entry("startRecordingAction")->trigger();
            QCOMPARE(shell.records().recorder().fileName(), dir.filePath(saved));
            shell.entry("stopRecordingAction")->trigger();
        }
        QVERIFY2(QFileInfo(dir.filePath(saved)).size() > 0, what);
        if (typed != saved)
            QVERIFY2(!QFile::exists(dir.filePath(typed)), what);
    }
    QVERIFY(shell.answers.warnings.isEmpty());
}

// The dialogs start in the documents, then where the last file went, also after a restart; a
// folder that is gone is not offered.
void tst_Records::folderRemembered()
{
    Shell shell;
    Answers &answers = shell.answers;
    shell.window->setResponseTimeout(1500);
    QTemporaryDir elsewhere;
    const QString folder = elsewhere.filePath("日志 3");
    QVERIFY(QDir().mkdir(folder));

    // Cancelled: nothing to remember.
    shell.entry("startRecordingAction")->trigger();
    answers.exportFile = folder + "/traffic";
    shell.exportLog();
    QCOMPARE(answers.folders, (QStringList{ shell.documents.path(), shell.documents.path() }));
    QVERIFY(QFile::exists(folder + "/traffic.csv"));
    shell.entry("startRecordingAction")->trigger();
    QCOMPARE(answers.folders.last(), folder);

    shell.start();
    shell.entry("startRecordingAction")->trigger();
    QCOMPARE(answers.folders.last(), folder);
    // Kept beside the tool's other settings, which stay as they were.
    QCOMPARE(readRecordsFolder(shell.settings.path()), folder);
    QCOMPARE(readResponseTimeout(shell.settings.path(), 0), 1500);

    QVERIFY(QDir(folder).removeRecursively());
    shell.exportLog();
    QCOMPARE(answers.folders.last(), shell.documents.path());
    // No documents folder either: home.
    QVERIFY(shell.documents.remove());
    shell.exportLog();
    QCOMPARE(answers.folders.last(), QDir::homePath());
    QCOMPARE(answers.asked.size(), 6);
}

void tst_Records::fileDialog_data()
{
    QTest::addColumn<bool>("recording");
    QTest::newRow("导出…") << false;
    QTest::newRow("开始记录…") << true;
}

// The file dialogs themselves: they start in the folder given and save a name typed without a
// suffix as a .csv file.
void tst_Records::fileDialog()
{
    QFETCH(bool, recording);
    QTemporaryDir folder;
    const RecordsDialogs dialogs = RecordsDialogs::modal();
    QString shownFolder;
    QString chosen;
    QVERIFY(answerModalDialog(
        [&] { chosen = recording ? dialogs.recordingFile(nullptr, folder.path()) : dialogs.exportFile(nullptr, folder.path()); },
        [&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            QVERIFY(files);
            shownFolder = files->directory().absolutePath();
            // Typed as the operator types it: selectFile() leaves a focused name field alone.
            auto *name = files->findChild<QLineEdit *>("fileNameEdit");
            QVERIFY(name);
            name->clear();
            QTest::keyClicks(name, "readings");
            dialog.accept(); // as the dialog's own button does
        }));
    QCOMPARE(shownFolder, folder.path());
    QCOMPARE(chosen, folder.filePath("readings.csv"));
}

void tst_Records::namesDecodedByTheDialog_data()
{
    QTest::addColumn<QByteArray>("folder"); // under the test's directory; empty: that directory
    QTest::addColumn<QByteArray>("file");   // there before the dialog lists it
    QTest::addColumn<bool>("refused");

    QTest::newRow("a folder whose name is not UTF-8") << QByteArray("caf\xE9") << QByteArray("readings.csv") << true;
    QTest::newRow("a file whose name is not UTF-8") << QByteArray() << QByteArray("night\xFF.csv") << true;
    QTest::newRow("a name that truly holds U+FFFD") << QByteArray() << QByteArray("night\xEF\xBF\xBD.csv") << false;
}

// The file dialog hands back what Qt decoded, U+FFFD where a byte was not UTF-8: neither recording
// writes under that other name; each says why. A name that truly holds U+FFFD is written.
void tst_Records::namesDecodedByTheDialog()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, file);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    const QByteArray where = folder.isEmpty() ? root : root + '/' + folder;
    QVERIFY(folder.isEmpty() || ::mkdir(where.constData(), 0755) == 0);
    const QByteArray content = "time,station,lux,temperature,humidity,outcome\r\n";
    const int fd = ::open((where + '/' + file).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
    const QList<QByteArray> rootBefore = entriesAt(root);
    const QList<QByteArray> whereBefore = entriesAt(where);
    const auto removeAll = qScopeGuard([&] {
        for (const QByteArray &name : entriesAt(where))
            ::unlink((where + '/' + name).constData());
        if (!folder.isEmpty())
            ::rmdir(where.constData());
    });
    // What QFileDialog's model reads from the system: the bytes decoded, lossily.
    const QString chosen = QFile::decodeName(where + '/' + file);

    Shell shell;
    Answers &answers = shell.answers;
    answers.recordingFile = chosen;
    answers.appendOrReplace = CsvRecorder::Mode::Append;
    shell.entry("startRecordingAction")->trigger();
    shell.entry("trafficLogAction")->trigger();
    answers.trafficFile = TrafficFileSettings{ chosen, 50, 5 };
    element<QPushButton>(shell.window->findChild<TrafficLogWindow *>(), "trafficFileButton")->click();

    const QString reason = QString::fromUtf8("文件夹或文件的名称不是 UTF-8");
    if (refused) {
        QVERIFY(!shell.records().recorder().isRecording());
        QVERIFY(!shell.records().trafficFile().isWriting());
        QVERIFY2(shell.recordingShown().startsWith("无法记录 " + chosen + "：" + reason), qPrintable(shell.recordingShown()));
        QCOMPARE(answers.warnings.size(), 1);
        QVERIFY2(answers.warnings.first().startsWith("通讯记录: 无法写入 " + chosen + "：" + reason), qPrintable(answers.warnings.first()));
        QVERIFY(readTrafficFileSettings(shell.settings.path()).path.isEmpty());
    } else {
        QVERIFY2(shell.records().recorder().isRecording(), qPrintable(shell.recordingShown()));
        QVERIFY(shell.records().trafficFile().isWriting());
        QCOMPARE(answers.warnings, QStringList());
        shell.records().trafficFile().stop();
        shell.entry("stopRecordingAction")->trigger();
    }
    // Nothing was created under another name.
    QCOMPARE(entriesAt(root), rootBefore);
    QCOMPARE(entriesAt(where), whereBefore);
}

QTEST_MAIN(tst_Records)
#include "tst_records.moc"
