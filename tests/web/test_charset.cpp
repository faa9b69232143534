#include "file/charset.h"
#include "file/textwriter.h"
#include "harness.h"
#include "iconvtext.h"

#include "commands/selectionedit.h"

#include <QApplication>
#include <QFile>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

Q_DECLARE_METATYPE(vorni::TextEncoding)

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray cp932(const QString &text)
{
    return encodeText(text, TextEncoding::Cp932, false);
}

// The template as it ships: an HTML5 page in UTF-8, its charset named first in the head.
QByteArray shippedTemplate()
{
    return QStringLiteral("<!DOCTYPE html>\r\n<html lang=\"ja\">\r\n<head>\r\n<meta charset=\"UTF-8\">\r\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
                          "<title>新しいページ</title>\r\n</head>\r\n<body>\r\n\r\n</body>\r\n</html>\r\n")
        .toUtf8();
}

// The template that shipped before, which the README gives for classic pages.
QByteArray classicTemplate()
{
    return cp932(QStringLiteral("<html>\r\n<head>\r\n"
                                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n"
                                "<title>新しいページ</title>\r\n</head>\r\n<body>\r\n\r\n</body>\r\n</html>\r\n"));
}

} // namespace

class CharsetTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void declaration_data()
    {
        QTest::addColumn<TextEncoding>("encoding");
        QTest::addColumn<QString>("expected");
        const QString form = QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">\r\n");
        QTest::newRow("Shift-JIS") << TextEncoding::Cp932 << form.arg("Shift_JIS");
        QTest::newRow("UTF-8") << TextEncoding::Utf8 << form.arg("UTF-8");
        QTest::newRow("UTF-8 with BOM") << TextEncoding::Utf8Bom << form.arg("UTF-8");
        QTest::newRow("EUC-JP") << TextEncoding::EucJp << form.arg("EUC-JP");
        QTest::newRow("ISO-2022-JP") << TextEncoding::Iso2022Jp << form.arg("ISO-2022-JP");
    }
    void declaration()
    {
        QFETCH(TextEncoding, encoding);
        QFETCH(QString, expected);
        QCOMPARE(MarkupModule::CharsetDeclaration(encoding), expected);
    }

    // The file that is installed and the copy the build tree runs with.
    void shippedTemplateIsHtml5InUtf8_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("source") << QStringLiteral(VORNI_SOURCE_TEMPLATE);
        QTest::newRow("beside the program") << QStringLiteral(VORNI_BUILT_TEMPLATE);
    }
    void shippedTemplateIsHtml5InUtf8()
    {
        QFETCH(QString, path);
        QCOMPARE(readAll(path), shippedTemplate());
    }

    // A new page from the shipped template is UTF-8, carries the declaration and is
    // saved with the template's bytes; a user's own template is taken as it is, the
    // classic one in Shift-JIS too.
    void newPageKeepsTheTemplatesDeclaration_data()
    {
        QTest::addColumn<QByteArray>("templateBytes");
        QTest::addColumn<TextEncoding>("encoding");
        QTest::newRow("shipped template") << readAll(QStringLiteral(VORNI_SOURCE_TEMPLATE)) << TextEncoding::Utf8;
        QTest::newRow("user's classic template") << classicTemplate() << TextEncoding::Cp932;
        QTest::newRow("user's template without one")
            << cp932(QStringLiteral("<html>\r\n<head><title>私の</title></head>\r\n</html>\r\n")) << TextEncoding::Cp932;
        QTest::newRow("user's template declaring UTF-8 in Shift-JIS bytes")
            << QByteArray("<meta charset=\"UTF-8\">\r\n<p>x</p>\r\n") << TextEncoding::Cp932;
    }
    void newPageKeepsTheTemplatesDeclaration()
    {
        QFETCH(QByteArray, templateBytes);
        QFETCH(TextEncoding, encoding);
        Harness::Options options;
        options.templateBytes = templateBytes;
        Harness h(options);
        h.start();
        QVERIFY(h.fakes().messages->shown.isEmpty());
        QCOMPARE(h.editor().encoding(), encoding);
        QVERIFY(h.window().SaveDocument(h.path(QStringLiteral("page.htm"))));
        QCOMPARE(h.readFile(QStringLiteral("page.htm")), templateBytes);
    }

    // The command names the encoding the document is kept in, at the caret or in
    // place of the selection, as one undo step; the file keeps its encoding.
    void commandDeclaresTheDocumentsEncoding_data()
    {
        QTest::addColumn<QByteArray>("fileBytes");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QByteArray>("saved");
        const QByteArray head("<html>\r\n<head>\r\n");
        const QByteArray rest("<title>\x93\xfa\x96\x7b\x8c\xea</title>\r\n</head>\r\n"); // 日本語 in Shift-JIS
        // In UTF-8 the last lead byte meets "<", which CP932 does not allow after it.
        const QByteArray restUtf8("<title>\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e</title>\r\n</head>\r\n");
        auto meta = [](const char *name) {
            return QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") + name + "\">\r\n";
        };
        QTest::newRow("Shift-JIS at the caret") << head + rest << 16 << 0 << "Shift_JIS" << head + meta("Shift_JIS") + rest;
        QTest::newRow("UTF-8 at the caret") << head + restUtf8 << 16 << 0 << "UTF-8" << head + meta("UTF-8") + restUtf8;
        QTest::newRow("UTF-8 with BOM keeps its BOM")
            << kBom + head + restUtf8 << 16 << 0 << "UTF-8" << kBom + head + meta("UTF-8") + restUtf8;
        // The two encodings the file layer adds, their bytes from glibc.
        for (const char *name : {"EUC-JP", "ISO-2022-JP"}) {
            const QString page = QStringLiteral("<html>\r\n<head>\r\n%1<title>日本語のページ</title>\r\n</head>\r\n");
            QTest::addRow("%s at the caret", name) << iconvFromUtf8(name, page.arg(QString())) << 16 << 0 << name
                                                   << iconvFromUtf8(name, page.arg(QString::fromLatin1(meta(name))));
        }
        QTest::newRow("selection replaced")
            << head + QByteArray("<!-- charset -->\r\n") + rest << 16 << 18 << "Shift_JIS" << head + meta("Shift_JIS") + rest;
    }
    void commandDeclaresTheDocumentsEncoding()
    {
        QFETCH(QByteArray, fileBytes);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, charset);
        QFETCH(QByteArray, saved);
        Harness h;
        h.writeFile(QStringLiteral("page.htm"), fileBytes);
        h.start(h.path(QStringLiteral("page.htm")));
        const QString before = h.editor().Text();
        h.select(start, length);
        h.window().click(QStringLiteral("mnuCharset"));

        const QString declaration = QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">\r\n").arg(charset);
        QCOMPARE(h.editor().Text(), before.left(start) + declaration + before.mid(start + length));
        QCOMPARE(h.editor().SelStart(), start + declaration.size());
        QCOMPARE(h.editor().SelLength(), 0);
        QVERIFY(h.window().IsModified());
        QVERIFY(h.window().SaveDocument(h.path(QStringLiteral("page.htm"))));
        QCOMPARE(h.readFile(QStringLiteral("page.htm")), saved);

        h.editor().Undo();
        QCOMPARE(h.editor().Text(), before);
    }

    // An HTML5 page is given the short form, in whatever encoding it is kept.
    void html5PageGetsTheShortForm_data()
    {
        QTest::addColumn<QByteArray>("fileBytes");
        QTest::addColumn<QByteArray>("saved");
        const QByteArray head("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n");
        QTest::newRow("UTF-8") << head + "<title>\xe6\x97\xa5\xe6\x9c\xac</title>\r\n"
                               << head + "<meta charset=\"UTF-8\">\r\n<title>\xe6\x97\xa5\xe6\x9c\xac</title>\r\n";
        QTest::newRow("Shift-JIS") << head + "<title>\x93\xfa\x96\x7b</title>\r\n"
                                   << head + "<meta charset=\"Shift_JIS\">\r\n<title>\x93\xfa\x96\x7b</title>\r\n";
    }
    void html5PageGetsTheShortForm()
    {
        QFETCH(QByteArray, fileBytes);
        QFETCH(QByteArray, saved);
        Harness h;
        h.writeFile(QStringLiteral("page.htm"), fileBytes);
        h.start(h.path(QStringLiteral("page.htm")));
        h.select(33, 0);
        h.window().click(QStringLiteral("mnuCharset"));
        QVERIFY(h.window().SaveDocument(h.path(QStringLiteral("page.htm"))));
        QCOMPARE(h.readFile(QStringLiteral("page.htm")), saved);
    }
};

QTEST_MAIN(CharsetTest)
#include "test_charset.moc"
