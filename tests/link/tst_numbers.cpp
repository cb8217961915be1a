#include "link/numbers.h"

#include <QTest>

#include <clocale>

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
    QTest::newRow("overflow") << "1e309" << false << 0.0;
    QTest::newRow("bare exponent") << "1e" << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    QTest::newRow("comma decimal") << "2,5" << false << 0.0;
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
    QCOMPARE(floored ? int(*floored) : -1, floorResult);
    QCOMPARE(rounded ? int(*rounded) : -1, roundResult);
}

void tst_Numbers::ignoresProcessLocale()
{
    // Qt sets the C library's locale from the environment; a comma-decimal locale must not turn
    // "2.5" into 2.
    const char *set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!set)
        set = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    if (!set)
        QSKIP("no comma-decimal locale installed");
    const auto value = lux::parseNumber(u"2.5");
    std::setlocale(LC_NUMERIC, "C");
    QVERIFY(value.has_value());
    QCOMPARE(*value, 2.5);
}

QTEST_APPLESS_MAIN(tst_Numbers)
#include "tst_numbers.moc"
