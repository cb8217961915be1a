// Start-up from comm.set, the port list's choice and 保存设置.
#include "consolefixture.h"
#include "pseudoterminal.h"
#include "serial/commcontrol.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

// Covers how the port and rate get from comm.set into the window and back again. Most tests load a
// console over a recording port that can be told to refuse an open or a close, then compare its
// log, its settings, the message boxes and the file on disk. The order of a save is what they
// guard: the typed text is checked first, then the old port is closed, and a failure at either
// step leaves no file. The last test swaps the recording port for a real serial line on a
// pseudo-terminal.
class tst_PortSettings : public QObject
{
    Q_OBJECT
private slots:
    void startUp_data();
    void startUp();
    void startUpSequenceOnTheFacility();
    void savedRateWithoutListItem();
    void saveWritesChosenPortAndRate();
    void typedPortAndRate_data();
    void typedPortAndRate();
    void saveOnBusyPort();
    void saveWhenCloseFails();
    void saveThatCannotBeWritten();
    void choosingTheOpenPortReopensIt();
    void choosingAPortWithTypedText();
    void startUpOpensARealLinkedPort();

};

void tst_PortSettings::startUp_data()
{
    QTest::addColumn<QByteArray>("content"); // "-" for no file
    // For a port in the list the item is the port number less one; the rate items run 4800, 9600,
    // 14400, 19200 from 0, and -1 means no item matches.
    QTest::addColumn<int>("commNum");
    QTest::addColumn<int>("commRate");
    QTest::addColumn<int>("portItem");
    QTest::addColumn<int>("rateItem");
    QTest::addColumn<bool>("opened");

    // A rate of 0 is replaced by 9600, so the box lands on item 1.
    QTest::newRow("3,0: rate 9600") << QByteArray("3,0\r\n") << 3 << 9600 << 2 << 1 << true;
    QTest::newRow("4,2400: no rate item") << QByteArray("4,2400\r\n") << 4 << 2400 << 3 << -1 << true;
    QTest::newRow("blank separated") << QByteArray("4 19200") << 4 << 19200 << 3 << 3 << true;
    QTest::newRow("line separated") << QByteArray("4\r\n19200") << 4 << 19200 << 3 << 3 << true;
    QTest::newRow("text after the rate") << QByteArray("3,9600abc") << 3 << 9600 << 2 << 1 << true;
    QTest::newRow("comma, line end") << QByteArray("4,\r\n19200") << 4 << 19200 << 3 << 3 << true;
    QTest::newRow("line end first") << QByteArray("\r\n4,19200") << 4 << 19200 << 3 << 3 << true;
    // Two numbers are needed: a lone 4 is not taken as the port, and both values fall back.
    QTest::newRow("one number: port 1") << QByteArray("4") << 1 << 9600 << 0 << 1 << true;
    QTest::newRow("empty file: port 1") << QByteArray("") << 1 << 9600 << 0 << 1 << true;
    QTest::newRow("COM16") << QByteArray("16,14400\r\n") << 16 << 14400 << 15 << 2 << true;
    QTest::newRow("missing file") << QByteArray("-") << 1 << 9600 << 0 << 1 << true;
    QTest::newRow("garbage") << QByteArray("\x01\xff garbage") << 1 << 9600 << 0 << 1 << true;
    // A number too large for its field drops the whole file, so the rate 1 is lost as well.
    // Compare the port -2 below, which is replaced alone while its rate 4800 is kept.
    QTest::newRow("port beyond 16 bits") << QByteArray("99999,1") << 1 << 9600 << 0 << 1 << true;
    // A port the list does not hold, and a negative rate, start as a missing file does: port 1,
    // 9600 baud (a rate of 0 becomes 9600 anyway).
    QTest::newRow("port not in the list") << QByteArray("17,9600") << 1 << 9600 << 0 << 1 << true;
    QTest::newRow("port 0") << QByteArray("0,9600") << 1 << 9600 << 0 << 1 << true;
    QTest::newRow("negative port") << QByteArray("-2,4800") << 1 << 4800 << 0 << 0 << true;
    QTest::newRow("-5,-9600") << QByteArray("-5,-9600") << 1 << 9600 << 0 << 1 << true;
    QTest::newRow("0,0") << QByteArray("0,0") << 1 << 9600 << 0 << 1 << true;
    // The reverse case: only the rate is replaced and port 3 stays.
    QTest::newRow("negative rate") << QByteArray("3,-1") << 3 << 9600 << 2 << 1 << true;
}

