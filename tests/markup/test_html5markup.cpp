#include "markup/html5markup.h"

#include <QtTest>

using namespace vorni;
using namespace vorni::html5;

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const QString crlf = QStringLiteral("\r\n");

} // namespace

class Html5MarkupTest : public QObject
{
    Q_OBJECT
private slots:
    void builds_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("colour") << cssColour(33023) << s("#FF8000");
        QTest::newRow("colour, low digits") << cssColour(658188) << s("#0C0B0A");
        QTest::newRow("colour, blue") << cssColour(16711680) << s("#0000FF");
        for (int size = 0; size <= 8; ++size) {
            static const char *const keywords[] = {"", "x-small", "small", "medium", "large", "x-large", "xx-large", "xxx-large", ""};
            QTest::addRow("keyword %d", size) << fontSizeKeyword(size) << s(keywords[size]);
        }
        QTest::newRow("url") << cssUrl(s("img/a%20b.png")) << s("url('img/a%20b.png')");
        QTest::newRow("url, marks that end it") << cssUrl(s("it's(1).png")) << s("url('it%27s%281%29.png')");
        QTest::newRow("centered") << centered(s("abc")) << s("<div style=\"text-align: center\">abc</div>") + crlf;
        QTest::newRow("centered, empty") << centered(QString()) << s("<div style=\"text-align: center\"></div>") + crlf;
        QTest::newRow("left") << alignedParagraph(s("a"), s("LEFT")) << s("<p style=\"text-align: left\">a</p>") + crlf;
        QTest::newRow("right") << alignedParagraph(s("a"), s("right")) << s("<p style=\"text-align: right\">a</p>") + crlf;
        QTest::newRow("paragraph, other alignment") << alignedParagraph(s("a"), s("middle")) << QString();
        QTest::newRow("clear all") << clearingBreak(s("ALL")) << s("<br style=\"clear: both\">") + crlf;
        QTest::newRow("clear left") << clearingBreak(s("left")) << s("<br style=\"clear: left\">") + crlf;
        QTest::newRow("clear right") << clearingBreak(s("Right")) << s("<br style=\"clear: right\">") + crlf;
        QTest::newRow("clear other") << clearingBreak(s("center")) << QString();
        QTest::newRow("rule, defaults") << horizontalRule(2, 100, Alignment::None, false) << s("<hr>") + crlf;
        QTest::newRow("rule, every choice") << horizontalRule(5, 50, Alignment::Left, true)
                                            << s("<hr style=\"height: 3px; width: 50%; margin-left: 0; margin-right: auto; "
                                                 "border-style: solid; background-color: gray\">") + crlf;
        QTest::newRow("rule, right") << horizontalRule(2, 100, Alignment::Right, false)
                                     << s("<hr style=\"margin-left: auto; margin-right: 0\">") + crlf;
        QTest::newRow("rule, thickness 1") << horizontalRule(1, 100, Alignment::None, false)
                                           << s("<hr style=\"border-bottom-width: 0\">") + crlf;
        QTest::newRow("rule, thickness 3") << horizontalRule(3, 100, Alignment::None, false) << s("<hr style=\"height: 1px\">") + crlf;
        QTest::newRow("rule, no shade alone") << horizontalRule(2, 100, Alignment::None, true)
                                              << s("<hr style=\"border-style: solid; background-color: gray\">") + crlf;
        QTest::newRow("font size") << fontSize(s("a"), 1) << s("<span style=\"font-size: x-small\">a</span>") + crlf;
        QTest::newRow("font size 7") << fontSize(s("a"), 7) << s("<span style=\"font-size: xxx-large\">a</span>") + crlf;
        QTest::newRow("font size 0") << fontSize(s("a"), 0) << QString();
        QTest::newRow("font colour") << fontColour(s("a"), 255) << s("<span style=\"color: #FF0000\">a</span>") + crlf;
        QTest::newRow("image") << image(s("a.png"), s("Logo"), QSize(40, 30), Alignment::None)
                               << s("<img src=\"a.png\" alt=\"Logo\" width=\"40\" height=\"30\">");
        QTest::newRow("image, left, alt escaped") << image(s("img/a.png"), s("\"A\" & <B>"), QSize(1, 2), Alignment::Left)
                                                  << s("<img src=\"img/a.png\" alt=\"&quot;A&quot; &amp; &lt;B&gt;\" width=\"1\" "
                                                       "height=\"2\" style=\"float: left; margin-right: 3px\">");
        QTest::newRow("image, size not known, right") << image(s("a.svg"), QString(), QSize(), Alignment::Right)
                                                      << s("<img src=\"a.svg\" alt=\"\" style=\"float: right; margin-left: 3px\">");
        QTest::newRow("image, empty") << image(QString(), s("x"), QSize(1, 1), Alignment::None) << QString();
        QTest::newRow("jump target") << jumpTarget(s("top"), s("Top")) << s("<a id=\"top\">Top</a>") + crlf;
        QTest::newRow("sound") << sound(s("tune.mp3")) << s("<audio src=\"tune.mp3\" controls loop></audio>") + crlf;
        QTest::newRow("sound, empty") << sound(QString()) << QString();
        QTest::newRow("charset") << charsetDeclaration(TextEncoding::Utf8) << s("<meta charset=\"UTF-8\">") + crlf;
        QTest::newRow("charset, BOM") << charsetDeclaration(TextEncoding::Utf8Bom) << s("<meta charset=\"UTF-8\">") + crlf;
        QTest::newRow("charset, Shift-JIS") << charsetDeclaration(TextEncoding::Cp932) << s("<meta charset=\"Shift_JIS\">") + crlf;
        QTest::newRow("body") << body(s("color: #000000"), s("x")) << s("<body style=\"color: #000000\">x</body>") + crlf;
        QTest::newRow("blinking") << blinking(s("a")) << s("<span class=\"blink\">a</span>") + crlf;
        QTest::newRow("scrolling") << scrolling(s("a")) << s("<div class=\"marquee\"><span>a</span></div>") + crlf;
    }
    void builds()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void table_data()
    {
        QTest::addColumn<QString>("csv");
        QTest::addColumn<bool>("border");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("below");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << s("a,b\r\nc") << false << 0 << QString() << false
                               << s("<table>\r\n<tr>\r\n<td>a</td>\r\n<td>b</td>\r\n</tr>\r\n<tr>\r\n<td>c</td>\r\n</tr>\r\n</table>\r\n");
        QTest::newRow("worked example") << s("Name,Price\r\n\"Apple, red\",100\r\n") << true << 0 << s("Fruit") << true
                                        << s("<table style=\"border: 1px outset\">\r\n"
                                             "<caption style=\"caption-side: bottom\">Fruit</caption>\r\n"
                                             "<tr>\r\n<td style=\"border: 1px inset\">Name</td>\r\n<td style=\"border: 1px inset\">Price</td>\r\n</tr>\r\n"
                                             "<tr>\r\n<td style=\"border: 1px inset\">Apple, red</td>\r\n"
                                             "<td style=\"border: 1px inset\">100</td>\r\n</tr>\r\n</table>\r\n");
        QTest::newRow("empty lines make no rows") << s("\r\na\n\n,\r\rb,") << false << 1 << s("T") << false
                                                  << s("<table style=\"float: left\">\r\n<caption>T</caption>\r\n"
                                                       "<tr>\r\n<td>a</td>\r\n</tr>\r\n<tr>\r\n<td></td>\r\n</tr>\r\n"
                                                       "<tr>\r\n<td>b</td>\r\n</tr>\r\n</table>\r\n");
        QTest::newRow("right, border, empty cell between") << s("x,,y") << true << 2 << QString() << true
                                                           << s("<table style=\"border: 1px outset; float: right\">\r\n<tr>\r\n"
                                                                "<td style=\"border: 1px inset\">x</td>\r\n<td style=\"border: 1px inset\"></td>\r\n"
                                                                "<td style=\"border: 1px inset\">y</td>\r\n</tr>\r\n</table>\r\n");
        QTest::newRow("empty") << QString() << false << 0 << QString() << false << s("<table>\r\n</table>\r\n");
        QTest::newRow("cells written unchanged") << s("a<b,&c") << false << 0 << QString() << false
                                                 << s("<table>\r\n<tr>\r\n<td>a<b</td>\r\n<td>&c</td>\r\n</tr>\r\n</table>\r\n");
    }
    void table()
    {
        QFETCH(QString, csv);
        QFETCH(bool, border);
        QFETCH(int, alignment);
        QFETCH(QString, caption);
        QFETCH(bool, below);
        QFETCH(QString, expected);
        QCOMPARE(csvTable(csv, border, Alignment(alignment), caption, below), expected);
    }

    // A long line of many cells grows the output in place.
    void longLine()
    {
        const QString line = QStringLiteral("a,").repeated(5000);
        const QString table = csvTable(line, true, Alignment::None, QString(), false);
        QCOMPARE(table.count(QStringLiteral("<td style=\"border: 1px inset\">a</td>\r\n")), 5000);
        QVERIFY(table.endsWith(QStringLiteral("</td>\r\n</tr>\r\n</table>\r\n")));
    }
};

QTEST_GUILESS_MAIN(Html5MarkupTest)
#include "test_html5markup.moc"
