// File names from the command line as bytes: every byte string comes back unchanged, UTF-8 reads
// as text, and what is not UTF-8 is held one escape per byte, never a replacement character.
#include "serial/filenamebytes.h"

#include <QTest>

class tst_FileNameBytes : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void shownInMessages_data();
    void shownInMessages();
};

void tst_FileNameBytes::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name"); // as the program carries it

    QTest::newRow("ASCII") << QByteArray("night.csv") << QStringLiteral("night.csv");
    QTest::newRow("Chinese, valid UTF-8") << QByteArray("\xE5\xA4\x9C\xE9\x97\xB4.csv") << QString::fromUtf8("夜间.csv");
    QTest::newRow("a four-byte character") << QByteArray("\xF0\x9F\x8C\x99.csv") << QString::fromUtf8("🌙.csv");
    QTest::newRow("Latin-1 é") << QByteArray("caf\xE9.csv") << QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".csv");
    QTest::newRow("0xFF") << QByteArray("\xFF") << QString(QChar(0xDCFF));
    QTest::newRow("a stray continuation byte") << QByteArray("a\x80z") << QStringLiteral("a") + QChar(0xDC80) + QStringLiteral("z");
    QTest::newRow("a sequence cut short") << QByteArray("\xE5\xA4.csv")
                                         << QString(QChar(0xDCE5)) + QChar(0xDCA4) + QStringLiteral(".csv");
    QTest::newRow("an overlong slash") << QByteArray("\xC0\xAF") << QString(QChar(0xDCC0)) + QChar(0xDCAF);
    QTest::newRow("an encoded surrogate") << QByteArray("\xED\xA0\x80")
                                         << QString(QChar(0xDCED)) + QChar(0xDCA0) + QChar(0xDC80);
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80")
                                  << QString(QChar(0xDCF4)) + QChar(0xDC90) + QChar(0xDC80) + QChar(0xDC80);
    QTest::newRow("valid and not, mixed") << QByteArray("\xE5\xA4\x9C\xFE\xE9\x97\xB4")
                                         << QString::fromUtf8("夜") + QChar(0xDCFE) + QString::fromUtf8("间");
}

void tst_FileNameBytes::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QCOMPARE(fileNameFromBytes(bytes), name);
    QCOMPARE(fileNameBytes(name), bytes);
}

void tst_FileNameBytes::shownInMessages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("undecoded");

    QTest::newRow("UTF-8 as it is") << QByteArray("\xE5\xA4\x9C\xE9\x97\xB4.csv") << QString::fromUtf8("夜间.csv") << false;
    QTest::newRow("a literal backslash and x") << QByteArray("a\\xE9") << QStringLiteral("a\\xE9") << false;
    QTest::newRow("Latin-1 é") << QByteArray("caf\xE9.csv") << QStringLiteral("caf\\xE9.csv") << true;
    QTest::newRow("the lowest and highest bytes") << QByteArray("\x80\xFF") << QStringLiteral("\\x80\\xFF") << true;
    QTest::newRow("valid and not, mixed") << QByteArray("\xE5\xA4\x9C\xFE") << QString::fromUtf8("夜\\xFE") << true;
}

// A message shows each byte it cannot show as text as \xHH, never U+FFFD.
void tst_FileNameBytes::shownInMessages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(bool, undecoded);
    const QString name = fileNameFromBytes(bytes);
    QCOMPARE(displayFileName(name), shown);
    QCOMPARE(holdsUndecodedBytes(name), undecoded);
}

QTEST_GUILESS_MAIN(tst_FileNameBytes)
#include "tst_filenamebytes.moc"