void tst_PortSettings::startUp()
{
    QFETCH(QByteArray, content);
    QFETCH(int, commNum);
    QFETCH(int, commRate);
    QFETCH(int, portItem);
    QFETCH(int, rateItem);
    QFETCH(bool, opened);

    ConsoleFixture f;
    // Without the file the directory stays empty, which is how a first start looks.
    if (content != "-")
        writeCommSet(f.dir.path(), content);
    f.window.load();

    QCOMPARE(int(f.state().CommNum), commNum);
    QCOMPARE(int(f.state().CommRate), commRate);
    QCOMPARE(f.ui.Combo1->currentIndex(), portItem);
    QCOMPARE(f.ui.Combo2->currentIndex(), rateItem);
    QCOMPARE(f.comm.portOpen(), opened);
    QCOMPARE(f.state().PortReady, opened);
    // The rate in force is read back from the port itself, so a rate corrected only in the state
    // or only in the box would fail here.
    QCOMPARE(f.comm.settings(), QStringLiteral("%1,N,8,1").arg(commRate));
    QCOMPARE(int(f.state().ReplyLen), 11);
    QCOMPARE(f.ui.txtStationID->text(), QStringLiteral("1"));
    QVERIFY(f.seam.boxes.isEmpty());
    // The boxes show the port and the rate in force, also a rate no item holds.
    QCOMPARE(f.ui.Combo1->currentText(), QStringLiteral("COM%1").arg(commNum));
    QCOMPARE(f.ui.Combo2->currentText(), QString::number(commRate));
}

void tst_PortSettings::startUpSequenceOnTheFacility()
{
    ConsoleFixture f;
    writeCommSet(f.dir.path(), "3,0\r\n");
    // The whole log is compared, so a second open or a close in between would fail, even if the
    // port ended up right.
    f.window.load();
    // Opened once, by the port choice that selecting COM3 runs, at the rate 0 became.
    QCOMPARE(f.comm.log, (QStringList{ "open 3 9600,N,8,1" }));
}

