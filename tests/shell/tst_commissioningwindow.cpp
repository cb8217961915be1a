// 传感器调试 against factory-fresh simulated sensors on a pseudo-terminal behind COM1, through the
// main window's master: one sensor read, compared and brought to the profile; three sensors given
// 5, 6 and 7 one at a time with the record; two at once refused; the bus checked; the report.
#include "consolefixture.h"
#include "shell/commissioningwindow.h"
#include "shell/mainwindow.h"
#include "simulator.h"

#include "link/requests.h"
#include "master/modbusmaster.h"
#include "serial/bytetransport.h"
#include "serial/languages.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QScopeGuard>
#include <QTest>
#include <QTranslator>

class tst_CommissioningWindow : public QObject
{
    Q_OBJECT
private slots:
    void commissionsABus();
    void profileReasonsInTheOperatorsLanguage_data();
    void profileReasonsInTheOperatorsLanguage();
};

namespace {

constexpr int kLongWait = 30000;

const QByteArray kSiteProfile = R"({"format": "luxprofile", "version": 1,
 "parameters": {"scale": 1.5, "mode": 1, "interval": 60, "offset": 900}})";

QStringList column(const QStandardItemModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

// A line nothing answers on: loading a profile sends nothing.
class SilentLine final : public ByteTransport
{
public:
    bool isOpen() const override { return true; }
    void write(QByteArrayView frame) override { written += frame.toByteArray(); }
    void discardInput() override {}
    int lineRate() const override { return 9600; }
    void reopen() override {}
    void close() override {}
    QByteArray written;
};

} // namespace

Q_DECLARE_METATYPE(Language)

void tst_CommissioningWindow::profileReasonsInTheOperatorsLanguage_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("note");
    const QByteArray wideOffset = R"({"format": "luxprofile", "version": 1,
 "parameters": {"scale": 1.5, "mode": 1, "interval": 60, "offset": 3000}})";
    const QByteArray noInterval = R"({"format": "luxprofile", "version": 1, "parameters": {"scale": 1.5, "mode": 1, "offset": 900}})";
    QTest::newRow("Chinese, offset out of range") << Language::Chinese << wideOffset
                                                  << QStringLiteral("配置有误：offset（偏移量）：3000 超出范围 50-2000");
    QTest::newRow("English, offset out of range") << Language::English << wideOffset
                                                  << QStringLiteral("Profile not valid: offset (Offset): 3000 is outside the range 50-2000");
    QTest::newRow("Chinese, not JSON") << Language::Chinese << QByteArray("offset=900")
                                       << QStringLiteral("配置有误：不是 JSON：非法值（第 1 字节）");
    QTest::newRow("English, not JSON") << Language::English << QByteArray("offset=900")
                                       << QStringLiteral("Profile not valid: not JSON: illegal value at byte 1");
    QTest::newRow("Chinese, a parameter missing") << Language::Chinese << noInterval
                                                  << QStringLiteral("配置有误：缺少 interval（主动上传定时间隔）");
    QTest::newRow("English, a parameter missing") << Language::English << noInterval
                                                  << QStringLiteral("Profile not valid: interval (Upload interval) is missing");
}

// The reasons a profile is refused, as the window says them in each language.
void tst_CommissioningWindow::profileReasonsInTheOperatorsLanguage()
{
    QFETCH(Language, language);
    QFETCH(QByteArray, file);
    QFETCH(QString, note);

    std::vector<std::unique_ptr<QTranslator>> translators = loadQtTranslations(language);
    if (std::unique_ptr<QTranslator> own = loadTranslation(language))
        translators.push_back(std::move(own));
    for (const std::unique_ptr<QTranslator> &translator : translators)
        QCoreApplication::installTranslator(translator.get());
    const auto removeTranslators = qScopeGuard([&translators] {
        for (const std::unique_ptr<QTranslator> &translator : translators)
            QCoreApplication::removeTranslator(translator.get());
    });
    QVERIFY(language == Language::Chinese || !translators.empty());

    QTemporaryDir dir;
    const QString path = dir.filePath("site.luxprofile");
    QFile profileFile(path);
    QVERIFY(profileFile.open(QIODevice::WriteOnly) && profileFile.write(file) == file.size());
    profileFile.close();
    SilentLine line;
    lux::ModbusMaster master(line);
    CommissioningWindow window(master, { [&path](QWidget *, const QString &, const QString &, const QString &, bool) { return path; },
                                         [] { return QStringLiteral("COM1"); }, dir.path() });
    QVERIFY(!window.loadProfileFrom(path));
    QCOMPARE(window.note(), note);
    QVERIFY(!window.profile());
    QVERIFY(line.written.isEmpty());
}

