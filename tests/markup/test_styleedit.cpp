#include "markup/styleedit.h"

#include <QtTest>

using namespace vorni;

namespace {

QString applied(const QString &page, const TextEdit &edit)
{
    return QString(page).replace(edit.position, edit.length, edit.text);
}

const QList<CssDeclaration> kRed{{QStringLiteral("color"), QStringLiteral("#FF0000")}};
const QString kHead = QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>t</title>\r\n");
const QString kBody = QStringLiteral("</head>\r\n<body>\r\n</body>\r\n</html>\r\n");

} // namespace

class StyleEditTest : public QObject
{
    Q_OBJECT
private slots:
    void startTag_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<qsizetype>("position");
        QTest::addColumn<qsizetype>("end");
        QTest::newRow("plain") << "<html><body>x" << qsizetype(6) << qsizetype(12);
        QTest::newRow("upper case") << "<BODY>" << qsizetype(0) << qsizetype(6);
        QTest::newRow("in a comment first") << "<!-- <body> --><body class=x>" << qsizetype(15) << qsizetype(29);
        QTest::newRow("longer name first") << "<bodyx><body>" << qsizetype(7) << qsizetype(13);
        QTest::newRow("quoted >") << "<body title=\">\" style='a>b'>x" << qsizetype(0) << qsizetype(28);
        QTest::newRow("self-closing slash") << "<body/>" << qsizetype(0) << qsizetype(7);
        QTest::newRow("no end") << "<body class=\"x>" << qsizetype(-1) << qsizetype(-1);
        QTest::newRow("name at the very end") << "x<body" << qsizetype(-1) << qsizetype(-1);
        QTest::newRow("unclosed comment") << "<!-- <body>" << qsizetype(-1) << qsizetype(-1);
        QTest::newRow("none") << "<html></html>" << qsizetype(-1) << qsizetype(-1);
    }
    void startTag()
    {
        QFETCH(QString, page);
        QFETCH(qsizetype, position);
        QFETCH(qsizetype, end);
        const std::optional<StartTag> tag = findStartTag(page, QLatin1StringView("body"));
        QCOMPARE(tag ? tag->position : -1, position);
        QCOMPARE(tag ? tag->end : -1, end);
    }

    void declarations_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "color: #FF0000";
        QTest::newRow("replaced") << "color: red" << "color: #FF0000";
        QTest::newRow("replaced in place, letter case aside")
            << "font-size: small; COLOR: red; margin: 0;" << "font-size: small; color: #FF0000; margin: 0";
        QTest::newRow("a second one goes") << "color: red; x: y; color: blue" << "color: #FF0000; x: y";
        QTest::newRow("appended") << " margin : 0 " << "margin : 0; color: #FF0000";
        QTest::newRow("longer property names are others") << "background-color: red" << "background-color: red; color: #FF0000";
        QTest::newRow("; inside url() and strings")
            << "background-image: url(a;b.png); font-family: \"x;y\"" << "background-image: url(a;b.png); font-family: \"x;y\"; color: #FF0000";
        QTest::newRow("removed") << "background-attachment: fixed; color: #FF0000" << "color: #FF0000";
    }
    void declarations()
    {
        QFETCH(QString, list);
        QFETCH(QString, expected);
        QCOMPARE(withDeclarations(list, kRed, {QStringLiteral("Background-Attachment")}), expected);
    }

    void styleAttribute_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none yet") << "<html><body>x" << "<html><body style=\"color: #FF0000\">x";
        QTest::newRow("after the name, before others") << "<body class=\"a\">" << "<body style=\"color: #FF0000\" class=\"a\">";
        QTest::newRow("joins the declarations") << "<body style=\"font-size: small\">"
                                               << "<body style=\"font-size: small; color: #FF0000\">";
        QTest::newRow("replaces its colour") << "<body id=b style=\"color: red\" class=c>"
                                            << "<body id=b style=\"color: #FF0000\" class=c>";
        QTest::newRow("single quotes become double") << "<body style='font-family: \"A\"'>"
                                                    << "<body style=\"font-family: &quot;A&quot;; color: #FF0000\">";
        QTest::newRow("unquoted, upper case") << "<BODY STYLE=color:red>" << "<BODY style=\"color: #FF0000\">";
        QTest::newRow("without a value") << "<body style>" << "<body style=\"color: #FF0000\">";
        QTest::newRow("line breaks in the tag") << "<body\r\nclass=a\r\n>" << "<body style=\"color: #FF0000\"\r\nclass=a\r\n>";
    }
    void styleAttribute()
    {
        QFETCH(QString, page);
        QFETCH(QString, expected);
        const std::optional<StartTag> tag = findStartTag(page, QLatin1StringView("body"));
        QVERIFY(tag);
        QCOMPARE(applied(page, styleAttributeEdit(page, *tag, kRed)), expected);
    }

    // The three link colours keep the order :link, :visited, :active, in which a later
    // rule wins over an earlier one of the same weight, as the body attributes did.
    void headRule_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        const QString rule = QStringLiteral("a:link { color: #FF0000; }\r\n");
        QTest::newRow("new style element") << kHead + kBody
                                           << kHead + "<style>\r\n" + rule + "</style>\r\n" + kBody;
        QTest::newRow("joins the style element")
            << kHead + "<style>\r\np { margin: 0 }\r\n</style>\r\n" + kBody
            << kHead + "<style>\r\np { margin: 0 }\r\n" + rule + "</style>\r\n" + kBody;
        QTest::newRow("updates the rule")
            << kHead + "<style>\r\nA:Link{color:blue;text-decoration:none}\r\n</style>\r\n" + kBody
            << kHead + "<style>\r\nA:Link{ color: #FF0000; text-decoration:none; }\r\n</style>\r\n" + kBody;
        QTest::newRow("before the later ones")
            << kHead + "<style>\r\np { }\r\na:active { color: blue; }\r\na:visited { color: green; }\r\n</style>\r\n" + kBody
            << kHead + "<style>\r\np { }\r\n" + rule + "a:active { color: blue; }\r\na:visited { color: green; }\r\n</style>\r\n" + kBody;
        QTest::newRow("a rule inside @media is not the one")
            << kHead + "<style>\r\n@media print { a:link { color: black } }\r\n</style>\r\n" + kBody
            << kHead + "<style>\r\n@media print { a:link { color: black } }\r\n" + rule + "</style>\r\n" + kBody;
        QTest::newRow("comment and wrapper of an old sheet")
            << kHead + "<style><!--\r\n/* a:link { } */ a:link { color: blue }\r\n--></style>\r\n" + kBody
            << kHead + "<style><!--\r\n/* a:link { } */ a:link { color: #FF0000; }\r\n--></style>\r\n" + kBody;
        QTest::newRow("a sheet for print only is left alone")
            << kHead + "<style media=\"print\">\r\n</style>\r\n" + kBody
            << kHead + "<style media=\"print\">\r\n</style>\r\n<style>\r\n" + rule + "</style>\r\n" + kBody;
        QTest::newRow("a style element commented out")
            << kHead + "<!-- <style>\r\n</style> -->\r\n" + kBody
            << kHead + "<!-- <style>\r\n</style> -->\r\n<style>\r\n" + rule + "</style>\r\n" + kBody;
        QTest::newRow("on one line") << "<head><title>t</title></head><body>"
                                     << "<head><title>t</title>\r\n<style>\r\n" + rule + "</style>\r\n</head><body>";
        QTest::newRow("empty sheet on one line") << "<head><style></style></head>"
                                                 << "<head><style>\r\n" + rule + "</style></head>";
        QTest::newRow("no head element, a body") << "<!DOCTYPE html>\r\n<title>t</title>\r\n<body>"
                                                 << "<!DOCTYPE html>\r\n<title>t</title>\r\n<style>\r\n" + rule + "</style>\r\n<body>";
        QTest::newRow("a style element in the body is not the head's")
            << "<head></head><body><style></style>" << "<head>\r\n<style>\r\n" + rule + "</style>\r\n</head><body><style></style>";
    }
    void headRule()
    {
        QFETCH(QString, page);
        QFETCH(QString, expected);
        const std::optional<TextEdit> edit = headRuleEdit(page, QStringLiteral("a:link"), kRed,
                                                          {QStringLiteral("a:visited"), QStringLiteral("a:active")});
        QVERIFY(edit);
        QCOMPARE(applied(page, *edit), expected);
    }

    void noHeadNoRule()
    {
        QVERIFY(!headRuleEdit(QStringLiteral("<p>x</p>"), QStringLiteral("a:link"), kRed));
        QVERIFY(!headRulesOnceEdit(QStringLiteral("<p>x</p>"), QStringLiteral(".blink"), QStringLiteral(".blink { }\r\n")));
    }

    void rulesOnce()
    {
        const QString rules = QStringLiteral(".blink { x: y; }\r\n@keyframes blink { 50% { z: w; } }\r\n");
        const QString page = kHead + kBody;
        const std::optional<TextEdit> first = headRulesOnceEdit(page, QStringLiteral(".blink"), rules);
        QVERIFY(first);
        const QString once = applied(page, *first);
        QCOMPARE(once, kHead + "<style>\r\n" + rules + "</style>\r\n" + kBody);
        const std::optional<TextEdit> second = headRulesOnceEdit(once, QStringLiteral(".BLINK"), rules);
        QVERIFY(second);
        QCOMPARE(second->length, 0);
        QVERIFY(second->text.isEmpty());
    }
};

QTEST_GUILESS_MAIN(StyleEditTest)
#include "test_styleedit.moc"
