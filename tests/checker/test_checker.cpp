#include "checker/checker.h"
#include "checker/markupcheck.h"
#include "checker/textlines.h"
#include "checkerpages.h"
#include "base/messages.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace vorni;
using namespace vorni::test;

namespace {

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
        // Tidy 5.6 loses what it holds of such a declaration: the check frees it.
        QTest::newRow("XML declaration cut short") << QStringLiteral("<p><?xml version=\"1>x");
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