void tst_CommissioningWindow::commissionsABus()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { "--steady", "--fresh", "--stations", "1-5" });
    QVERIFY(sim);
    writeCommSet(dir.path(), "1,9600\r\n");
    const QString profilePath = dir.filePath("site.luxprofile");
    QFile profileFile(profilePath);
    QVERIFY(profileFile.open(QIODevice::WriteOnly) && profileFile.write(kSiteProfile) == kSiteProfile.size());
    profileFile.close();

    CommControl serial(dir.path());
    RecordingSeam seam;
    ShellSeams seams;
    QString chosen; // what the next file dialog answers
    seams.commissioningFile = [&chosen](QWidget *, const QString &, const QString &, const QString &, bool) { return chosen; };
    seams.documentsFolder = dir.path();
    MainWindow shell(serial, dir.path(), &seam, std::move(seams));
    shell.console().load();
    QVERIFY(serial.portOpen());
    shell.master().setResponseTimeout(300);

    // 工具 → 传感器调试… twice: one window, non-modal, beside the main window.
    auto *action = shell.findChild<QAction *>("commissioningAction");
    QVERIFY(action);
    action->trigger();
    action->trigger();
    QCOMPARE(shell.findChildren<CommissioningWindow *>().size(), 1);
    CommissioningWindow *window = shell.findChild<CommissioningWindow *>();
    QVERIFY(window->isVisible() && !window->isModal());
    QCOMPARE(window->recordFile(), dir.filePath("commissioning.csv"));
    const QStandardItemModel &parameters = window->parameters();
    const auto click = [window](const char *name) { window->findChild<QPushButton *>(name)->click(); };

    // One sensor: read whole, compared with the profile, the differences written and read back.
    sim->write("next\n");
    QByteArray simOut;
    QTRY_VERIFY_WITH_TIMEOUT((simOut += sim->readAllStandardOutput()).contains("1 of 5 sensors connected"), kLongWait);
    click("readAllButton");
    QTRY_COMPARE_WITH_TIMEOUT(column(parameters, 1), (QStringList{ "1", "1.0000", "1", "1", "1000" }), kLongWait);
    chosen = profilePath;
    click("loadProfileButton");
    QCOMPARE(column(parameters, 2), (QStringList{ "", "1.5000", "1", "60", "900" }));
    QCOMPARE(column(parameters, 3), (QStringList{ "", "不同", "相同", "不同", "不同" }));
    click("writeDifferencesButton");
    QTRY_COMPARE_WITH_TIMEOUT(column(parameters, 3), (QStringList{ "", "已校验", "已校验", "已校验", "已校验" }), kLongWait);
    QCOMPARE(column(parameters, 1), (QStringList{ "1", "1.5000", "1", "60", "900" }));

    // A profile the sensor would refuse is not loaded, and says why.
    const QString badPath = dir.filePath("bad.luxprofile");
    QFile bad(badPath);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(R"({"format": "luxprofile", "version": 1, "parameters": {"scale": 9, "mode": 1, "interval": 60, "offset": 900}})");
    bad.close();
    chosen = badPath;
    click("loadProfileButton");
    QCOMPARE(window->note(), QStringLiteral("配置有误：scale（量程缩放系数）：9 超出范围 0.2000-5.0000"));
    QCOMPARE(window->profile()->words[0], quint16(15000));

    // The guided assignment: three sensors, each connected once the one before is done.
    window->findChild<QSpinBox *>("firstAddressSpin")->setValue(5);
    window->findChild<QCheckBox *>("checkFreeBox")->setChecked(true);
    window->findChild<QLineEdit *>("operatorNoteEdit")->setText("hall A");
    window->findChild<QLineEdit *>("siteEdit")->setText("Plant 3");
    click("startGuidedButton");
    for (const int count : { 1, 2, 3 }) {
        QTRY_COMPARE_WITH_TIMEOUT(window->records().size(), count, kLongWait);
        if (count < 3) {
            sim->write("next\n");
        }
    }
    const QList<lux::CommissionedSensor> &records = window->records();
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(records[i].verified, qPrintable(records[i].failure));
        QCOMPARE(records[i].newAddress, quint8(5 + i));
        QCOMPARE(records[i].oldAddress, quint8(1));
        QCOMPARE(records[i].reading[0], QString::number(500 + 100 * i));
        QCOMPARE(records[i].after.words, (std::array<std::optional<quint16>, 4>{ 15000, 1, 60, 900 }));
    }
    QCOMPARE(column(window->commissioned(), 2), (QStringList{ "5", "6", "7" }));
    QCOMPARE(column(window->commissioned(), 4), (QStringList{ "是", "是", "是" }));
    QFile record(window->recordFile());
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = record.readAll().split('\n');
    QCOMPARE(rows.size(), 5); // the header, three rows, nothing after the last line end
    // The first had the profile already (written above); the others arrived as from the factory.
    const QStringList expected{ ",COM1,1,5,1.5000,1.5000,1,1,60,60,900,900,yes,500,23.45,60,hall A,\r",
                                ",COM1,1,6,1.0000,1.5000,1,1,1,60,1000,900,yes,600,23.45,60,hall A,\r",
                                ",COM1,1,7,1.0000,1.5000,1,1,1,60,1000,900,yes,700,23.45,60,hall A,\r" };
    for (int i = 1; i <= 3; ++i)
        QVERIFY2(rows[i].endsWith(expected[i - 1].toUtf8()), rows[i].constData());
    record.close();

    // The one commissioned last still on the bench: told to be swapped, not given another address.
    auto *progress = window->findChild<QLabel *>("progressLabel");
    QTRY_VERIFY_WITH_TIMEOUT(progress->text().contains(QStringLiteral("刚分配地址 7 的传感器仍在应答")), kLongWait);
    // A fourth and a fifth connected together: refused, nothing written.
    sim->write("next 2\n");
    QTRY_VERIFY_WITH_TIMEOUT(progress->text().contains(QStringLiteral("有多个传感器同时应答读地址")), kLongWait);
    click("stopGuidedButton");
    QCOMPARE(window->records().size(), 3);

    // One sensor's offset changed afterwards: the bus check finds it.
    QTRY_VERIFY_WITH_TIMEOUT(shell.master().isIdle(), kLongWait);
    shell.master().send(lux::RequestKind::ParameterWrite, lux::writeParameter(6, 3, 1200).frame());
    QTRY_VERIFY_WITH_TIMEOUT(shell.master().isIdle(), kLongWait);
    window->findChild<QLineEdit *>("busStationsEdit")->setText("5-7,9");
    click("checkBusButton");
    QTRY_COMPARE_WITH_TIMEOUT(window->busCheck().rowCount(), 4, kLongWait);
    QCOMPARE(column(window->busCheck(), 0), (QStringList{ "5", "6", "7", "9" }));
    QCOMPARE(column(window->busCheck(), 1), (QStringList{ "相同", "不同", "相同", "无应答" }));
    QCOMPARE(column(window->busCheck(), 2), (QStringList{ "", "偏移量 1200（配置 900）", "", "" }));

    // The report: a PDF through Qt's writer.
    chosen = dir.filePath("report");
    click("exportReportButton");
    QFile pdf(dir.filePath("report.pdf"));
    QVERIFY2(pdf.open(QIODevice::ReadOnly), qPrintable(window->note()));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.contains("/Type /Page"));
    QCOMPARE(window->note(), QStringLiteral("报告已导出：%1").arg(QDir::toNativeSeparators(pdf.fileName())));
}

QTEST_MAIN(tst_CommissioningWindow)
#include "tst_commissioningwindow.moc"
