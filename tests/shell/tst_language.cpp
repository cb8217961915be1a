// The English translation: loaded from the program's resources, every operator text of the window
// and the frame in English (tst_layout checks that each fits its box), no text left untranslated;
// and the language chosen under 帮助 -> 语言 / Language kept in luxtool.ini, Chinese where nothing
// is kept; Qt's own dialogs speak the same language.
#include "consolefixture.h"
#include "modaldialog.h"
#include "serial/toolsettings.h"
#include "shell/language.h"
#include "shell/mainwindow.h"
#include "shell/recordsdialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

class tst_Language : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void windowInEnglish_data();
    void windowInEnglish();
    void messagesInEnglish();
    void pictureInEnglish();
    void everyTextTranslated();
    void chineseWithoutIni();
    void choiceKeptAcrossWindows();
    void choiceThatCannotBeSaved();
    void qtDialogsInTheLanguage_data();
    void qtDialogsInTheLanguage();
};

namespace {

// The translators installed so far go, as they would with the program's end.
void removeTranslators()
{
    for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

// The texts of a dialog's buttons, sorted: their order depends on the desktop.
QStringList buttonTexts(const QDialog &dialog)
{
    QStringList texts;
    for (const QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
        if (button->isVisible())
            texts << button->text();
    }
    texts.sort();
    return texts;
}

// A main window on a fake port in a fresh settings directory, built with the language that
// directory holds, as the program starts.
struct LanguageFixture
{
    LanguageFixture() { build(); }
    void build()
    {
        shell.reset();
        removeTranslators();
        language = installSavedLanguage(dir.path());
        shell = std::make_unique<MainWindow>(comm, dir.path(), &seam);
        shell->console().load();
    }
    QString text(const char *name) const
    {
        if (auto *button = shell->findChild<QAbstractButton *>(name))
            return button->text();
        if (auto *label = shell->findChild<QLabel *>(name))
            return label->text();
        if (auto *box = shell->findChild<QGroupBox *>(name))
            return box->title();
        return QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    QStringList menuTitles() const
    {
        QStringList titles;
        for (QAction *action : shell->menuBar()->actions())
            titles << action->text();
        return titles;
    }
    QAction *languageEntry(const char *code) const
    {
        return shell->findChild<QAction *>(QStringLiteral("language_") + QLatin1String(code));
    }
    void writeIni(const QByteArray &content) const
    {
        QFile ini(QDir(dir.path()).filePath("luxtool.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(content);
    }

    QTemporaryDir dir;
    FakeCommControl comm;
    RecordingSeam seam;
    Language language = Language::Chinese;
    std::unique_ptr<MainWindow> shell;
};

// The window in English, as the program builds it with "en" in luxtool.ini.
struct EnglishFixture : LanguageFixture
{
    EnglishFixture()
    {
        writeIni("[ui]\nlanguage=en\n");
        build();
    }
};

} // namespace

void tst_Language::cleanup()
{
    // Each test starts from the source texts.
    removeTranslators();
}

void tst_Language::windowInEnglish_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("english");
    QTest::newRow("单次") << "comDoOnce" << "Once";
    QTest::newRow("循环") << "cmdOneM" << "Loop";
    QTest::newRow("停止") << "cmdStopOnce" << "Stop";
    QTest::newRow("主动上传模式") << "Command1" << "Active upload";
    QTest::newRow("读出") << "cmdREAD_2" << "Read";
    QTest::newRow("设置") << "cmdSet_2" << "Write";
    QTest::newRow("执行") << "cmdChangeID" << "Apply";
    QTest::newRow("读地址") << "cmdReadAdd" << "Read address";
    QTest::newRow("保存设置") << "cmdCom" << "Save";
    QTest::newRow("串口号") << "Label3" << "Port";
    QTest::newRow("波特率") << "Label5_2" << "Baud";
    QTest::newRow("串口设置") << "Frame5" << "Serial port";
    QTest::newRow("量程缩放系数") << "lblsetValue_0" << "Scale factor";
    QTest::newRow("hint") << "Label2_1" << "Range: 0.2000-5.0000";
    QTest::newRow("footer") << "Label4"
                            << "Made by Example Sensor Instruments Co., Ltd.  Phone: 000-00000000  Web: www.example.com";
    QTest::newRow("unit stays") << "lblDanWei_0" << "LX";
}

void tst_Language::windowInEnglish()
{
    QFETCH(QString, name);
    QFETCH(QString, english);
    EnglishFixture f;
    QCOMPARE(f.language, Language::English);
    QCOMPARE(f.text(qPrintable(name)), english);
}

void tst_Language::messagesInEnglish()
{
    EnglishFixture f;
    QCOMPARE(f.shell->windowTitle(),
             QStringLiteral("TQ4812B illuminance sensor tool - Example Sensor Instruments Co., Ltd. www.example.com"));
    QCOMPARE(f.menuTitles(), (QStringList{ "&File", "&Communication", "&Records", "&Tools", "&Help" }));
    QCOMPARE(f.shell->findChild<QLabel *>("tally")->text(), QStringLiteral("OK 0 · no reply 0 · CRC error 0 · exception 0"));
    // The port list keeps its data: port names and rates are not words.
    const ConsoleUi w(f.shell->console());
    QCOMPARE(w.Combo1->itemText(2), QStringLiteral("COM3"));
    QCOMPARE(w.Combo2->itemText(3), QStringLiteral("19200"));

    w.txtDataLength->setText("25");
    w.comDoOnce->click();
    f.comm.setPortOpen(false);
    w.txtDataLength->setText("3");
    w.comDoOnce->click();
    QCOMPARE(f.seam.texts(), (QStringList{ "The register count is invalid; it must be 1-24!",
                                           "Cannot open the serial port; is it in use by another program?" }));
    QCOMPARE(f.seam.boxes.last().title, QStringLiteral("TQ4812 illuminance sensor software"));

    // The status bar names the outcome in English too.
    f.comm.setPortOpen(true);
    w.comDoOnce->click();
    QVERIFY(f.comm.answer(QByteArray::fromHex("01830180F0")));
    QTRY_COMPARE(f.shell->findChild<QLabel *>("lastOutcome")->text(), QStringLiteral("Exception 01 illegal function"));
}

// The English window after one measurement, with its menu bar and its status bar: the picture
// docs/window-en.png is taken from.
void tst_Language::pictureInEnglish()
{
    EnglishFixture f;
    frmMain &w = f.shell->console();
    const ConsoleUi ui(w);
    f.shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.shell.get()));
    ui.comDoOnce->click();
    QVERIFY(f.comm.answer(QByteArray::fromHex("01030601F4092917704D31")));
    QCOMPARE(ui.txtValue[0]->text(), QStringLiteral("500"));
    QTRY_VERIFY(f.shell->findChild<QLabel *>("lastOutcome")->text().startsWith(QStringLiteral("OK ")));
    const QImage picture = f.shell->grab().toImage();
    QCOMPARE(picture.size(), f.shell->size());
    QCOMPARE(w.size(), QSize(834, 653));
    QVERIFY(picture.save(QCoreApplication::applicationDirPath() + "/luxtool-window-en-live.png"));
}

// Each text of translations/luxtool_en.ts has a finished translation that keeps the source's
// place markers (%1, %p%) and its keyboard mnemonic.
void tst_Language::everyTextTranslated()
{
    QFile ts(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../translations/luxtool_en.ts"));
    QVERIFY2(ts.open(QIODevice::ReadOnly), qPrintable(ts.fileName()));
    QXmlStreamReader xml(&ts);
    static const QRegularExpression marker(QStringLiteral("%(\\d|p%)"));
    const auto markers = [](const QString &text) {
        QStringList found;
        for (auto it = marker.globalMatch(text); it.hasNext();)
            found << it.next().captured();
        found.sort();
        return found;
    };
    QString context, source;
    int messages = 0;
    QStringList faults;
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"source") {
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            ++messages;
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            const QString translation = xml.readElementText();
            const QString where = context + QStringLiteral(": ") + source;
            if (!type.isEmpty() || translation.isEmpty())
                faults << QStringLiteral("not translated (%1): %2").arg(type, where);
            else if (markers(translation) != markers(source))
                faults << QStringLiteral("place markers differ: %1 -> %2").arg(where, translation);
            else if (source.contains(QLatin1Char('&')) != translation.contains(QLatin1Char('&')))
                faults << QStringLiteral("mnemonic lost or added: %1 -> %2").arg(where, translation);
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY2(messages >= 150, qPrintable(QString::number(messages))); // the file is the whole catalogue
}

void tst_Language::chineseWithoutIni()
{
    LanguageFixture f;
    QCOMPARE(f.language, Language::Chinese);
    QVERIFY(!QFile::exists(QDir(f.dir.path()).filePath("luxtool.ini")));
    QCOMPARE(f.text("comDoOnce"), QStringLiteral("单次"));
    QCOMPARE(f.text("Frame5"), QStringLiteral("串口设置"));
    QCOMPARE(f.menuTitles(), (QStringList{ "文件(&F)", "通讯(&C)", "记录(&R)", "工具(&T)", "帮助(&H)" }));
    QVERIFY(f.languageEntry("zh_CN")->isChecked());
    QVERIFY(!f.languageEntry("en")->isChecked());
    // Found under 帮助, named the same in both languages.
    QMenu *languages = f.shell->findChild<QMenu *>("languageMenu");
    QVERIFY(languages);
    QCOMPARE(languages->title(), QStringLiteral("语言 / Language"));
    QVERIFY(f.shell->findChild<QMenu *>("helpMenu")->actions().contains(languages->menuAction()));
    QCOMPARE(f.languageEntry("zh_CN")->text(), QStringLiteral("中文"));
    QCOMPARE(f.languageEntry("en")->text(), QStringLiteral("English"));

    // Choosing the language already in force changes nothing and says nothing.
    f.languageEntry("zh_CN")->trigger();
    QVERIFY(f.seam.boxes.isEmpty());
    QVERIFY(!QFile::exists(QDir(f.dir.path()).filePath("luxtool.ini")));

    // Nor does a code this program does not know.
    f.writeIni("[ui]\nlanguage=fr\n");
    f.build();
    QCOMPARE(f.language, Language::Chinese);
    QCOMPARE(f.text("comDoOnce"), QStringLiteral("单次"));
    QVERIFY(f.languageEntry("zh_CN")->isChecked());
}

void tst_Language::choiceKeptAcrossWindows()
{
    LanguageFixture f;
    f.shell->console().savePortSettings();
    f.seam.boxes.clear();
    f.languageEntry("en")->trigger();
    // Said in the language chosen; the window keeps its texts until the next start.
    QCOMPARE(f.seam.texts(), QStringList{ "English takes effect at the next start of the program." });
    QCOMPARE(f.seam.boxes[0].title, QStringLiteral("语言 / Language"));
    QCOMPARE(f.text("comDoOnce"), QStringLiteral("单次"));
    QVERIFY(f.languageEntry("en")->isChecked());
    QVERIFY(!f.languageEntry("zh_CN")->isChecked());
    const QSettings ini(QDir(f.dir.path()).filePath("luxtool.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value("ui/language").toString(), QStringLiteral("en"));
    QFile commSet(QDir(f.dir.path()).filePath("comm.set"));
    QVERIFY(commSet.open(QIODevice::ReadOnly));
    QCOMPARE(commSet.readAll(), QByteArray("1,9600\r\n")); // its one-line format stays as it is

    f.build(); // the next start
    QCOMPARE(f.language, Language::English);
    QCOMPARE(f.text("comDoOnce"), QStringLiteral("Once"));
    QVERIFY(f.languageEntry("en")->isChecked());

    f.languageEntry("zh_CN")->trigger();
    QCOMPARE(f.seam.boxes.last().text, QStringLiteral("下次启动时界面使用中文。"));
    QCOMPARE(readLanguage(f.dir.path()), QStringLiteral("zh_CN"));
    f.build();
    QCOMPARE(f.language, Language::Chinese);
    QCOMPARE(f.text("comDoOnce"), QStringLiteral("单次"));
    QVERIFY(f.languageEntry("zh_CN")->isChecked());
}

void tst_Language::choiceThatCannotBeSaved()
{
    LanguageFixture f;
    // A directory where the file should be: nothing can be written there.
    QVERIFY(QDir(f.dir.path()).mkdir("luxtool.ini"));
    f.languageEntry("en")->trigger();
    QCOMPARE(f.seam.texts(), QStringList{ "语言设置未能保存到 luxtool.ini。" });
    QCOMPARE(f.seam.boxes[0].icon, MessageSeam::Icon::Exclamation);
    QVERIFY(f.languageEntry("zh_CN")->isChecked());
    QVERIFY(!f.languageEntry("en")->isChecked());
}

void tst_Language::qtDialogsInTheLanguage_data()
{
    QTest::addColumn<QByteArray>("ini");
    // Each sorted, as buttonTexts() gives them.
    QTest::addColumn<QStringList>("aboutButtons");
    QTest::addColumn<QStringList>("timeoutButtons");
    QTest::addColumn<QStringList>("appendOrReplaceButtons");
    // Look in, file name, the accepting and the rejecting button.
    QTest::addColumn<QStringList>("fileDialogLabels");
    QTest::newRow("中文") << QByteArray() << QStringList{ "确定" } << QStringList{ "取消", "确定" }
                        << QStringList{ "取消", "替换", "追加" }
                        << QStringList{ "查找范围：", "文件名称(&N)：", "保存(&S)", "取消" };
    QTest::newRow("English") << QByteArray("[ui]\nlanguage=en\n") << QStringList{ "OK" } << QStringList{ "Cancel", "OK" }
                             << QStringList{ "Append", "Cancel", "Replace" }
                             << QStringList{ "Look in:", "File &name:", "&Save", "Cancel" };
}

// The dialogs Qt draws for the program, each as the program opens it, in the program's language.
void tst_Language::qtDialogsInTheLanguage()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, aboutButtons);
    QFETCH(QStringList, timeoutButtons);
    QFETCH(QStringList, appendOrReplaceButtons);
    QFETCH(QStringList, fileDialogLabels);
    LanguageFixture f;
    if (!ini.isEmpty()) {
        f.writeIni(ini);
        f.build();
    }
    QWidget *window = f.shell.get();
    QStringList buttons;
    const auto noteButtons = [&buttons](QDialog &dialog) { buttons = buttonTexts(dialog); };

    QVERIFY(answerModalDialog([&] { f.shell->showAbout(); }, noteButtons));
    QCOMPARE(buttons, aboutButtons);
    QVERIFY(answerModalDialog([&] { f.shell->askResponseTimeout(); }, noteButtons));
    QCOMPARE(buttons, timeoutButtons);

    const RecordsDialogs dialogs = RecordsDialogs::modal();
    std::optional<CsvRecorder::Mode> mode = CsvRecorder::Mode::Append;
    QVERIFY(answerModalDialog([&] { mode = dialogs.appendOrReplace(window, f.dir.filePath("readings.csv")); },
                              noteButtons));
    QCOMPARE(buttons, appendOrReplaceButtons);
    QVERIFY(!mode); // closed without a choice: cancelled

    QStringList labels;
    QVERIFY(answerModalDialog([&] { dialogs.exportFile(window, f.dir.path()); }, [&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        QVERIFY(files);
        labels = QStringList{ files->labelText(QFileDialog::LookIn), files->labelText(QFileDialog::FileName),
                              files->labelText(QFileDialog::Accept), files->labelText(QFileDialog::Reject) };
    }));
    QCOMPARE(labels, fileDialogLabels);
}

QTEST_MAIN(tst_Language)
#include "tst_language.moc"