// 2400 has no list item, so the index is -1 and only the text of the box carries the rate. A save
// that went by the index would lose it.
void tst_PortSettings::savedRateWithoutListItem()
{
    ConsoleFixture f;
    writeCommSet(f.dir.path(), "4,2400\r\n");
    f.window.load();
    QCOMPARE(f.comm.settings(), QStringLiteral("2400,N,8,1"));
    QCOMPARE(f.ui.Combo2->currentText(), QStringLiteral("2400"));
    f.ui.cmdCom->click(); // no item chosen: the rate the box shows, never another
    QFile file(f.dir.filePath("comm.set"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("4,2400\r\n"));
    QCOMPARE(f.comm.settings(), QStringLiteral("2400,N,8,1"));
}

void tst_PortSettings::saveWritesChosenPortAndRate()
{
    ConsoleFixture f;
    f.start();
    f.ui.Combo1->setCurrentIndex(3);
    f.ui.Combo2->setCurrentIndex(3);
    QCOMPARE(f.comm.settings(), QStringLiteral("9600,N,8,1")); // a rate takes effect only on save
    // Cleared after the boxes are set, so the log holds only what the save does.
    f.comm.log.clear();
    f.ui.cmdCom->click();

    // The port closed is still 1: setting the index from code does not emit activated, so COM4 is
    // first opened by the save, together with the new rate.
    QCOMPARE(f.comm.log, (QStringList{ "close 1", "open 4 19200,N,8,1" }));
    QCOMPARE(f.seam.boxes.size(), 1);
    QCOMPARE(f.seam.boxes[0].text, QStringLiteral("串口设置保存成功"));
    QCOMPARE(f.seam.boxes[0].title, QStringLiteral("系统提示"));
    QCOMPARE(f.seam.boxes[0].icon, MessageSeam::Icon::None);
    QFile file(f.dir.filePath("comm.set"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("4,19200\r\n"));

    // The next start comes back to the saved port and rate.
    ConsoleFixture again;
    // The second fixture has a directory of its own, so the saved content is written there again.
    writeCommSet(again.dir.path(), "4,19200\r\n");
    again.window.load();
    QCOMPARE(again.comm.commPort(), 4);
    QCOMPARE(again.ui.Combo2->currentText(), QStringLiteral("19200"));
}

void tst_PortSettings::typedPortAndRate_data()
{
    QTest::addColumn<QString>("port"); // typed into the port box; empty: COM2 chosen from the list
    QTest::addColumn<QString>("rate"); // typed into the rate box; empty: 9600 chosen from the list
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::addColumn<QByteArray>("commSet");

    const QString choosePort = "请选择端口";
    const QString badRate = "你输入的波特率格式有误,正确的值应该为1-32767!";
    QTest::newRow("COM999 typed") << "COM999" << "" << choosePort << QByteArray();
    QTest::newRow("COM0 typed") << "COM0" << "" << choosePort << QByteArray();
    QTest::newRow("a path typed") << "/dev/ttyUSB0" << "" << choosePort << QByteArray();
    // A single blank stands for an emptied box, since an empty string in this column already means
    // a choice from the list.
    QTest::newRow("port box emptied") << " " << "" << choosePort << QByteArray();
    QTest::newRow("115200: more than comm.set holds") << "" << "115200" << badRate << QByteArray();
    QTest::newRow("32768") << "" << "32768" << badRate << QByteArray();
    QTest::newRow("rate box emptied") << "" << " " << badRate << QByteArray();
    QTest::newRow("rate letters") << "" << "fast" << badRate << QByteArray();
    QTest::newRow("rate 0") << "" << "0" << badRate << QByteArray();
    QTest::newRow("negative rate") << "" << "-9600" << badRate << QByteArray();
    QTest::newRow("fractional rate") << "" << "9600.5" << badRate << QByteArray();
    // The port is checked before the rate, and only the first fault is reported.
    QTest::newRow("both wrong: the port is said") << "COM999" << "115200" << choosePort << QByteArray();
    QTest::newRow("2400 typed: as typed") << "" << "2400" << "" << QByteArray("2,2400\r\n");
    // Surrounding blanks are accepted and do not reach the file.
    QTest::newRow("blanks around 19200") << "" << " 19200 " << "" << QByteArray("2,19200\r\n");
    QTest::newRow("32767") << "" << "32767" << "" << QByteArray("2,32767\r\n");
    QTest::newRow("chosen from the lists") << "" << "" << "" << QByteArray("2,9600\r\n");
}

void tst_PortSettings::typedPortAndRate()
{
    QFETCH(QString, port);
    QFETCH(QString, rate);
    QFETCH(QString, message);
    QFETCH(QByteArray, commSet);

    ConsoleFixture f;
    f.start(); // COM1 open at 9600
    // Selects COM2 first; setEditText then changes the text but not the index. A save that trusted
    // the index would accept COM999 as COM2.
    f.ui.Combo1->setCurrentIndex(1);
    if (!port.isEmpty())
        f.ui.Combo1->setEditText(port);
    if (!rate.isEmpty())
        f.ui.Combo2->setEditText(rate);
    f.comm.log.clear();
    f.ui.cmdCom->click();

    QFile file(f.dir.filePath("comm.set"));
    if (!message.isEmpty()) {
        // Checked before anything is closed: the working port goes on working.
        QCOMPARE(f.seam.texts(), QStringList{ message });
        QCOMPARE(f.comm.log, QStringList());
        QVERIFY(f.comm.portOpen());
        QCOMPARE(f.comm.commPort(), 1);
        QCOMPARE(f.comm.settings(), QStringLiteral("9600,N,8,1"));
        QVERIFY(f.state().PortReady);
        // The start writes no comm.set of its own, so a file found here could only come from the
        // refused save.
        QVERIFY(!file.exists());
        // A measurement proves the port is still usable, not merely flagged open.
        f.ui.comDoOnce->click();
        QCOMPARE(f.seam.texts().size(), 1); // no "打开串口出错" after it
        QTRY_COMPARE(f.comm.written.size(), 1);
        return;
    }
    QCOMPARE(f.seam.texts(), QStringList{ "串口设置保存成功" });
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), commSet);
    // The rate saved is the one set and the one the box shows.
    const QString saved = QString::fromLatin1(commSet).section(',', 1).trimmed();
    // For 2,2400 the part after the comma, without its line end, is 2400, so the port must report
    // 2400,N,8,1.
    QCOMPARE(f.comm.settings(), saved + ",N,8,1");
    // Trimmed because the box may keep the blanks that were typed around 19200.
    QCOMPARE(f.ui.Combo2->currentText().trimmed(), saved);
}

