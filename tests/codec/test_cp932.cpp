#include "codec/cp932.h"

#include <QtTest>

using namespace vorni;

namespace {

QByteArray bytesOf(int code)
{
    if (code < 0x100)
        return QByteArray(1, char(code));
    return QByteArray() + char(code >> 8) + char(code & 0xFF);
}

// The areas where Windows' code page holds a second code for a character that it
// writes elsewhere: NEC row 13 symbols that are also in JIS row 2, the NEC-selected
// IBM extensions, and the first IBM extension codes that repeat NEC row 13.
bool inDuplicateArea(int code)
{
    return (code >= 0x8790 && code <= 0x879C) || (code >= 0xED40 && code <= 0xEEFC) || (code >= 0xFA40 && code <= 0xFA5B);
}

} // namespace

class Cp932Test : public QObject
{
    Q_OBJECT
private slots:
    void everyCodeComesBackAsWindowsWritesIt()
    {
        const Cp932 &cp = Cp932::instance();
        int valid = 0;
        int duplicates = 0;
        QByteArray all;
        QByteArray expected;
        for (int code = 0; code <= 0xFFFF; ++code) {
            const int ch = cp.charOf(code);
            if (ch < 0)
                continue;
            ++valid;
            const int back = cp.codeOf(char16_t(ch));
            QVERIFY2(back >= 0, qPrintable(QString::number(code, 16)));
            if (back != code) {
                ++duplicates;
                // A duplicate is written as the one code that decodes to the same
                // character, never in the NEC-selected area.
                QVERIFY2(inDuplicateArea(code), qPrintable(QString::number(code, 16)));
                QCOMPARE(cp.charOf(back), ch);
                QCOMPARE(cp.codeOf(char16_t(cp.charOf(back))), back);
                QVERIFY(back < 0xED40 || back > 0xEEFC);
            }
            all += bytesOf(code);
            expected += bytesOf(back);
        }
        // ASCII, half-width kana, JIS X 0208, the NEC and IBM extensions and the
        // user-defined area: 9,795 codes, 398 of them duplicates.
        QVERIFY2(valid == 9795, qPrintable(QString::number(valid)));
        QVERIFY2(duplicates == 398, qPrintable(QString::number(duplicates)));

        // The same through the bulk routines.
        QString text;
        QCOMPARE(cp.decode(all, text, false), qsizetype(-1));
        QCOMPARE(text.size(), qsizetype(valid));
        QByteArray encoded;
        QCOMPARE(cp.encode(text, encoded, false), qsizetype(-1));
        QCOMPARE(encoded, expected);
        QString again;
        QCOMPARE(cp.decode(encoded, again, false), qsizetype(-1));
        QCOMPARE(again, text);
    }

