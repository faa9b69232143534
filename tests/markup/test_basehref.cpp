/*
 * Feeds small pages and a folder path to MarkupModule::WithBaseHref and compares the whole
 * returned page with a literal, so a shifted or doubled insertion fails as surely as a missing
 * one. One pair of methods covers pages that must gain a base element and where it lands; the
 * other covers pages that must come back unchanged. The rows share no state. QtTest runs a test
 * method once for each row of the _data method of the same name.
 */
#include "markup/markupmodule.h"

#include <QtTest>

using namespace vorni;

// The base element that lets a copy of a page, kept elsewhere, find the files beside
// the original.
class BaseHrefTest : public QObject
{
    Q_OBJECT
private slots:
    // The place is tried in order: after the first head start tag, else after the html start tag,
    // else after the doctype, else at the very start. The inserted element brings no line break of
    // its own, so the text that followed the tag now follows the base.
    void insertsAfterTheHeadStartTag_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("<base href=\"file:///web/site/\">");
        QTest::newRow("after <head>") << "<html>\r\n<head>\r\n<title>t</title>" << "/web/site"
                                      << "<html>\r\n<head>" + base + "\r\n<title>t</title>";
        QTest::newRow("folder given with its slash") << "<head></head>" << "/web/site/" << "<head>" + base + "</head>";
        QTest::newRow("upper case with attributes") << "<HEAD lang=\"ja\"></HEAD>" << "/web/site"
                                                    << "<HEAD lang=\"ja\">" + base + "</HEAD>";
        QTest::newRow("head split over lines") << "<head\r\n  profile=\"x\">" << "/web/site"
                                               << "<head\r\n  profile=\"x\">" + base;
        QTest::newRow("only the first head") << "<head></head><head></head>" << "/web/site"
                                             << "<head>" + base + "</head><head></head>";
        QTest::newRow("no head: at the start") << "<p>x</p>" << "/web/site" << base + "<p>x</p>";
        // Anything before the doctype puts the browser in quirks mode.
        QTest::newRow("no head: after the doctype") << "<!DOCTYPE html>\r\n<p>x</p>" << "/web/site"
                                                    << "<!DOCTYPE html>" + base + "\r\n<p>x</p>";
        QTest::newRow("no head: after the doctype and <html>")
            << "<!doctype html>\r\n<html lang=\"ja\">\r\n<body>x</body>\r\n</html>" << "/web/site"
            << "<!doctype html>\r\n<html lang=\"ja\">" + base + "\r\n<body>x</body>\r\n</html>";
        QTest::newRow("no head, no doctype: after <html>") << "<HTML>\r\n<BODY>x</BODY></HTML>" << "/web/site"
                                                           << "<HTML>" + base + "\r\n<BODY>x</BODY></HTML>";
        QTest::newRow("no head: <htmlx> is no html") << "<!DOCTYPE html><htmlx>" << "/web/site"
                                                     << "<!DOCTYPE html>" + base + "<htmlx>";
        QTest::newRow("a head after a doctype") << "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n" << "/web/site"
                                                << "<!DOCTYPE html>\r\n<html>\r\n<head>" + base + "\r\n";
        QTest::newRow("<header> is no head") << "<header>x</header>" << "/web/site" << base + "<header>x</header>";
        // A head tag without its closing bracket has no end to insert after, so the page counts as
        // having no head.
        QTest::newRow("a head tag never closed") << "<p><head" << "/web/site" << base + "<p><head";
        QTest::newRow("<basefont> is no base") << "<head></head><basefont size = 3>" << "/web/site"
                                               << "<head>" + base + "</head><basefont size = 3>";
        // This base has no href and so sets no address; the new element still goes in, ahead of
        // it.
        QTest::newRow("a base naming only a target") << "<head><base target=\"_top\"></head>" << "/web/site"
                                                      << "<head>" + base + "<base target=\"_top\"></head>";
        QTest::newRow("empty page") << "" << "/web/site" << base;
        // Two encodings apply: a blank becomes %20 and 写 its UTF-8 bytes %E5%86%99, while the
        // ampersand, legal in a URL path, is escaped for the attribute as &amp;.
        QTest::newRow("blanks, ampersand and Japanese in the folder")
            << "<head>" << QStringLiteral("/my pages/A&B/写真")
            << QStringLiteral("<head><base href=\"file:///my%20pages/A&amp;B/%E5%86%99%E7%9C%9F/\">");
        QTest::newRow("quote and angle brackets in the folder")
            << "<head>" << QStringLiteral("/a\"b/<c>") << QStringLiteral("<head><base href=\"file:///a%22b/%3Cc%3E/\">");
    }
    void insertsAfterTheHeadStartTag()
    {
        QFETCH(QString, page);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(MarkupModule::WithBaseHref(page, folder), expected);
    }

    // A page that names its own base keeps it: the first base element is the one a
    // browser follows.
    void ownBaseKept_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("in the head") << "<head><base href=\"http://example.com/\"></head>";
        QTest::newRow("upper case") << "<HEAD><BASE HREF=\"http://example.com/\"></HEAD>";
        // The href counts even when it is only a slash, and the closing slash of the tag does not
        // hide it.
        QTest::newRow("self-closing") << "<head><base href=\"/\"/></head>";
    }
    void ownBaseKept()
    {
        QFETCH(QString, page);
        // The page is its own expected value, so any changed character fails.
        QCOMPARE(MarkupModule::WithBaseHref(page, QStringLiteral("/web/site")), page);
    }
};

QTEST_MAIN(BaseHrefTest)
#include "test_basehref.moc"
