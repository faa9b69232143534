/*
 * Compares the strings returned by the static element builders of MarkupModule with literals. The
 * calls are made while the data table is being filled, so each row already holds a finished
 * result, and one short test method serves them all. The rows fix which builders end their element
 * with CR LF, that text goes in unescaped, and that an argument outside the accepted values gives
 * an empty string. Arguments left out are told apart from arguments that are present but empty.
 */
#include "markup/markupmodule.h"

#include <QApplication>
#include <QtTest>

using namespace vorni;

namespace {

// Added to an expected value where the element must end its line.
const QString crlf = QStringLiteral("\r\n");

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

class ElementBuildersTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each row. The builders must return their text without leaving a window open.
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void builds_data()
    {
        using M = MarkupModule;
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");

        // Bold and the headings end without a line break, so they can stand inside running text;
        // the other complete elements here end with CR LF.
        QTest::newRow("bold, nothing after") << M::WrapBold(s("abc")) << s("<b>abc</b>");
        QTest::newRow("bold, empty") << M::WrapBold(QString()) << s("<b></b>");
        QTest::newRow("underline") << M::WrapUnderline(s("abc")) << s("<u>abc</u>") + crlf;
        QTest::newRow("italic") << M::WrapItalic(s("abc")) << s("<i>abc</i>") + crlf;
        QTest::newRow("pre, text unescaped and untrimmed")
            << M::WrapPre(s(" a < b") + crlf + s("c ")) << s("<pre> a < b") + crlf + s("c </pre>") + crlf;
        QTest::newRow("html") << M::WrapHtml(s("x")) << s("<html>x</html>") + crlf;
        QTest::newRow("title, Japanese") << M::WrapTitle(s("日本語")) << s("<title>日本語</title>") + crlf;
        QTest::newRow("blink") << M::WrapBlink(s("x")) << s("<blink>x</blink>") + crlf;
        QTest::newRow("center, empty") << M::WrapCenter(QString()) << s("<center></center>") + crlf;
        QTest::newRow("address") << M::WrapAddress(s("a@b")) << s("<address>a@b</address>") + crlf;
        // One space is put on each side of the text, so an empty comment has two spaces between
        // its marks.
        QTest::newRow("comment, one space inside each mark") << M::WrapComment(s("note")) << s("<!-- note -->") + crlf;
        QTest::newRow("comment, empty") << M::WrapComment(QString()) << s("<!--  -->") + crlf;
        QTest::newRow("head block") << M::HeadBlock() << s("<head></head>") + crlf;
        // The start tag is left open after a space so that attributes can be appended. BodyClose
        // then supplies the closing bracket, the text and the end tag.
        QTest::newRow("body open") << M::BodyOpen() << s("<body ");
        QTest::newRow("body close") << M::BodyClose(s("t")) << s(">t</body>") + crlf;

        QTest::newRow("h1") << M::HeadingTag(1, s("Top")) << s("<h1>Top</h1>");
        QTest::newRow("h6") << M::HeadingTag(6, s("x")) << s("<h6>x</h6>");
        // Levels run from 1 to 6. Anything outside gives an empty string; it is not moved to the
        // nearest level.
        QTest::newRow("h0 empty") << M::HeadingTag(0, s("Top")) << QString();
        QTest::newRow("h7 empty") << M::HeadingTag(7, s("Top")) << QString();
        QTest::newRow("h-1 empty") << M::HeadingTag(-1, s("Top")) << QString();

        QTest::newRow("escape <") << M::EscapeMark(s("<")) << s("&lt;");
        QTest::newRow("escape >") << M::EscapeMark(s(">")) << s("&gt;");
        QTest::newRow("escape &") << M::EscapeMark(s("&")) << s("&amp;");
        QTest::newRow("escape quote") << M::EscapeMark(s("\"")) << s("&quot;");
        // The argument must be exactly one of the four marks. Longer text is not escaped character
        // by character but gives an empty string.
        QTest::newRow("escape <<") << M::EscapeMark(s("<<")) << QString();
        QTest::newRow("escape &x") << M::EscapeMark(s("&x")) << QString();
        QTest::newRow("escape a") << M::EscapeMark(s("a")) << QString();
        QTest::newRow("escape empty") << M::EscapeMark(QString()) << QString();

        QTest::newRow("br absent") << M::LineBreak() << s("<br>") + crlf;
        // The value is matched without regard to case and written in lower case. The accepted
        // values seen here are left, right and all.
        QTest::newRow("br Right lower-cased") << M::LineBreak(s("Right")) << s("<br clear = \"right\">") + crlf;
        QTest::newRow("br ALL") << M::LineBreak(s("ALL")) << s("<br clear = \"all\">") + crlf;
        QTest::newRow("br left") << M::LineBreak(s("left")) << s("<br clear = \"left\">") + crlf;
        QTest::newRow("br center empty") << M::LineBreak(s("center")) << QString();
        // An empty QString is a value that was given, and it names no side, so the result is
        // empty. The call without an argument, above, gives a plain br instead.
        QTest::newRow("br empty value empty") << M::LineBreak(QString()) << QString();

        QTest::newRow("p absent") << M::Paragraph() << s("<p>") + crlf;
        // Without an alignment the text is not used and only the start tag is written. Text and a
        // valid alignment are both needed for the full element.
        QTest::newRow("p text without alignment") << M::Paragraph(s("Hello")) << s("<p>") + crlf;
        QTest::newRow("p alignment without text") << M::Paragraph(std::nullopt, s("left")) << s("<p>") + crlf;
        QTest::newRow("p LEFT") << M::Paragraph(s("Hello"), s("LEFT")) << s("<p align = \"left\">Hello</p>") + crlf;
        QTest::newRow("p Center, text unchanged")
            << M::Paragraph(s(" A<b "), s("Center")) << s("<p align = \"center\"> A<b </p>") + crlf;
        // Empty text is still text that was given, so the element is written in full with nothing
        // between its tags.
        QTest::newRow("p right, empty text") << M::Paragraph(QString(), s("right")) << s("<p align = \"right\"></p>") + crlf;
        QTest::newRow("p middle empty") << M::Paragraph(s("Hello"), s("middle")) << QString();
        QTest::newRow("p empty alignment empty") << M::Paragraph(s("Hello"), QString()) << QString();

        // The tag is spelled Hr when no argument is given and hr when one is, even an empty one.
        // Pages compared as text would show the difference.
        QTest::newRow("hr absent") << M::HorizontalRule() << s("<Hr>") + crlf;
        QTest::newRow("hr empty attributes") << M::HorizontalRule(QString()) << s("<hr>") + crlf;
        QTest::newRow("hr noshade") << M::HorizontalRule(s(" noshade")) << s("<hr noshade>") + crlf;
        QTest::newRow("hr attributes unchanged")
            << M::HorizontalRule(s(" size = 5 Width = \"50%\"")) << s("<hr size = 5 Width = \"50%\">") + crlf;

        QTest::newRow("char at 1") << M::CharAt(s("abc"), 1) << s("a");
        // Positions count from 1, so 3 is the last character of abc and 4 is past the end, which
        // gives an empty string.
        QTest::newRow("char at 3") << M::CharAt(s("abc"), 3) << s("c");
        QTest::newRow("char one past the end") << M::CharAt(s("abc"), 4) << QString();
        QTest::newRow("char in empty text") << M::CharAt(QString(), 1) << QString();
        // Counted in QString characters, not bytes: 本 is the second although 日 takes three bytes
        // in UTF-8.
        QTest::newRow("char Japanese counts one") << M::CharAt(s("日本語"), 2) << s("本");
    }
    void builds()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }
};

QTEST_MAIN(ElementBuildersTest)
#include "test_elementbuilders.moc"
