// The tables an operator reads, the sensor scan's results and the traffic log, show every header
// and every cell whole at their default size, in Chinese and in English.
#include "records/trafficlog.h"
#include "shell/csvfilechoice.h"
#include "shell/language.h"
#include "shell/recordsdialogs.h"
#include "shell/scandialog.h"
#include "shell/scanresultsmodel.h"
#include "shell/trafficlogwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// The texts of a table that do not fit their cells, as the header and the item delegate lay them
// out: a header's text within the header margins (in bold, as a selected column's header shows
// it), a cell's within a focus-frame margin and a pixel on each side, less the grid line.
QStringList cutTexts(const QTableView &table)
{
    const QHeaderView &header = *table.horizontalHeader();
    const QStyle &style = *table.style();
    const int headerPadding = 2 * style.pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    const int cellPadding = 2 * (style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1)
                            + (table.showGrid() ? 1 : 0);
    QFont bold = header.font();
    bold.setBold(true);
    const QFontMetrics headerMetrics(bold);
    const QFontMetrics cellMetrics = table.fontMetrics();
    const QAbstractItemModel &model = *table.model();
    QStringList cut;
    for (int column = 0; column < model.columnCount(); ++column) {
        const int width = header.sectionSize(column);
        const QString title = model.headerData(column, Qt::Horizontal).toString();
        if (headerMetrics.horizontalAdvance(title) + headerPadding > width)
            cut << QStringLiteral("header %1 in %2 px").arg(title).arg(width);
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString text = model.index(row, column).data().toString();
            if (cellMetrics.horizontalAdvance(text) + cellPadding > width)
                cut << QStringLiteral("%1: %2 in %3 px").arg(title, text).arg(width);
        }
    }
    return cut;
}

lux::Exchange exchange(lux::RequestKind kind, lux::Outcome outcome, const char *requestHex, const char *replyHex,
                       qint64 responseMs, quint8 exceptionCode = 0)
{
    static qint64 at = 1709618829042;
    at += 1000;
    lux::Exchange e;
    e.kind = kind;
    e.station = 1;
    e.request = QByteArray::fromHex(requestHex);
    e.reply = QByteArray::fromHex(replyHex);
    e.sentAt = QDateTime::fromMSecsSinceEpoch(at - responseMs);
    e.endedAt = QDateTime::fromMSecsSinceEpoch(at);
    e.responseMs = responseMs;
    e.outcome = outcome;
    e.exceptionCode = exceptionCode;
    return e;
}

void take(TrafficLogModel &log, const lux::Exchange &e)
{
    if (!e.request.isEmpty())
        log.takeStarted(e);
    log.takeEnded(e);
}

} // namespace

class tst_Tables : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void scanResults_data();
    void scanResults();
    void trafficLog_data();
    void trafficLog();

private:
    void language_data();
    std::unique_ptr<QTemporaryDir> m_settings;
};

void tst_Tables::language_data()
{
    QTest::addColumn<QByteArray>("ini");
    // Texts that show the language is in force.
    QTest::addColumn<QString>("portHeader");
    QTest::addColumn<QString>("received");
    QTest::newRow("中文") << QByteArray() << QStringLiteral("串口") << QStringLiteral("接收");
    QTest::newRow("English") << QByteArray("[ui]\nlanguage=en\n") << QStringLiteral("Port") << QStringLiteral("Received");
}

