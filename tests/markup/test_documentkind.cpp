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
    }
    void kind()
    {
        QFETCH(QString, text);
        QFETCH(bool, html5);
        QCOMPARE(documentKind(text) == DocumentKind::Html5, html5);
    }
};

QTEST_GUILESS_MAIN(DocumentKindTest)
#include "test_documentkind.moc"
