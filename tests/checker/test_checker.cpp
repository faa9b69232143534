#include "checker/checker.h"
#include "checker/markupcheck.h"
#include "checker/textlines.h"
#include "checkertext.h"
#include "platform/messages.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace vorni;
using namespace vorni::test;

namespace {

struct PageRow
{
    const char *name;
    QString page;
    QStringList expected;
};

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// One page for each finding of tidy's the checker words itself, and the findings
// it gives in full.
QList<PageRow> pageRows()
{
    return {
        {"unclosed element", html5(s("<div>a")), {s("3:1 警告 </div> がありません")}},
        {"element closed by another", html5(s("<a href=\"x\"><a href=\"y\">z</a></a>")),
         {s("3:1 警告 <a> の前に </a> がありません"), s("3:30 警告 ここに置けない </a> があります")}},
        {"misnested end tag", html5(s("<b>a</i></b>")),
         {s("3:1 警告 終了タグ </i> が開いている要素と合っていません"), s("3:9 警告 ここに置けない </b> があります")}},
        {"stray end tag", html5(s("<p>x</b></p>")), {s("3:5 警告 ここに置けない </b> があります")}},
        {"form in a form", html5(s("<form><form></form></form>")),
         {s("3:1 警告 中身のない <form> があります"), s("3:7 警告 <form> を入れ子にしてはいけません"),
          s("3:7 警告 中身のない <form> があります")}},
        {"emphasis in itself", html5(s("<em><em>x</em></em>")), {s("3:1 警告 強調の <em> が二重になっています")}},
        {"paragraph in a table", html5(s("<table><tr><td>x</td></tr><p>y</p></table>")),
         {s("3:1 情報 <table> は前にも出てきています"), s("3:27 警告 <p> は <table> の中に置けません")}},
        {"cell without a row", html5(s("<table><td>x</td></table>")), {s("3:8 警告 <tr> がありません")}},
        {"start tag for an end tag", html5(s("<b>x<b>")), {s("3:1 警告 <b> は </b> の書き誤りのようです")}},
        {"unknown element", html5(s("<foo>x</foo>")),
         {s("3:1 エラー <foo> は知られていない要素です"), s("3:1 警告 ここに置けない <foo> があります"),
          s("3:7 警告 ここに置けない </foo> があります")}},
        {"unknown element with a hyphen", html5(s("<my-tag>x</my-tag>")),
         {s("3:1 エラー <my-tag> は知られていない要素です"), s("3:1 警告 ここに置けない <my-tag> があります"),
          s("3:10 警告 ここに置けない </my-tag> があります")}},
        {"element of one browser", html5(s("<blink>x</blink>")), {s("3:1 警告 <blink> は標準にない要素です")}},
        {"unknown attribute", html5(s("<p bogus=\"y\">x</p>")), {s("3:1 警告 <p> の属性 bogus は標準にない属性です")}},
        {"attribute gone from HTML5", html5(s("<p align=\"center\">x</p>")),
         {s("3:1 警告 <p> の属性 align は HTML5 では使えません")}},
        {"attribute value", html5(s("<input type=\"bogus\">")),
         {s("3:1 警告 <input> の属性 type の値 \"bogus\" は正しくありません")}},
        {"attribute twice", html5(s("<p class=\"a\" class=\"b\">x</p>")),
         {s("3:1 警告 <p> に属性 class が二度あります (値 \"a\" は使われません)")}},
        {"attribute without a value", html5(s("<img src=\"a.png\" alt=\"\" usemap>")),
         {s("3:1 警告 <img> の属性 usemap に値がありません")}},
        {"image without alt", html5(s("<img src=\"a.png\">")), {s("3:1 警告 <img> に alt 属性がありません")}},
        {"value without quotes", html5(s("<p title=a>x</p>")), {s("3:1 情報 属性 title の値が引用符で囲まれていません")}},
        {"equals sign without a name", html5(s("<p = \"a\">x</p>")),
         {s("3:1 警告 <p> に属性名のない = があります"), s("3:1 警告 <p> に余分な引用符があります"),
          s("3:1 警告 <p> の属性の値を閉じる引用符がありません")}},
        {"quote mark too many", html5(s("<p title=\"a\"\">x</p>")), {s("3:1 警告 <p> に余分な引用符があります")}},
        {"tag without its >", html5(s("<p title=\"a\"<b>x</b></p>")), {s("3:1 警告 <p> のタグを閉じる > がありません")}},
        {"value running to the end", html5(s("<p title=\"a b=c>x</p>\r\n<p>y</p>")),
         {s("6:1 警告 <p> の属性の途中でファイルが終わっています"), s("6:1 警告 属性の値を閉じる引用符がないようです")}},
        {"elements gone from HTML5", html5(s("<center>x</center><font>y</font>")),
         {s("3:1 警告 <center> は HTML5 で廃止された要素です"), s("3:19 警告 <font> は HTML5 で廃止された要素です")}},
        {"obsolete element", html5(s("<xmp>x</xmp>")), {s("3:1 警告 <xmp> は廃止された要素です (代わりは <pre>)")}},
        {"table summary", html5(s("<table summary=\"x\"><tr><td>a</td></tr></table>")),
         {s("3:1 警告 <table> の summary 属性は HTML5 で廃止されました")}},
        {"id twice", html5(s("<div id=\"a\"></div><div id=\"a\">x</div>")),
         {s("3:19 警告 <div> の id \"a\" はすでにほかの要素で使われています")}},
        {"bad character references", html5(s("<p>&foo; &copy x</p>")),
         {s("3:4 警告 &foo は知られていない文字参照か、&amp; と書くべき & です"), s("3:10 警告 文字参照 &copy が ; で終わっていません")}},
        {"&apos; in HTML 4.01", html401(s("<p>&apos;</p>")), {s("3:4 警告 &apos; は XML と XHTML でしか使えません")}},
        {"hyphens in a comment", html401(s("<!-- a -- b -->")), {s("3:8 情報 コメントの中に - が続いています")}},
        {"comment to the end", html5(s("<!-- a")),
         {s("3:1 エラー コメントが閉じられないままファイルが終わっています")}},
        {"no doctype", s("<html><head><title>t</title></head><body><p>x</p></body></html>"),
         {s("1:1 警告 <!DOCTYPE> 宣言がありません")}},
        {"no title", s("<!DOCTYPE html>\r\n<html><head></head><body><p>x</p></body></html>"),
         {s("2:7 警告 <title> 要素がありません")}},
        {"two titles", s("<!DOCTYPE html>\r\n<html><head><title>t</title><title>u</title></head><body>\r\n<p>x</p>\r\n</body></html>"),
         {s("2:7 警告 title 要素が多すぎます"), s("2:7 情報 <head> は前にも出てきています")}},
        {"content after the body", s("<!DOCTYPE html>\r\n<html><head><title>t</title></head><body>\r\n<p>x</p>\r\n</body></html>\r\n<p>y</p>\r\n"),
         {s("2:36 警告 </body> の後に内容があります")}},
        {"doctype after elements", s("<p>x</p>\r\n<!DOCTYPE html>\r\n<html><head><title>t</title></head><body><p>y</p></body></html>"),
         {s("1:1 警告 <!DOCTYPE> 宣言がありません"), s("1:1 警告 <body> が省略されています"),
          s("1:1 警告 <!DOCTYPE> が要素の後にあります"), s("1:1 情報 <body> は前にも出てきています"),
          s("1:1 情報 <body> は前にも出てきています"), s("1:1 情報 <body> は前にも出てきています"),
          s("3:1 警告 ここに置けない <html> があります"), s("3:7 警告 <head> は <body> の中に置けません"),
          s("3:13 警告 <title> は <body> の中に置けません"), s("3:29 警告 </head> は <body> の中に置けません"),
          s("3:36 警告 ここに置けない <body> があります")}},
        {"malformed doctype", s("<!DOCTYPE>\r\n<html><head><title>t</title></head><body><p>x</p></body></html>"),
         {s("1:1 警告 <!DOCTYPE> 宣言の書き方が正しくありません"), s("2:1 警告 ここに置けない <html> があります")}},
        // In tidy's words: the checker has none of its own for it.
        {"untranslated finding", html5(s("<p>&#xD800;</p>")),
         {s("3:4 警告 Leading (High) surrogate pair U+D800, with no trailing (Low) entity, replaced with U+FFFD.")}},
    };
}

QList<Finding> check(const QString &page)
{
    CheckRequest request;
    request.text = page;
    request.encoding = TextEncoding::Utf8;
    return checkPage(request).findings;
}

} // namespace

