#include "markup/markupmodule.h"

#include <QApplication>
#include <QtTest>

using namespace vorni;

namespace {

const QString crlf = QStringLiteral("\r\n");

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

class AttributeBuildersTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void builds_data()
    {
        using M = MarkupModule;
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");

        QTest::newRow("colour 0") << M::ColorAttribute(0) << s("\"#000000\"");
        QTest::newRow("colour white") << M::ColorAttribute(16777215) << s("\"#FFFFFF\"");
        QTest::newRow("colour red is the low byte") << M::ColorAttribute(255) << s("\"#FF0000\"");
        QTest::newRow("colour blue is the third byte") << M::ColorAttribute(16711680) << s("\"#0000FF\"");
        QTest::newRow("colour 33023 byte order reversed") << M::ColorAttribute(33023) << s("\"#FF8000\"");
        QTest::newRow("colour digits below 16 padded") << M::ColorAttribute(658188) << s("\"#0C0B0A\"");
        QTest::newRow("colour hex upper case") << M::ColorAttribute(0xABCDEF) << s("\"#EFCDAB\"");

        QTest::newRow("body bgcolor, empty text")
            << M::BodyBackgroundColor(QString(), 16777215) << s("<body bgcolor = \"#FFFFFF\"></body>") + crlf;
        QTest::newRow("body link") << M::BodyLinkColor(s("t"), 255) << s("<body link = \"#FF0000\">t</body>") + crlf;
        QTest::newRow("body text") << M::BodyTextColor(s("t"), 0) << s("<body text = \"#000000\">t</body>") + crlf;
        QTest::newRow("body vlink") << M::BodyVisitedLinkColor(s("t"), 65280) << s("<body vlink = \"#00FF00\">t</body>") + crlf;
        QTest::newRow("body alink") << M::BodyActiveLinkColor(s("t"), 16711680) << s("<body alink = \"#0000FF\">t</body>") + crlf;
        QTest::newRow("font colour") << M::FontColorTag(s("abc"), 255) << s("<font color = \"#FF0000\">abc</font>") + crlf;

        QTest::newRow("image, no attributes, no line end") << M::ImageTag(s("a.gif"), QString()) << s("<img src = \"a.gif\">");
        QTest::newRow("image, align") << M::ImageTag(s("a.gif"), s(" align = \"left\"")) << s("<img src = \"a.gif\" align = \"left\">");
        QTest::newRow("image, empty file") << M::ImageTag(QString(), s(" align = \"left\"")) << QString();
        QTest::newRow("link") << M::LinkTag(s("b.htm"), s("next")) << s("<a href = \"b.htm\">next</a>") + crlf;
        QTest::newRow("link, quotes not doubled") << M::LinkTag(s("a\"b"), s("x")) << s("<a href = \"a\"b\">x</a>") + crlf;
        QTest::newRow("link, empty target") << M::LinkTag(QString(), s("text")) << QString();
        QTest::newRow("anchor") << M::AnchorName(s("top"), s("x")) << s("<a name = \"top\">x</a>") + crlf;
        QTest::newRow("anchor, empty name") << M::AnchorName(QString(), s("x")) << s("<a name = \"\">x</a>") + crlf;
        QTest::newRow("sound") << M::BackgroundSound(s("a.mid")) << s("<bgsound src = \"a.mid\" loop = INFINITE>") + crlf;
        QTest::newRow("sound, empty") << M::BackgroundSound(QString()) << QString();
        QTest::newRow("background fixed")
            << M::BodyBackgroundImage(s("b.gif"), true) << s("<body background = \"b.gif\" bgproperty = \"fixed\"></body>") + crlf;
        QTest::newRow("background scrolling")
            << M::BodyBackgroundImage(s("b.gif"), false) << s("<body background = \"b.gif\"></body>") + crlf;
        QTest::newRow("background, empty") << M::BodyBackgroundImage(QString(), true) << QString();
    }
    void builds()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Each row starts from a fresh module: base is the BaseFontTag written first
    // (0 for none), then one FontSizeTag.
    void fontSize_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("sign"); // "absent" for no sign
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("baseAfter");
        // The size an HTML5 page is given for the same arguments.
        QTest::addColumn<int>("level");

