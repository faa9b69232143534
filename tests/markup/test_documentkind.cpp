#include "markup/documentkind.h"

#include <QtTest>

using namespace vorni;

class DocumentKindTest : public QObject
{
    Q_OBJECT
private slots:
    void kind_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("html5");
        QTest::newRow("html5") << "<!DOCTYPE html>\r\n<html>" << true;
        QTest::newRow("lower case") << "<!doctype html>" << true;
        QTest::newRow("mixed case") << "<!DocType HTML>" << true;
        QTest::newRow("spaced") << "<!DOCTYPE   html  >" << true;
        QTest::newRow("line break inside") << "<!DOCTYPE\r\nhtml\r\n>" << true;
        QTest::newRow("after white space") << "\r\n  \t<!DOCTYPE html>" << true;
        QTest::newRow("after a BOM") << QString(QChar(0xFEFF)) + "<!DOCTYPE html>" << true;
        QTest::newRow("after a comment") << "<!-- made by hand -->\r\n<!DOCTYPE html>" << true;
        QTest::newRow("after an XML declaration") << "<?xml version=\"1.0\"?><!DOCTYPE html>" << true;
        QTest::newRow("legacy-compat") << "<!DOCTYPE html SYSTEM \"about:legacy-compat\">" << true;
        QTest::newRow("legacy-compat single quotes") << "<!doctype html system 'about:legacy-compat'>" << true;
        QTest::newRow("HTML 4.01") << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">" << false;
        QTest::newRow("XHTML") << "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                                  "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
                               << false;
        QTest::newRow("other system id") << "<!DOCTYPE html SYSTEM \"x.dtd\">" << false;
        QTest::newRow("no space after DOCTYPE") << "<!DOCTYPEhtml>" << false;
        QTest::newRow("htmlx") << "<!DOCTYPE htmlx>" << false;
        QTest::newRow("only in a comment") << "<!-- <!DOCTYPE html> -->\r\n<html>" << false;
        QTest::newRow("unclosed comment") << "<!-- <!DOCTYPE html>" << false;
        QTest::newRow("after an element") << "<html><!DOCTYPE html>" << false;
        QTest::newRow("after text") << "x<!DOCTYPE html>" << false;
        QTest::newRow("none") << "<html><body></body></html>" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("cut short") << "<!DOCTYPE html" << false;
        QTest::newRow("tab and form feed") << "<!DOCTYPE\thtml\f>" << true;
        QTest::newRow("legacy-compat unclosed") << "<!DOCTYPE html SYSTEM \"about:legacy-compat>" << false;
        QTest::newRow("legacy-compat with more after it") << "<!DOCTYPE html SYSTEM \"about:legacy-compat\" x>" << false;
        QTest::newRow("public identifier of HTML5's own spelling")
            << "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">" << false;
        QTest::newRow("XML declaration and comment") << "<?xml version=\"1.0\"?>\r\n<!-- x -->\r\n<!DOCTYPE html>" << true;
        const QString longComment = QStringLiteral("<!--") + QString(kDocumentKindTop - 30, u'x') + QStringLiteral("-->");
        QTest::newRow("long comment, doctype just within the top") << longComment + "<!DOCTYPE html>" + QString(100, u' ') << true;
        QTest::newRow("long comment, doctype past the top") << longComment + QString(20, u' ') + "<!DOCTYPE html>" << false;
        QTest::newRow("BOM then text") << QString(QChar(0xFEFF)) + "x<!DOCTYPE html>" << false;
    }
    void kind()
    {
        QFETCH(QString, text);
        QFETCH(bool, html5);
        QCOMPARE(documentKind(text) == DocumentKind::Html5, html5);
        // Whatever follows the part that decided leaves the kind as it was.
        qsizetype reach = -1;
        QCOMPARE(documentKind(text, &reach) == DocumentKind::Html5, html5);
        QVERIFY(reach >= 0 && reach <= text.size() + 1);
        if (reach <= text.size()) {
            for (const QString &tail : {QStringLiteral(""), QStringLiteral(">"), QStringLiteral(" html>"),
                                        QStringLiteral("-->\r\n<!DOCTYPE html>"), QStringLiteral("x")})
                QCOMPARE(documentKind(text.left(reach) + tail) == DocumentKind::Html5, html5);
        }
    }

    // How far the status line must watch: a page's doctype, or the first tag of a page
    // without one, and everything while the top is still undecided.
    void reach_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("reach");
        QTest::newRow("html5") << "<!DOCTYPE html>\r\n<html>" << qsizetype(15);
        QTest::newRow("html5 after a comment") << "<!-- a -->\r\n<!doctype html><p>" << qsizetype(27);
        QTest::newRow("classic") << "<html>\r\n<body>" << qsizetype(9);
        QTest::newRow("HTML 4.01") << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">" << qsizetype(21);
        QTest::newRow("text") << "Hello, world" << qsizetype(9);
        QTest::newRow("short text") << "Hi" << qsizetype(3);
        QTest::newRow("empty") << "" << qsizetype(1);
        QTest::newRow("cut short") << "<!DOCTYPE html" << qsizetype(15);
        QTest::newRow("unclosed comment") << "<!-- <!DOCTYPE html>" << qsizetype(21);
        QTest::newRow("unclosed comment past the top") << "<!--" + QString(kDocumentKindTop, u'x') << kDocumentKindTop;
    }
    void reach()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, reach);
        qsizetype found = -1;
        documentKind(text, &found);
        QCOMPARE(found, reach);
    }

    void textDocumentName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("text");
        QTest::newRow("untitled text") << "NoName.txt" << true;
        QTest::newRow("untitled page") << "NoName.htm" << false;
        QTest::newRow("upper case") << "/site/README.TXT" << true;
        QTest::newRow("page") << "/site/index.html" << false;
        QTest::newRow("txt inside the name") << "/site/notes.txt.htm" << false;
        QTest::newRow("no suffix") << "/site/txt" << false;
    }
    void textDocumentName()
    {
        QFETCH(QString, name);
        QFETCH(bool, text);
        QCOMPARE(isTextDocumentName(name), text);
    }
};

QTEST_GUILESS_MAIN(DocumentKindTest)
#include "test_documentkind.moc"
