// RTS and DTR of the serial line: the words luxctl and luxtool.ini use, the Windows DCB's
// fields for each choice, and the choice kept in luxtool.ini beside the other settings.
#include "serial/linecontrol.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using Rts = DirectionControl::Rts;
using Dtr = DirectionControl::Dtr;

Q_DECLARE_METATYPE(DirectionControl::Rts)
Q_DECLARE_METATYPE(DirectionControl::Dtr)

class tst_LineControl : public QObject
{
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void dcbFields_data();
    void dcbFields();
    void keptInToolSettings_data();
    void keptInToolSettings();
    void refusalNamesTheChoice_data();
    void refusalNamesTheChoice();
};

void tst_LineControl::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rtsKnown");
    QTest::addColumn<Rts>("rts");
    QTest::addColumn<bool>("dtrKnown");
    QTest::addColumn<Dtr>("dtr");

    QTest::newRow("toggle") << "toggle" << true << Rts::Toggle << false << Dtr::Driver;
    QTest::newRow("on") << "on" << true << Rts::On << true << Dtr::On;
    QTest::newRow("off") << "off" << true << Rts::Off << true << Dtr::Off;
    QTest::newRow("any case") << "TOGGLE" << true << Rts::Toggle << false << Dtr::Driver;
    QTest::newRow("the driver's") << "driver" << true << Rts::Driver << true << Dtr::Driver;
    QTest::newRow("a number") << "1" << false << Rts::Driver << false << Dtr::Driver;
    QTest::newRow("a Windows name") << "RTS_CONTROL_TOGGLE" << false << Rts::Driver << false << Dtr::Driver;
    QTest::newRow("spaces") << " on" << false << Rts::Driver << false << Dtr::Driver;
    QTest::newRow("empty") << "" << false << Rts::Driver << false << Dtr::Driver;
}

void tst_LineControl::words()
{
    QFETCH(QString, text);
    QFETCH(bool, rtsKnown);
    QFETCH(Rts, rts);
    QFETCH(bool, dtrKnown);
    QFETCH(Dtr, dtr);
    QCOMPARE(parseRts(text).has_value(), rtsKnown);
    QCOMPARE(parseDtr(text).has_value(), dtrKnown);
    if (rtsKnown) {
        QCOMPARE(*parseRts(text), rts);
        QCOMPARE(rtsWord(rts), text.toLower());
    }
    if (dtrKnown) {
        QCOMPARE(*parseDtr(text), dtr);
        QCOMPARE(dtrWord(dtr), text.toLower());
    }
}

void tst_LineControl::dcbFields_data()
{
    QTest::addColumn<Rts>("rts");
    QTest::addColumn<Dtr>("dtr");
    QTest::addColumn<uint>("fRtsControl");
    QTest::addColumn<uint>("fDtrControl");

    // RTS_CONTROL_DISABLE 0, _ENABLE 1, _TOGGLE 3; DTR_CONTROL_DISABLE 0, _ENABLE 1.
    QTest::newRow("the driver's: as every open before") << Rts::Driver << Dtr::Driver << 1u << 1u;
    QTest::newRow("toggle") << Rts::Toggle << Dtr::Driver << 3u << 1u;
    QTest::newRow("RTS on") << Rts::On << Dtr::Driver << 1u << 1u;
    QTest::newRow("RTS off") << Rts::Off << Dtr::Driver << 0u << 1u;
    QTest::newRow("DTR off") << Rts::Driver << Dtr::Off << 1u << 0u;
    QTest::newRow("DTR on") << Rts::Driver << Dtr::On << 1u << 1u;
    QTest::newRow("toggle, DTR off") << Rts::Toggle << Dtr::Off << 3u << 0u;
    QTest::newRow("both off") << Rts::Off << Dtr::Off << 0u << 0u;
}

void tst_LineControl::dcbFields()
{
    QFETCH(Rts, rts);
    QFETCH(Dtr, dtr);
    QFETCH(uint, fRtsControl);
    QFETCH(uint, fDtrControl);
    const Win32LineControl fields = win32LineControl(DirectionControl{ rts, dtr });
    QCOMPARE(fields.rtsControl, fRtsControl);
    QCOMPARE(fields.dtrControl, fDtrControl);
}