class CheckerTest : public QObject
{
    Q_OBJECT
private slots:
    void findings_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("expected");
        for (const PageRow &r : pageRows())
            QTest::newRow(r.name) << r.page << r.expected;
    }
    void findings()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(check(page)), expected);
    }

    // Each of the checker's own wordings of tidy's findings shows in the table above.
    void everyWordingShown()
    {
        QSet<QString> shown;
        for (const PageRow &r : pageRows()) {
            for (const Finding &f : check(r.page))
                shown.insert(f.code);
        }
        for (const messages::TidyFindingText &t : messages::kTidyFindingTexts)
            QVERIFY2(shown.contains(QLatin1StringView(t.key)), t.key);
    }

    void rules_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("asTransitional");
        QTest::newRow("HTML5") << html5(QString()) << "HTML5" << false;
        QTest::newRow("HTML5, legacy-compat") << QStringLiteral("<!doctype html system 'about:legacy-compat'><p>x")
                                              << "HTML5" << false;
        QTest::newRow("no doctype") << QStringLiteral("<html><body>x</body></html>") << "HTML 4.01 Transitional" << true;
        QTest::newRow("HTML 4.01 Strict") << html401(QString()) << "HTML 4.01" << false;
        QTest::newRow("XHTML after a comment")
            << QStringLiteral("<!-- top -->\r\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                              "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\r\n<html></html>")
            << "XHTML 1.0 Strict" << false;
        QTest::newRow("doctype of no DTD") << QStringLiteral("<!DOCTYPE html PUBLIC \"foo\"><p>x")
                                           << messages::checkerRulesOfDoctype() << false;
        QTest::newRow("doctype below an element") << QStringLiteral("<p>x</p><!DOCTYPE html>")
                                                  << "HTML 4.01 Transitional" << true;
    }
    void rules()
    {
        QFETCH(QString, page);
        QFETCH(QString, rules);
        QFETCH(bool, asTransitional);
        const MarkupRules r = markupRules(page);
        QCOMPARE(r.name, rules);
        QCOMPARE(r.tidyOptions.contains(std::pair<QByteArray, QByteArray>("doctype", "transitional")), asTransitional);
        CheckRequest request;
        request.text = page;
        QCOMPARE(checkPage(request).rules, rules);
    }

    // An old page without a doctype is checked as HTML 4.01 Transitional: its fonts and
    // centred lines are no faults, as they would be in HTML5.
    void classicPageNotFlooded()
    {
        const QString body = QStringLiteral("<body bgcolor=\"#ffffff\"><center><font size=\"+1\">x</font></center>"
                                            "<table border=\"1\" bgcolor=\"red\"><tr><td nowrap>a</td></tr></table></body>");
        const QString classic = QStringLiteral("<html><head><title>t</title></head>") + body + QStringLiteral("</html>");
        QCOMPARE(describe(check(classic)), QStringList{s("1:1 警告 <!DOCTYPE> 宣言がありません")});
        const QList<Finding> asHtml5 = check(QStringLiteral("<!DOCTYPE html><html><head><title>t</title></head>") + body
                                             + QStringLiteral("</html>"));
        QVERIFY(std::count_if(asHtml5.cbegin(), asHtml5.cend(), [](const Finding &f) { return f.code == "REMOVED_HTML5"; }) == 2);
    }

    void tidyPositions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("position");
        const QString crlf = QStringLiteral("ab\r\ncd\r\nef");
        QTest::newRow("first column") << crlf << 1 << 1 << 0;
        QTest::newRow("past a CR LF") << crlf << 2 << 2 << 5;
        QTest::newRow("last line, no line end") << crlf << 3 << 2 << 9;
        QTest::newRow("past the line's end") << crlf << 2 << 9 << 6;
        QTest::newRow("past the last line's end") << crlf << 3 << 9 << 10;
        QTest::newRow("line past the text") << crlf << 7 << 1 << 10;
        QTest::newRow("the document") << crlf << 0 << 0 << 0;
        QTest::newRow("lone CR and LF") << QStringLiteral("a\rb\nc") << 3 << 1 << 4;
        // Tidy counts a tab to the next stop of eight.
        QTest::newRow("after a tab") << QStringLiteral("ab\tc") << 1 << 9 << 3;
        QTest::newRow("inside a tab") << QStringLiteral("ab\tc") << 1 << 5 << 2;
        QTest::newRow("after two tabs") << QStringLiteral("a\t\tx") << 1 << 17 << 3;
        QTest::newRow("after a surrogate pair") << QString::fromUtf8("😀x") << 1 << 2 << 2;
        QTest::newRow("after Japanese") << QString::fromUtf8("日本語x") << 1 << 4 << 3;
        QTest::newRow("byte order mark at the start") << (QChar(0xFEFF) + QStringLiteral("ab")) << 1 << 2 << 2;
        QTest::newRow("byte order mark further on") << (QStringLiteral("a") + QChar(0xFEFF) + QStringLiteral("b")) << 1 << 3 << 2;
    }
    void tidyPositions()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(int, position);
        QCOMPARE(TextLines(text).tidyPosition(line, column, 8), qsizetype(position));
    }

    // Lines and columns as the status line counts them, also on a long line walked once.
    void placeAll()
    {
        QString text = QStringLiteral("ab\r\n");
        for (int i = 0; i < 5000; ++i)
            text += QString::fromUtf8("😀");
        text += QStringLiteral("x\r\nlast");
        QList<Finding> findings;
        for (qsizetype pos : {qsizetype(text.size()), qsizetype(2 + 2 + 2 * 4000), qsizetype(0), qsizetype(4), qsizetype(2 + 2 + 2 * 5000)}) {
            Finding f;
            f.position = pos;
            findings << f;
        }
        TextLines(text).placeAll(findings);
        QStringList places;
        for (const Finding &f : findings)
            places << QStringLiteral("%1@%2:%3").arg(f.position).arg(f.line).arg(f.column);
        QCOMPARE(places, (QStringList{"0@1:1", "4@2:1", "8004@2:4001", "10004@2:5001", QStringLiteral("%1@3:5").arg(text.size())}));
    }

    // A line of 12,000 characters, as minified pages have them, and a fault near its end.
    void longLine()
    {
        QString line;
        while (line.size() < 12000)
            line += QString::fromUtf8("<span>本文 😀 text</span>");
        const QString page = html5(line + QStringLiteral("<foo>x</foo>"));
        const QList<Finding> findings = check(page);
        QVERIFY(!findings.isEmpty());
        const Finding &unknown = findings.first();
        QCOMPARE(unknown.code, QStringLiteral("UNKNOWN_ELEMENT"));
        QCOMPARE(page.mid(unknown.position, 5), QStringLiteral("<foo>"));
        QCOMPARE(unknown.line, 3);
        QCOMPARE(unknown.column, line.size() - line.count(QString::fromUtf8("😀")) + 1);
    }

    // Whatever the text, every finding points inside it, and at a character's start.
    void positionsInsideText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("only a line end") << QStringLiteral("\r\n");
        QTest::newRow("cut in a tag") << QStringLiteral("<p>x\r\n<div clas");
        QTest::newRow("NUL and controls") << QStringLiteral("<p>a") + QChar(0) + QStringLiteral("\x01\x1f<b>\r\n");
        QTest::newRow("lone surrogates") << QStringLiteral("<p>") + QChar(0xD800) + QStringLiteral("<b>") + QChar(0xDC00) + QStringLiteral("<i>");
        QTest::newRow("binary-looking") << QString::fromLatin1("\xff\xfe<\x80\x81>\t\t<<<>>>&&&#;");
    }
    void positionsInsideText()
    {
        QFETCH(QString, text);
        for (const Finding &f : check(text)) {
            QVERIFY2(f.position >= 0 && f.position <= text.size(), qPrintable(describe(f)));
            QVERIFY(!(f.position > 0 && f.position < text.size() && text[f.position - 1] == u'\r' && text[f.position] == u'\n'));
            QVERIFY(!(f.position > 0 && f.position < text.size() && text[f.position].isLowSurrogate() && text[f.position - 1].isHighSurrogate()));
        }
    }

    // A page tidy cannot check (here: rules it does not know) gives one row saying so.
    void tidyFailure()
    {
        MarkupRules rules;
        rules.name = QStringLiteral("HTML5");
        rules.tidyOptions = {{"no-such-option", "1"}};
        const QList<Finding> findings = checkMarkup(html5(QStringLiteral("<foo>")), rules);
        QCOMPARE(findings.size(), 1);
        QCOMPARE(findings[0].kind, FindingKind::Error);
        QCOMPARE(findings[0].position, 0);
        QCOMPARE(findings[0].code, kCheckFailedCode);
        QVERIFY(findings[0].message.startsWith(s("HTMLを検査できませんでした")));
    }

    // Tidy prints nothing of its own and writes no file, neither where the program
    // stands nor in the home folder where it might keep a configuration.
    void quietAndDiskless()
    {
        QTemporaryDir home;
        QTemporaryDir work;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(work.path());
        QTemporaryFile err;
        QVERIFY(err.open());
        fflush(stderr);
        const int saved = dup(2);
        dup2(err.handle(), 2);
        const QList<Finding> findings = check(QStringLiteral("<html><foo><p>&bad <img src=x>"));
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        QDir::setCurrent(oldCwd);
        qputenv("HOME", oldHome);
        QVERIFY(findings.size() >= 4);
        QCOMPARE(err.readAll(), QByteArray());
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A check told to stop ends without reading the rest of the page.
    void cancelled()
    {
        QString body;
        for (int i = 0; i < 2000; ++i)
            body += QStringLiteral("<foo>x</foo>\r\n");
        std::atomic_bool cancel{true};
        CheckRequest request;
        request.text = html5(body);
        const CheckReport report = checkPage(request, &cancel);
        for (const Finding &f : report.findings)
            QVERIFY(f.code != "UNKNOWN_ELEMENT");
    }
};

QTEST_GUILESS_MAIN(CheckerTest)
#include "test_checker.moc"