        const auto tag = [](const char *size) { return s("<font size = ") + s(size) + s(">abc</font>") + crlf; };
        QTest::newRow("no base, -2 relative") << 0 << 2 << s("-") << tag("-2") << 3 << 1;
        QTest::newRow("no base, -3 not below 3") << 0 << 3 << s("-") << tag("3") << 3 << 3;
        QTest::newRow("no base, +4") << 0 << 4 << s("+") << tag("+4") << 3 << 7;
        QTest::newRow("no base, +5 would pass 7") << 0 << 5 << s("+") << tag("5") << 3 << 5;
        QTest::newRow("no base, absolute") << 0 << 7 << s("absent") << tag("7") << 3 << 7;
        QTest::newRow("no base, other sign") << 0 << 2 << s("*") << tag("2") << 3 << 2;
        QTest::newRow("no base, empty sign") << 0 << 2 << QString() << tag("2") << 3 << 2;
        QTest::newRow("base 6, +1") << 6 << 1 << s("+") << tag("+1") << 6 << 7;
        QTest::newRow("base 6, +2 reaches 8") << 6 << 2 << s("+") << tag("2") << 6 << 2;
        QTest::newRow("base 6, -5") << 6 << 5 << s("-") << tag("-5") << 6 << 1;
        QTest::newRow("base 6, -6") << 6 << 6 << s("-") << tag("6") << 6 << 6;
        QTest::newRow("base 1, -1 not below") << 1 << 1 << s("-") << tag("1") << 1 << 1;
        QTest::newRow("base 1, +6") << 1 << 6 << s("+") << tag("+6") << 1 << 7;
        QTest::newRow("size 0 empty, base stays 0") << 0 << 0 << s("+") << QString() << 0 << 0;
        QTest::newRow("size 8 empty, base stays 0") << 0 << 8 << s("absent") << QString() << 0 << 0;
        QTest::newRow("size 8 empty, base stays 5") << 5 << 8 << s("-") << QString() << 5 << 0;
    }
    void fontSize()
    {
        QFETCH(int, base);
        QFETCH(int, size);
        QFETCH(QString, sign);
        QFETCH(QString, expected);
        QFETCH(int, baseAfter);
        QFETCH(int, level);
        MarkupModule m;
        QCOMPARE(m.BaseFontSize(), qint16(0));
        if (base > 0)
            QCOMPARE(m.BaseFontTag(qint16(base)), s("<basefont size = ") + QString::number(base) + s(">") + crlf);
        const std::optional<QString> optSign = sign == s("absent") ? std::nullopt : std::optional<QString>(sign);
        QCOMPARE(m.FontSizeTag(s("abc"), qint16(size), optSign), expected);
        QCOMPARE(m.BaseFontSize(), qint16(baseAfter));

        MarkupModule html5;
        if (base > 0)
            QVERIFY(html5.SetBaseFontSize(qint16(base)));
        QCOMPARE(html5.FontSizeLevel(qint16(size), optSign), qint16(level));
        QCOMPARE(html5.BaseFontSize(), qint16(baseAfter));
    }

    void baseFontOutOfRangeKeepsPrevious_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("0") << 0;
        QTest::newRow("8") << 8;
        QTest::newRow("-1") << -1;
    }
    void baseFontOutOfRangeKeepsPrevious()
    {
        QFETCH(int, size);
        MarkupModule m;
        QCOMPARE(m.BaseFontTag(qint16(size)), QString());
        QCOMPARE(m.BaseFontSize(), qint16(0));
        QCOMPARE(m.BaseFontTag(4), s("<basefont size = 4>") + crlf);
        QCOMPARE(m.BaseFontTag(qint16(size)), QString());
        QCOMPARE(m.BaseFontSize(), qint16(4));
        QVERIFY(!m.SetBaseFontSize(qint16(size)));
        QCOMPARE(m.BaseFontSize(), qint16(4));
    }

    // The base font inserted last decides, and a font size never resets it.
    void lastBaseFontDecides()
    {
        MarkupModule m;
        QCOMPARE(m.FontSizeTag(s("a"), 4, s("+")), s("<font size = +4>a</font>") + crlf);
        QCOMPARE(m.BaseFontTag(2), s("<basefont size = 2>") + crlf);
        QCOMPARE(m.BaseFontTag(7), s("<basefont size = 7>") + crlf);
        QCOMPARE(m.FontSizeTag(s("a"), 1, s("+")), s("<font size = 1>a</font>") + crlf);
        QCOMPARE(m.FontSizeTag(s("a"), 6, s("-")), s("<font size = -6>a</font>") + crlf);
        QCOMPARE(m.BaseFontSize(), qint16(7));
    }
};

QTEST_MAIN(AttributeBuildersTest)
#include "test_attributebuilders.moc"
