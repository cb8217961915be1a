// The trend window's library as the program meets it: loaded at run time by a program that does
// not link it, so nothing it lacks is made up for by the test itself.
#include "shell/recordsmenu.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <limits>
#include <memory>

class tst_TrendLibrary : public QObject
{
    Q_OBJECT
private slots:
    void directories_data();
    void directories();
    void loadsBesideTheProgram();
};

void tst_TrendLibrary::directories_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("package") << "/usr/bin" << QStringList{ "/usr/bin", "/usr/lib/luxtool" };
    QTest::newRow("elsewhere") << "/opt/lux/bin" << QStringList{ "/opt/lux/bin", "/opt/lux/lib/luxtool" };
}

void tst_TrendLibrary::directories()
{
    QFETCH(QString, program);
    QFETCH(QStringList, expected);
    QCOMPARE(trendLibraryDirectories(program), expected);
}

void tst_TrendLibrary::loadsBesideTheProgram()
{
    TrendSeries series;
    constexpr float gap = std::numeric_limits<float>::quiet_NaN();
    series.append(1'700'000'000'000, { 500, 23.45f, gap });
    QString error = QStringLiteral("left from before");
    const std::unique_ptr<QWidget> window(
        openTrendWindow({ QCoreApplication::applicationDirPath() }, series, nullptr, error));
    QVERIFY2(window, qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(window->metaObject()->className(), "TrendWindow");
    QCOMPARE(window->windowTitle(), QStringLiteral("趋势图"));
    QVERIFY(QMetaObject::invokeMethod(window.get(), "seriesChanged"));
    QVERIFY(QMetaObject::invokeMethod(window.get(), "redraw"));
}

QTEST_MAIN(tst_TrendLibrary)
#include "tst_trendlibrary.moc"