void tst_LineControl::keptInToolSettings_data()
{
    QTest::addColumn<QByteArray>("before"); // luxtool.ini as found
    QTest::addColumn<Rts>("readRts");
    QTest::addColumn<Dtr>("readDtr");
    QTest::addColumn<Rts>("rts");           // then chosen and saved
    QTest::addColumn<Dtr>("dtr");
    QTest::addColumn<QByteArray>("kept");   // what luxtool.ini holds afterwards, beyond what was there

    QTest::newRow("none yet") << QByteArray() << Rts::Driver << Dtr::Driver << Rts::Toggle << Dtr::Off
                              << QByteArray("[line]\ndtr=off\nrts=toggle\n");
    QTest::newRow("beside other settings")
        << QByteArray("[exchange]\nresponseTimeoutMs=300\n") << Rts::Driver << Dtr::Driver << Rts::On << Dtr::Driver
        << QByteArray("[exchange]\nresponseTimeoutMs=300\n\n[line]\nrts=on\n");
    QTest::newRow("read, then back to the driver's")
        << QByteArray("[line]\nrts=toggle\ndtr=on\n") << Rts::Toggle << Dtr::On << Rts::Driver << Dtr::Driver << QByteArray();
    // A word of a later version: the driver's own, and saved over.
    QTest::newRow("a word not known") << QByteArray("[line]\nrts=auto\ndtr=2\n") << Rts::Driver << Dtr::Driver
                                      << Rts::Off << Dtr::On << QByteArray("[line]\ndtr=on\nrts=off\n");
}

void tst_LineControl::keptInToolSettings()
{
    QFETCH(QByteArray, before);
    QFETCH(Rts, readRts);
    QFETCH(Dtr, readDtr);
    QFETCH(Rts, rts);
    QFETCH(Dtr, dtr);
    QFETCH(QByteArray, kept);

    QTemporaryDir dir;
    QFile ini(dir.filePath("luxtool.ini"));
    if (!before.isEmpty()) {
        QVERIFY(ini.open(QIODevice::WriteOnly));
        QCOMPARE(ini.write(before), before.size());
        ini.close();
    }
    QCOMPARE(readDirectionControl(dir.path()), (DirectionControl{ readRts, readDtr }));
    QVERIFY(writeDirectionControl(dir.path(), DirectionControl{ rts, dtr }));
    QCOMPARE(readDirectionControl(dir.path()), (DirectionControl{ rts, dtr }));
    // QSettings orders the keys of a group its own way on each system: compared line by line.
    QByteArray content;
    if (ini.open(QIODevice::ReadOnly))
        content = ini.readAll().replace("\r\n", "\n");
    QList<QByteArray> lines = content.split('\n');
    QList<QByteArray> expected = kept.split('\n');
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(lines, expected);
    // comm.set is never written for it.
    QVERIFY(!QFile::exists(dir.filePath("comm.set")));
}

void tst_LineControl::refusalNamesTheChoice_data()
{
    QTest::addColumn<Rts>("rts");
    QTest::addColumn<Dtr>("dtr");
    QTest::addColumn<QString>("text");

    QTest::newRow("toggle") << Rts::Toggle << Dtr::Driver << "此端口不支持 RS-485 方向控制（RTS 发送时有效）";
    QTest::newRow("RTS off, DTR off") << Rts::Off << Dtr::Off << "此端口不支持 RS-485 方向控制（RTS 关，DTR 关）";
    QTest::newRow("DTR on") << Rts::Driver << Dtr::On << "此端口不支持 RS-485 方向控制（DTR 开）";
}

void tst_LineControl::refusalNamesTheChoice()
{
    QFETCH(Rts, rts);
    QFETCH(Dtr, dtr);
    QFETCH(QString, text);
    QCOMPARE(directionRefusedText(DirectionControl{ rts, dtr }), text);
}

QTEST_GUILESS_MAIN(tst_LineControl)
#include "tst_linecontrol.moc"