// The language as the program installs it at its start, from luxtool.ini.
void tst_Tables::init()
{
    QFETCH(QByteArray, ini);
    m_settings = std::make_unique<QTemporaryDir>();
    if (!ini.isEmpty()) {
        QFile file(QDir(m_settings->path()).filePath("luxtool.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }
    installSavedLanguage(m_settings->path());
}

void tst_Tables::cleanup()
{
    for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

void tst_Tables::scanResults_data()
{
    language_data();
}

void tst_Tables::scanResults()
{
    QFETCH(QString, portHeader);
    ScanDialog dialog([] { return QList<ReachablePort>(); }, [] { return std::unique_ptr<CommControl>(); });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // What a scan reports while the dialog shows, as its scanner announces it.
    SensorScanner &scanner = dialog.scanner();
    emit scanner.found({ { 2, QStringLiteral("/dev/ttyUSB0") }, 19200, 7,
                         std::array<QString, 3>{ QStringLiteral("65535"), QStringLiteral("-40.00"), QStringLiteral("100.0") } });
    emit scanner.found({ { 16, QStringLiteral("/dev/ttyACM3") }, 4800, 35, std::nullopt });
    emit scanner.skipped({ 4, QStringLiteral("/dev/ttyUSB1") }, 0,
                         QStringLiteral("COM4 打不开：/dev/ttyUSB1 正被其他程序占用：minicom (4242)"));
    emit scanner.skipped({ 3, QStringLiteral("/dev/ttyS2") }, 14400, QStringLiteral("14400 baud refused"));

    auto *view = dialog.findChild<QTableView *>(QStringLiteral("resultsView"));
    QVERIFY(view);
    QCOMPARE(view->model()->rowCount(), 4);
    QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), portHeader);
    QTRY_VERIFY2(cutTexts(*view).isEmpty(), qPrintable(cutTexts(*view).join(QLatin1Char('\n'))));
    // Everything but the notes, which stretch to the end, is in view without scrolling sideways.
    const QHeaderView &header = *view->horizontalHeader();
    const int lastFixed = header.sectionViewportPosition(ScanResultsModel::Note);
    QVERIFY2(lastFixed <= view->viewport()->width(), qPrintable(QString::number(lastFixed)));
}

void tst_Tables::trafficLog_data()
{
    language_data();
}

void tst_Tables::trafficLog()
{
    QFETCH(QString, received);
    using lux::Outcome;
    using lux::RequestKind;
    TrafficLogModel log;
    // Every request kind, every way an exchange ends and the longest exception name, before the
    // window opens.
    take(log, exchange(RequestKind::Measurement, Outcome::Answered, "01030000000305CB", "01030601F4092917704D31", 12));
    take(log, exchange(RequestKind::ParameterWrite, Outcome::Answered, "0106000A00016808", "0106000A00016808", 9));
    take(log, exchange(RequestKind::AddressChange, Outcome::Refused, "010600640007C817", "01860443A3", 8, 4));
    take(log, exchange(RequestKind::ParameterRead, Outcome::Refused, "01030010000185CF", "01830BC0F7", 8, 0x0B));
    take(log, exchange(RequestKind::AddressRead, Outcome::Garbled, "FA250200000199FE", "FA2501076166", 15));
    take(log, exchange(RequestKind::Measurement, Outcome::Mismatched, "01030000000305CB", "020306000000000000E01D", 14));
    take(log, exchange(RequestKind::Measurement, Outcome::Unanswered, "01030000000305CB", "", 1000));
    take(log, exchange(RequestKind::ParameterWrite, Outcome::Broadcast, "0006000A0001690A", "", 0));
    take(log, exchange(RequestKind::Measurement, Outcome::Disconnected, "01030000000305CB", "", 3));
    take(log, exchange(RequestKind::Upload, Outcome::Answered, "", "01030601F4092917704D31", -1));
    take(log, exchange(RequestKind::Unsolicited, Outcome::Unsolicited, "", "55AA", -1));
    log.flush();

    RecordsDialogs dialogs;
    const CsvFileChoice files(m_settings->path(), m_settings->path());
    TrafficFile file;
    TrafficLogWindow window(log, file, dialogs, files);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *view = window.findChild<QTableView *>(QStringLiteral("trafficTable"));
    QVERIFY(view);
    QCOMPARE(view->model()->rowCount(), 20);
    QCOMPARE(view->model()->index(1, TrafficLogModel::DirectionColumn).data().toString(), received);
    QTRY_VERIFY2(cutTexts(*view).isEmpty(), qPrintable(cutTexts(*view).join(QLatin1Char('\n'))));
    // The common traffic needs no scrolling sideways.
    QVERIFY2(view->horizontalHeader()->length() <= view->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(view->horizontalHeader()->length()).arg(view->viewport()->width())));

    // Longer frames and slower answers, once the window shows: their columns make room.
    const QByteArray registers = QByteArray("0001").repeated(24);
    take(log, exchange(RequestKind::ParameterRead, Outcome::Answered, "01030000001845C0",
                       ("010330" + registers + "ABCD").constData(), 59999));
    take(log, exchange(RequestKind::Measurement, Outcome::Unanswered, "01030000000305CB", "", 123456));
    log.flush();
    QCOMPARE(view->model()->rowCount(), 24);
    QTRY_VERIFY2(cutTexts(*view).isEmpty(), qPrintable(cutTexts(*view).join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_Tables)
#include "tst_tables.moc"