// Writing the settings does not depend on the port opening: COM5 refuses, yet the file exists and
// success is reported. PortReady is true while portOpen is false, so the two must not be read as
// the same thing.
void tst_PortSettings::saveOnBusyPort()
{
    ConsoleFixture f;
    f.start();
    f.comm.unavailablePorts.insert(5);
    f.ui.Combo1->setCurrentIndex(4);
    f.ui.cmdCom->click();
    QCOMPARE(f.seam.texts(), QStringList{ "串口设置保存成功" });
    QVERIFY(f.state().PortReady);
    QVERIFY(!f.comm.portOpen());
    QVERIFY(QFile::exists(f.dir.filePath("comm.set")));
}

// A failed close ends the save: one box with the warning icon, and no file, so the next start does
// not pick up a port that was never switched to.
void tst_PortSettings::saveWhenCloseFails()
{
    ConsoleFixture f;
    f.start();
    f.comm.closeFails = true;
    f.ui.Combo1->setCurrentIndex(1);
    f.ui.cmdCom->click();
    QCOMPARE(f.seam.boxes.size(), 1);
    QCOMPARE(f.seam.boxes[0].text, QStringLiteral("所选的串行端口已被其他设备所使用!"));
    QCOMPARE(f.seam.boxes[0].title, QStringLiteral("系统信息"));
    QCOMPARE(f.seam.boxes[0].icon, MessageSeam::Icon::Exclamation);
    QVERIFY(!QFile::exists(f.dir.filePath("comm.set")));
}

// The port and the file fail separately: the reason for the failed write is shown, the port is
// open afterwards, and the directory in the way is left as it was.
void tst_PortSettings::saveThatCannotBeWritten()
{
    ConsoleFixture f;
    f.start();
    // As root permission bits stop nothing; a comm.set that is a directory cannot be replaced.
    QVERIFY(QDir(f.dir.path()).mkdir("comm.set"));
    f.ui.Combo1->setCurrentIndex(2);
    f.ui.cmdCom->click();
    QCOMPARE(f.seam.texts(), QStringList{ "串口设置保存失败：comm.set 是目录，不是普通文件，未写入" });
    QVERIFY(f.comm.portOpen());
    QVERIFY(QFileInfo(f.dir.filePath("comm.set")).isDir());
}

void tst_PortSettings::choosingTheOpenPortReopensIt()
{
    ConsoleFixture f;
    f.start();
    QVERIFY(f.comm.portOpen());
    f.comm.log.clear();
    // Emits the signal by hand, as a user's pick would. Setting index 0 again would emit nothing,
    // because the index would not change.
    f.ui.Combo1->activated(0);
    QCOMPARE(f.comm.log, (QStringList{ "close 1", "open 1 9600,N,8,1" }));
    QVERIFY(f.comm.portOpen());
    QVERIFY(f.seam.boxes.isEmpty());
}

// The choice goes by the text of the box, so a name outside the list is refused although the index
// still points at COM1.
void tst_PortSettings::choosingAPortWithTypedText()
{
    ConsoleFixture f;
    f.start();
    f.ui.Combo1->setEditText("COM99"); // typed, not chosen from the list
    f.window.choosePort();
    QCOMPARE(f.seam.texts(), QStringList{ "请选择端口" });
    QVERIFY(f.comm.portOpen()); // checked before the working port is closed
    QCOMPARE(f.comm.commPort(), 1);
}

void tst_PortSettings::startUpOpensARealLinkedPort()
{
    // Declared before the console, so it is destroyed after it and the line outlives the port
    // opened on it.
    LinkedTerminal line(3);
    QVERIFY(line.linked);
    PseudoTerminal &pty = line.pty;
    RealConsole console(line.dir.path(), 3);
    QVERIFY(console.serial.portOpen());
    QVERIFY(console.state().PortReady);
    console.ui.comDoOnce->click();
    // Reads at the sensor's end of the line: station 1, function 3, three registers from 0, then
    // the CRC, eight bytes in all.
    QCOMPARE(pty.read(8), QByteArray::fromHex("01030000000305CB"));
}

QTEST_MAIN(tst_PortSettings)
#include "tst_portsettings.moc"
