// The checker and tidy's command-line tool, given the same page and the same rules,
// count the same errors and warnings: the checker drops none of tidy's findings and
// invents none.

#include "checker/checker.h"
#include "checker/markupcheck.h"
#include "checkerpages.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

struct Counts
{
    qsizetype errors = -1;
    qsizetype warnings = -1;
};

// Pages users have: old ones without a doctype, HTML5 ones, strict ones, minified ones.
QList<std::pair<const char *, QString>> pages()
{
    QList<std::pair<const char *, QString>> all;
    for (const PageRow &r : pageRows())
        all.append({r.name, r.page});
    all.append({"classic page in Japanese",
                s("<html>\r\n<head>\r\n<title>わたしのホームページ</title>\r\n</head>\r\n<body bgcolor=\"#FFFFF0\">\r\n"
                  "<center><h1>ようこそ</h1></center>\r\n<p>このページは<font color=red>Vorni</font>で書きました。\r\n"
                  "<ul>\r\n<li><a href=\"diary.htm\">日記</a>\r\n<li><a href=photo.htm>写真</a>\r\n</ul>\r\n"
                  "<img src=\"me.jpg\" width=100>\r\n<table border=1><tr><td>月<td>更新</tr></table>\r\n"
                  "</body>\r\n</html>\r\n")});
    all.append({"HTML5 with many faults",
                s("<!DOCTYPE html>\r\n<html lang=\"ja\">\r\n<head>\r\n<meta charset=\"UTF-8\">\r\n</head>\r\n<body>\r\n"
                  "\t<nav><ul><li><a href=\"#a\">a</a></ul></nav>\r\n\t<section id=\"a\"><h2>見出し</h3>\r\n"
                  "\t\t<p>本文 &nbsp &hellip; &unknown; 😀 <b><i>重ね</b></i>\r\n\t\t<img src=\"x.png\"><img src=\"y.png\" alt=\"y\">\r\n"
                  "\t</section>\r\n\t<div id=\"a\"><span>x</div>\r\n\t<marquee>流れる</marquee>\r\n</body>\r\n</html>\r\n<p>after")});
    all.append({"HTML 4.01 Strict with faults",
                html401(s("<center>x</center><p><font>y</font></p><table><tr><td>a</td></tr><p>z</p></table>"))});
    all.append({"XHTML",
                s("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                  "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\r\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                  "<head><title>t</title></head><body><p>a<br>b</p><img src=\"x\" /><P>upper</P></body></html>\r\n")});
    QString minified = QStringLiteral("<!DOCTYPE html><html><head><title>t</title></head><body>");
    for (int i = 0; i < 800; ++i)
        minified += QStringLiteral("<div class=\"c%1\"><span>item %1<b>bold</span></div><img src=\"i%1.png\">").arg(i);
    all.append({"minified line", minified + QStringLiteral("</body></html>")});
    return all;
}

Counts checkerCounts(const QString &page)
{
    CheckRequest request;
    request.text = page;
    request.encoding = TextEncoding::Utf8;
    const CheckReport report = checkPage(request);
    return {report.count(FindingKind::Error), report.count(FindingKind::Warning)};
}

Counts toolCounts(const QString &page, QString *output)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.htm"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(page.toUtf8()) < 0)
        return {};
    f.close();
    QStringList arguments{QStringLiteral("-e")};
    for (const auto &[name, value] : markupRules(page).tidyOptions)
        arguments << QStringLiteral("--") + QString::fromLatin1(name) << QString::fromLatin1(value);
    arguments << file;
    QProcess tidy;
    // The tool reads a configuration from the home folder or $HTML_TIDY: none here.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    env.remove(QStringLiteral("HTML_TIDY"));
    tidy.setProcessEnvironment(env);
    tidy.start(QStringLiteral("tidy"), arguments);
    if (!tidy.waitForFinished(60000))
        return {};
    *output = QString::fromUtf8(tidy.readAllStandardError());
    if (output->contains(QLatin1String("No warnings or errors were found.")))
        return {0, 0};
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Tidy found (\\d+) warnings? and (\\d+) errors?!")).match(*output);
    if (!m.hasMatch())
        return {};
    return {m.captured(2).toLongLong(), m.captured(1).toLongLong()};
}

} // namespace

class TidyAgreementTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("tidy")).isEmpty(),
                 "tidy's command-line tool is missing: scripts/deps.sh installs it");
    }

    void sameCounts_data()
    {
        QTest::addColumn<QString>("page");
        for (const auto &[name, page] : pages())
            QTest::newRow(name) << page;
    }
    void sameCounts()
    {
        QFETCH(QString, page);
        QString output;
        const Counts tool = toolCounts(page, &output);
        QVERIFY2(tool.errors >= 0, qPrintable(output));
        const Counts own = checkerCounts(page);
        QCOMPARE(own.errors, tool.errors);
        QCOMPARE(own.warnings, tool.warnings);
    }
};

QTEST_GUILESS_MAIN(TidyAgreementTest)
#include "test_tidyagreement.moc"
