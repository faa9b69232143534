#include "commandrows.h"

#include <QApplication>
#include <QtTest>

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

using namespace vorni;
using namespace vorni::test;

// Every command on a new page from the HTML5 template gives a page that libtidy
// passes with no warning and no error; the same commands on a classic page write
// none of the HTML5 forms.
namespace {

struct TidyReport
{
    uint errors = 0;
    uint warnings = 0;
    QString messages;
};

TidyReport tidyCheck(const QByteArray &utf8)
{
    TidyReport report;
    TidyDoc doc = tidyCreate();
    TidyBuffer messages;
    tidyBufInit(&messages);
    tidySetErrorBuffer(doc, &messages);
    tidyOptSetBool(doc, TidyShowInfo, no);
    tidySetCharEncoding(doc, "utf8");
    // As the command line tool reads a page: parse, repair, then the diagnostics.
    const int parsed = tidyParseString(doc, utf8.constData());
    if (parsed >= 0)
        tidyCleanAndRepair(doc);
    if (parsed >= 0)
        tidyRunDiagnostics(doc);
    report.errors = tidyErrorCount(doc) + (parsed < 0 ? 1 : 0);
    report.warnings = tidyWarningCount(doc);
    if (messages.bp)
        report.messages = QString::fromUtf8(reinterpret_cast<const char *>(messages.bp), int(messages.size));
    tidyBufFree(&messages);
    tidyRelease(doc);
    return report;
}

} // namespace

class Html5TidyTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // The check itself: the template passes, and each classic form in an HTML5 page fails.
    void checkerCatchesObsoleteMarkup_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("passes");
        QTest::newRow("the template as it is") << QByteArray() << true;
        QTest::newRow("center") << QByteArray("<center>x</center>") << false;
        QTest::newRow("font") << QByteArray("<font size = 2>x</font>") << false;
        QTest::newRow("body colour") << QByteArray("<body bgcolor = \"#FF0000\">x</body>") << false;
        QTest::newRow("paragraph alignment") << QByteArray("<p align = \"left\">x</p>") << false;
        QTest::newRow("background sound") << QByteArray("<bgsound src = \"a.mid\" loop = INFINITE>") << false;
        QTest::newRow("image without alt") << QByteArray("<img src=\"a.png\">") << false;
        QTest::newRow("table alignment") << QByteArray("<table Align = \"Left\"><tr><td>x</td></tr></table>") << false;
        QTest::newRow("a space in an address") << QByteArray("<img src=\"a b.png\" alt=\"\">") << false;
        QTest::newRow("empty element") << QByteArray("<p></p>") << false;
    }
    void checkerCatchesObsoleteMarkup()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, passes);
        QByteArray page = html5Template();
        page.insert(page.indexOf("<body>\r\n") + 8, body);
        const TidyReport report = tidyCheck(page);
        QCOMPARE(report.errors + report.warnings == 0, passes);
    }

    void commandsConform_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < commandRows().size(); ++i)
            QTest::newRow(qPrintable(commandRows()[i].name)) << i;
    }
    void commandsConform()
    {
        QFETCH(int, row);
        const std::unique_ptr<Harness> h = pageWithMarker(PageTemplate::Html5);
        const QString before = h->editor().Text();
        QVERIFY(h->editor().encoding() == TextEncoding::Utf8);
        commandRows()[row].run(*h);
        const QString page = h->editor().Text();
        QVERIFY2(page != before, "the command wrote nothing");
        QVERIFY(h->fakes().messages->shown.isEmpty());
        QVERIFY(h->fakes().modal->scripts.isEmpty());
        const TidyReport report = tidyCheck(pageBytes(*h));
        QVERIFY2(report.errors == 0 && report.warnings == 0, qPrintable(report.messages + QStringLiteral("\n") + page));
    }

    // A classic page gets what it always got: none of the HTML5 forms.
    void classicPageStaysClassic_data() { commandsConform_data(); }
    void classicPageStaysClassic()
    {
        QFETCH(int, row);
        const std::unique_ptr<Harness> h = pageWithMarker(PageTemplate::Classic);
        const QString before = h->editor().Text();
        commandRows()[row].run(*h);
        const QString page = h->editor().Text();
        QVERIFY2(page != before, "the command wrote nothing");
        QVERIFY(h->fakes().modal->scripts.isEmpty());
        for (const char *form : {"style=", "<style", "<span", "<div", "<audio", " id=", "<meta charset", "alt="})
            QVERIFY2(!page.contains(QLatin1String(form)), qPrintable(page));
    }
};

QTEST_MAIN(Html5TidyTest)
#include "test_html5tidy.moc"
