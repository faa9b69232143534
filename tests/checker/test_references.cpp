#include "checker/checker.h"
#include "checker/referencecheck.h"
#include "checkertext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

class ReferencesTest : public QObject
{
    Q_OBJECT
private:
    // site/page.htm beside site/img/a.png, site/my file.png, site/日本語.png and the
    // folder site/sub/, under a folder that holds up.png.
    QTemporaryDir m_root;
    QString page() const { return m_root.filePath(QStringLiteral("site/page.htm")); }
    void touch(const QString &name)
    {
        QFile f(m_root.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("site/img")));
        QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("site/sub")));
        touch(QStringLiteral("site/page.htm"));
        touch(QStringLiteral("site/img/a.png"));
        touch(QStringLiteral("site/my file.png"));
        touch(s("site/日本語.png"));
        touch(QStringLiteral("up.png"));
    }

    void references_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("written"); // "" for no reference at all
        QTest::addColumn<QString>("localPath");
        QTest::newRow("src") << "<img src=\"img/a.png\">" << "img/a.png" << "img/a.png";
        QTest::newRow("unquoted, upper case") << "<IMG SRC=img/A.PNG>" << "img/A.PNG" << "img/A.PNG";
        QTest::newRow("spaces round the value") << "<img src = ' b.png ' >" << "b.png" << "b.png";
        QTest::newRow("background") << "<body background=\"bg.gif\">" << "bg.gif" << "bg.gif";
        QTest::newRow("style url, quoted") << "<div style=\"color: red; background: url('img/b.png') no-repeat\">"
                                           << "img/b.png" << "img/b.png";
        QTest::newRow("style url, bare") << "<div style=\"background:url( c.png )\">" << "c.png" << "c.png";
        QTest::newRow("%20") << "<img src=\"my%20file.png\">" << "my%20file.png" << "my file.png";
        QTest::newRow("query and fragment") << "<a href=\"b.htm?x=1#y\">" << "b.htm?x=1#y" << "b.htm";
        QTest::newRow("character reference") << "<a href=\"a&amp;b.htm\">" << "a&amp;b.htm" << "a&b.htm";
        QTest::newRow("backslash") << "<img src=\"img\\a.png\">" << "img\\a.png" << "img/a.png";
        QTest::newRow("parent folder") << "<img src=\"../up.png\">" << "../up.png" << "../up.png";
        QTest::newRow("file: URL") << "<a href=\"file:///tmp/x.png\">" << "file:///tmp/x.png" << "/tmp/x.png";
        QTest::newRow("http:") << "<a href=\"http://example.com/a.png\">" << "http://example.com/a.png" << "";
        QTest::newRow("mailto:") << "<a href=\"mailto:me@example.com\">" << "mailto:me@example.com" << "";
        QTest::newRow("javascript:") << "<a href=\"javascript:void(0)\">" << "javascript:void(0)" << "";
        QTest::newRow("fragment alone") << "<a href=\"#top\">" << "#top" << "";
        QTest::newRow("site root") << "<a href=\"/index.htm\">" << "/index.htm" << "";
        QTest::newRow("network path") << "<img src=\"//cdn.example.com/a.png\">" << "//cdn.example.com/a.png" << "";
        QTest::newRow("in a comment") << "<!-- <img src=\"x.png\"> -->" << "" << "";
        QTest::newRow("in a script") << "<script>var s = '<img src=\"x.png\">';</script>" << "" << "";
        QTest::newRow("other attribute") << "<img alt=\"x.png\">" << "" << "";
    }
    void references()
    {
        QFETCH(QString, markup);
        QFETCH(QString, written);
        QFETCH(QString, localPath);
        const QString text = html5(markup);
        const QList<PageReference> found = pageReferences(text);
        if (written.isEmpty()) {
            QCOMPARE(found.size(), 0);
            return;
        }
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].written, written);
        QCOMPARE(found[0].localPath, localPath);
        QCOMPARE(text.mid(found[0].position, written.size()), written);
    }

    void missingFiles_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QStringList>("expected");
        const auto missing = [](const char *column, const char *reference) {
            return QStringList{QStringLiteral("3:%1 エラー 参照先のファイルがありません: %2").arg(QLatin1String(column), QString::fromUtf8(reference))};
        };
        QTest::newRow("present") << "<img src=\"img/a.png\" alt=\"\">" << true << QStringList();
        QTest::newRow("missing") << "<img src=\"img/none.png\" alt=\"\">" << true << missing("11", "img/none.png");
        QTest::newRow("sub-folder present") << "<a href=\"sub/\">x</a>" << true << QStringList();
        QTest::newRow("sub-folder missing") << "<a href=\"sub/none.htm\">x</a>" << true << missing("10", "sub/none.htm");
        QTest::newRow("parent folder present") << "<img src=\"../up.png\" alt=\"\">" << true << QStringList();
        QTest::newRow("parent folder missing") << "<img src=\"../none.png\" alt=\"\">" << true << missing("11", "../none.png");
        QTest::newRow("%20 present") << "<img src=\"my%20file.png\" alt=\"\">" << true << QStringList();
        QTest::newRow("%20 missing") << "<img src=\"my%20other.png\" alt=\"\">" << true << missing("11", "my%20other.png");
        QTest::newRow("Japanese name") << s("<img src=\"日本語.png\" alt=\"\">") << true << QStringList();
        QTest::newRow("Japanese name escaped") << "<img src=\"%E6%97%A5%E6%9C%AC%E8%AA%9E.png\" alt=\"\">" << true << QStringList();
        QTest::newRow("query and fragment") << "<img src=\"img/a.png?v=2#x\" alt=\"\">" << true << QStringList();
        QTest::newRow("style url missing") << "<div style=\"background: url(img/bg.png)\">x</div>" << true
                                           << missing("29", "img/bg.png");
        QTest::newRow("http: not checked") << "<img src=\"http://example.com/none.png\" alt=\"\">" << true << QStringList();
        QTest::newRow("unsaved page not checked") << "<img src=\"img/none.png\" alt=\"\">" << false << QStringList();
        QTest::newRow("base href not checked") << "<base href=\"http://example.com/\"><img src=\"img/none.png\" alt=\"\">"
                                               << true << QStringList();
        QTest::newRow("one row a reference") << "<img src=\"x.png\" alt=\"\"><img src=\"x.png\" alt=\"\">" << true
                                             << (missing("11", "x.png") + missing("35", "x.png"));
    }
    void missingFiles()
    {
        QFETCH(QString, markup);
        QFETCH(bool, saved);
        QFETCH(QStringList, expected);
        CheckRequest request;
        request.text = html5(markup);
        request.encoding = TextEncoding::Utf8;
        request.pagePath = saved ? page() : QString();
        QList<Finding> files;
        for (const Finding &f : checkPage(request).findings) {
            if (f.code == kMissingFileCode)
                files << f;
        }
        QCOMPARE(describe(files), expected);
    }

    void charset_data()
    {
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<TextEncoding>("encoding");
        QTest::addColumn<QString>("expected"); // "" for no finding
        QTest::newRow("Shift_JIS, saved so") << "<meta charset=\"Shift_JIS\">" << TextEncoding::Cp932 << "";
        QTest::newRow("Shift_JIS, saved as UTF-8")
            << "<meta charset=\"Shift_JIS\">" << TextEncoding::Utf8
            << s("2:44 エラー 文字コードの宣言 Shift_JIS がファイルの文字コード UTF-8 と違います");
        QTest::newRow("alias x-sjis") << "<meta charset=\"x-sjis\">" << TextEncoding::Cp932 << "";
        QTest::newRow("http-equiv EUC-JP") << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">"
                                           << TextEncoding::EucJp << "";
        QTest::newRow("http-equiv UTF-8, saved as EUC-JP")
            << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">" << TextEncoding::EucJp
            << s("2:89 エラー 文字コードの宣言 UTF-8 がファイルの文字コード EUC-JP と違います");
        QTest::newRow("utf-8 with a BOM") << "<meta charset=\"utf-8\">" << TextEncoding::Utf8Bom << "";
        QTest::newRow("a charset Vorni never writes")
            << "<meta charset=\"windows-1252\">" << TextEncoding::Cp932
            << s("2:44 エラー 文字コードの宣言 windows-1252 がファイルの文字コード Shift-JIS と違います");
        QTest::newRow("none") << "" << TextEncoding::Utf8 << "";
        QTest::newRow("commented out") << "<!-- <meta charset=\"EUC-JP\"> -->" << TextEncoding::Utf8 << "";
    }
    void charset()
    {
        QFETCH(QString, declaration);
        QFETCH(TextEncoding, encoding);
        QFETCH(QString, expected);
        CheckRequest request;
        request.text = QStringLiteral("<!DOCTYPE html>\r\n<html><head><title>t</title>") + declaration
            + QStringLiteral("</head><body>\r\n<p>x</p>\r\n</body></html>\r\n");
        request.encoding = encoding;
        // The page is otherwise clean: tidy, reading it as UTF-8, has no say on its charset.
        QCOMPARE(describe(checkPage(request).findings), expected.isEmpty() ? QStringList() : QStringList{expected});
    }
};

QTEST_GUILESS_MAIN(ReferencesTest)
#include "test_references.moc"
