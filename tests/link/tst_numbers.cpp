/*
 * Checks how text becomes a number or a byte, and that the C library's locale has no say in it.
 * Two table-driven slots cover the accepted spellings and the two ways of reducing a number to a
 * byte. The last slot switches the process to a comma-decimal locale, building one with localedef
 * if neither named locale can be set, and parses again. That locale is process-wide state, so the
 * slot sets it back before its first check on the parsed values.
 */
#include "link/numbers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdlib>

class tst_Numbers : public QObject
{
    Q_OBJECT
private slots:
    void parseNumber_data();
    void parseNumber();
    void conversions_data();
    void conversions();
    void ignoresProcessLocale();
};

void tst_Numbers::parseNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << "42" << true << 42.0;
    QTest::newRow("blanks around") << "  7\t" << true << 7.0;
    QTest::newRow("sign and fraction") << "-0.5" << true << -0.5;
    QTest::newRow("plus") << "+3" << true << 3.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("exponent") << "2.5e2" << true << 250.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blanks only") << "   " << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("trailing junk") << "12a" << false << 0.0;
    QTest::newRow("inner blank") << "1 2" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("hex") << "0x10" << false << 0.0;
    // Too large for a double: this must fail, not come back as infinity.
    QTest::newRow("overflow") << "1e309" << false << 0.0;
    QTest::newRow("bare exponent") << "1e" << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    QTest::newRow("comma decimal") << "2,5" << false << 0.0;
    // These are digits to Unicode but not ASCII, so they are refused.
    QTest::newRow("full-width digits") << QStringLiteral("１２") << false << 0.0;
    QTest::newRow("control character") << QStringLiteral("1\x01") << false << 0.0;
}

void tst_Numbers::parseNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);
    const auto parsed = lux::parseNumber(text);
    QCOMPARE(parsed.has_value(), isNumber);
    // A refused text has no value to read; the 0.0 in its row only fills the column.
    if (isNumber)
        QCOMPARE(*parsed, value);
}

void tst_Numbers::conversions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("floorResult"); // -1: fails
    QTest::addColumn<int>("roundResult");
    QTest::newRow("2.7") << "2.7" << 2 << 3;
    QTest::newRow("-0.5") << "-0.5" << -1 << 0; // floor -1 fails; half to even gives 0
    // A half goes to the even neighbour, so 2.5 gives 2 while 3.5 in the next row gives 4.
    QTest::newRow("2.5") << "2.5" << 2 << 2;
    QTest::newRow("3.5") << "3.5" << 3 << 4;
    QTest::newRow("255.9") << "255.9" << 255 << -1;
    QTest::newRow("255.5") << "255.5" << 255 << -1; // rounds to 256, which fails
    QTest::newRow("300") << "300" << -1 << -1;
    QTest::newRow("abc") << "abc" << -1 << -1;
    QTest::newRow("empty") << "" << -1 << -1;
    QTest::newRow("1e300") << "1e300" << -1 << -1;
}

void tst_Numbers::conversions()
{
    QFETCH(QString, text);
    QFETCH(int, floorResult);
    QFETCH(int, roundResult);
    const auto floored = lux::floorByte(text);
    const auto rounded = lux::roundByte(text);
    // Results lie in 0 to 255, so -1 can stand for a failed conversion without clashing with a
    // real one.
    QCOMPARE(floored ? int(*floored) : -1, floorResult);
    QCOMPARE(rounded ? int(*rounded) : -1, roundResult);
}

namespace {
// A locale whose decimal point is a comma, made with localedef into dir (only its LC_NUMERIC
// matters). Debian installs none by default, and a test that skipped without one would never run.
bool buildCommaLocale(const QString &dir, QString *error)
{
    QFile source(QDir(dir).filePath(QStringLiteral("comma.src")));
    if (!source.open(QIODevice::WriteOnly)) {
        *error = source.errorString();
        return false;
    }
    source.write("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    // Closing flushes the text to disk before localedef opens the file.
    source.close();
    QProcess localedef;
    // Joins error output to standard output, so the readAll below carries the warnings into the
    // message.
    localedef.setProcessChannelMode(QProcess::MergedChannels);
    // -c: write it although the other categories are missing (exit code 1, warnings only).
    localedef.start(QStringLiteral("localedef"), { QStringLiteral("-c"), QStringLiteral("-i"), source.fileName(),
                                                   QDir(dir).filePath(QStringLiteral("comma")) });
    // Waits up to two minutes; a program that could not be started also ends up here, with
    // errorString giving the reason.
    if (!localedef.waitForFinished(120000) || localedef.exitStatus() != QProcess::NormalExit
        || localedef.exitCode() > 1) {
        *error = QStringLiteral("localedef: ") + localedef.errorString() + QLatin1Char(' ')
            + QString::fromLocal8Bit(localedef.readAll());
        return false;
    }
    return true;
}
} // namespace

void tst_Numbers::ignoresProcessLocale()
{
    // Qt sets the C library's locale from the environment; a comma-decimal locale must not turn
    // "2.5" into 2, nor make "2,5" a number. German by glibc's name, then by Windows' C library's.
    const char *set = nullptr;
    for (const char *name : { "de_DE.UTF-8", "German_Germany.1252" }) {
        if ((set = std::setlocale(LC_NUMERIC, name)))
            break;
    }
    // Declared outside the branch so that the directory holding the built locale lasts until the
    // slot returns.
    QTemporaryDir dir;
    if (!set) {
        QString error;
        QVERIFY2(buildCommaLocale(dir.path(), &error),
                 qPrintable(error + QStringLiteral(" (localedef reads its character maps from the locales package, "
                                                   "which scripts/setup installs)")));
        // glibc looks up locale names under LOCPATH, which lets the bare name "comma" find the
        // directory just built. The variable is removed again once setlocale has loaded it.
        qputenv("LOCPATH", dir.path().toLocal8Bit());
        set = std::setlocale(LC_NUMERIC, "comma");
        qunsetenv("LOCPATH");
    }
    QVERIFY(set);
    // The C library itself now stops at the point.
    const double libc = std::strtod("2.5", nullptr);
    const auto value = lux::parseNumber(u"2.5");
    const auto comma = lux::parseNumber(u"2,5");
    // Everything is measured before this reset and compared after it. A failing QCOMPARE returns
    // at once, and would otherwise leave the comma locale set for whatever runs next.
    std::setlocale(LC_NUMERIC, "C");
    // The control: strtod giving 2 proves the comma locale was really in force, without which the
    // checks on parseNumber would show nothing.
    QCOMPARE(libc, 2.0);
    QVERIFY(value.has_value());
    QCOMPARE(*value, 2.5);
    QVERIFY(!comma.has_value());
}

// Creates a QCoreApplication, which on Unix also takes the C library's locale from the
// environment.
QTEST_GUILESS_MAIN(tst_Numbers)
#include "tst_numbers.moc"