    void goldenPairs_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("ch");
        QTest::addColumn<int>("writtenAs");
        QTest::newRow("backslash") << 0x5C << 0x5C << 0x5C;
        QTest::newRow("tilde") << 0x7E << 0x7E << 0x7E;
        QTest::newRow("wave dash is the full-width tilde") << 0x8160 << 0xFF5E << 0x8160;
        QTest::newRow("circled one") << 0x8740 << 0x2460 << 0x8740;
        QTest::newRow("ideographic space") << 0x8140 << 0x3000 << 0x8140;
        QTest::newRow("half-width katakana first") << 0xA1 << 0xFF61 << 0xA1;
        QTest::newRow("half-width katakana last") << 0xDF << 0xFF9F << 0xDF;
        QTest::newRow("hiragana a") << 0x82A0 << 0x3042 << 0x82A0;
        QTest::newRow("horizontal bar") << 0x815C << 0x2015 << 0x815C;
        QTest::newRow("parallel") << 0x8161 << 0x2225 << 0x8161;
        QTest::newRow("full-width minus") << 0x817C << 0xFF0D << 0x817C;
        QTest::newRow("full-width cent") << 0x8191 << 0xFFE0 << 0x8191;
        QTest::newRow("NEC-selected IBM kanji") << 0xED40 << 0x7E8A << 0xFA5C;
        QTest::newRow("IBM kanji") << 0xFA5C << 0x7E8A << 0xFA5C;
        QTest::newRow("NEC row 13 approx") << 0x8790 << 0x2252 << 0x81E0;
        QTest::newRow("IBM roman numeral one") << 0xFA4A << 0x2160 << 0x8754;
        QTest::newRow("NEC-selected small roman one") << 0xEEEF << 0x2170 << 0xFA40;
        QTest::newRow("NEC-selected not sign") << 0xEEF9 << 0xFFE2 << 0x81CA;
        QTest::newRow("IBM not sign") << 0xFA54 << 0xFFE2 << 0x81CA;
        QTest::newRow("user-defined first") << 0xF040 << 0xE000 << 0xF040;
        QTest::newRow("user-defined last") << 0xF9FC << 0xE757 << 0xF9FC;
    }
    void goldenPairs()
    {
        QFETCH(int, code);
        QFETCH(int, ch);
        QFETCH(int, writtenAs);
        const Cp932 &cp = Cp932::instance();
        QCOMPARE(cp.charOf(code), ch);
        QCOMPARE(cp.codeOf(char16_t(ch)), writtenAs);
        QString text;
        QCOMPARE(cp.decode(bytesOf(code), text, false), qsizetype(-1));
        QCOMPARE(text, QString(QChar(ch)));
        QByteArray out;
        QCOMPARE(cp.encode(text, out, false), qsizetype(-1));
        QCOMPARE(out, bytesOf(writtenAs));
    }

    // iconv writes these silently as a neighbour's code that decodes to another
    // character, so they must count as unencodable.
    void silentlyMappedCharactersAreUnencodable_data()
    {
        QTest::addColumn<int>("ch");
        QTest::newRow("yen sign") << 0xA5;
        QTest::newRow("wave dash") << 0x301C;
        QTest::newRow("overline") << 0x203E;
        QTest::newRow("em dash") << 0x2014;
        QTest::newRow("double vertical line") << 0x2016;
        QTest::newRow("minus sign") << 0x2212;
        QTest::newRow("cent sign") << 0xA2;
        QTest::newRow("pound sign") << 0xA3;
        QTest::newRow("not sign") << 0xAC;
        QTest::newRow("no-break space") << 0xA0;
        QTest::newRow("u umlaut") << 0xFC;
    }
    void silentlyMappedCharactersAreUnencodable()
    {
        QFETCH(int, ch);
        const Cp932 &cp = Cp932::instance();
        QCOMPARE(cp.codeOf(char16_t(ch)), -1);
        QByteArray out("x");
        const QString text = QStringLiteral("ab") + QChar(ch) + QStringLiteral("cd");
        QCOMPARE(cp.encode(text, out, false), qsizetype(2));
        QCOMPARE(out, QByteArray("xab"));
    }

    void surrogatePairIsUnencodable()
    {
        QByteArray out;
        QCOMPARE(Cp932::instance().encode(QStringLiteral("a\U0001F600"), out, false), qsizetype(1));
    }

    void invalidBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("offset");
        QTest::newRow("0x80") << QByteArray("ab\x80", 3) << qsizetype(2);
        QTest::newRow("0xA0") << QByteArray("\xA0") << qsizetype(0);
        QTest::newRow("0xFD") << QByteArray("a\xFD") << qsizetype(1);
        QTest::newRow("0xFF") << QByteArray("a\xFF") << qsizetype(1);
        QTest::newRow("lead at the end") << QByteArray("a\x82") << qsizetype(1);
        QTest::newRow("lead before a line end") << QByteArray("\x82\r\n") << qsizetype(0);
        QTest::newRow("bad trail 0x7F") << QByteArray("\x82\xA0\x81\x7F") << qsizetype(2);
        QTest::newRow("bad trail 0xFD") << QByteArray("\x81\xFD") << qsizetype(0);
    }
    void invalidBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, offset);
        QString out;
        QCOMPARE(Cp932::instance().decode(bytes, out, false), offset);
        QCOMPARE(Cp932::instance().decode(bytes, out, true), offset);
    }

    void lineEnds()
    {
        const Cp932 &cp = Cp932::instance();
        QString out;
        QCOMPARE(cp.decode(QByteArray("a\r\nb\rc\nd\r\r\n"), out, true), qsizetype(-1));
        QCOMPARE(out, QStringLiteral("a\nb\nc\nd\n\n"));
        QCOMPARE(cp.decode(QByteArray("a\r\nb\r"), out, false), qsizetype(-1));
        QCOMPARE(out, QStringLiteral("a\r\nb\r"));

        QByteArray bytes;
        const QString text = QStringLiteral("あ") + QChar(0x2029) + QStringLiteral("b\r\n");
        QCOMPARE(cp.encode(text, bytes, true), qsizetype(-1));
        QCOMPARE(bytes, QByteArray("\x82\xA0\r\nb\r\n"));
        bytes.clear();
        QCOMPARE(cp.encode(QString(QChar(0x2029)), bytes, false), qsizetype(0));
    }

    void nulRoundTrips()
    {
        QString out;
        QCOMPARE(Cp932::instance().decode(QByteArray("a\0b", 3), out, false), qsizetype(-1));
        QCOMPARE(out, QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
        QByteArray bytes;
        QCOMPARE(Cp932::instance().encode(out, bytes, false), qsizetype(-1));
        QCOMPARE(bytes, QByteArray("a\0b", 3));
    }
};

QTEST_GUILESS_MAIN(Cp932Test)
#include "test_cp932.moc"
