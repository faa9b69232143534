#include "file/textwriter.h"
#include "harness.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <memory>

using namespace vorni;
using namespace vorni::test;

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

QByteArray cp932(const QString &text)
{
    return encodeText(text, TextEncoding::Cp932, false);
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The page's folder has a space, an ampersand and Japanese in its name, all of which
// the base address must carry over.
const QString kFolder = QStringLiteral("my pages & 写真");
const QString kFolderUrl = QStringLiteral("my%20pages%20&amp;%20%E5%86%99%E7%9C%9F/");

struct Snapshot
{
    QString text;
    bool modified;
    int undoSteps;
    qsizetype selStart;
    static Snapshot of(Harness &h)
    {
        const qsizetype selStart = h.editor().SelStart();
        const bool modified = h.window().IsModified();
        return {h.editor().Text(), modified, vorni::test::undoSteps(h.editor()), selStart};
    }
    bool operator==(const Snapshot &) const = default;
};

} // namespace

class BrowserTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // What the browser is handed for each state of the document. "" in opened means
    // the document's own file; otherwise the bytes of the copy, where BASE stands for
    // the base element naming the page's folder.
    void whatTheBrowserGets_data()
    {
        QTest::addColumn<QByteArray>("fileBytes"); // empty: an untitled page from the template
        QTest::addColumn<QString>("typed");        // typed at the start; "" leaves it unmodified
        QTest::addColumn<bool>("removeFile");
        QTest::addColumn<QByteArray>("opened");
        const QString page = QStringLiteral("<html>\r\n<head>\r\n<title>日本語</title>\r\n</head>\r\n</html>\r\n");
        const QString based = QStringLiteral("<html>\r\n<head>BASE\r\n<title>日本語</title>\r\n</head>\r\n</html>\r\n");
        QTest::newRow("saved and unmodified: its own file") << cp932(page) << "" << false << QByteArray();
        QTest::newRow("modified: a copy with the folder as base")
            << cp932(page) << "<!-- -->" << false << cp932(QStringLiteral("<!-- -->") + based);
        QTest::newRow("saved file gone: a copy") << cp932(page) << "" << true << cp932(based);
        QTest::newRow("UTF-8 copy in UTF-8")
            << utf8(page) << "é" << false << utf8(QStringLiteral("é") + based);
        QTest::newRow("UTF-8 with BOM copy keeps the BOM")
            << kBom + utf8(page) << "x" << false << kBom + utf8(QStringLiteral("x") + based);
        QTest::newRow("head tag with attributes, upper case")
            << cp932(QStringLiteral("<HEAD lang=\"ja\">\r\n</HEAD>")) << "x" << false
            << cp932(QStringLiteral("x<HEAD lang=\"ja\">BASE\r\n</HEAD>"));
        QTest::newRow("no head: base first")
            << cp932(QStringLiteral("<header>見出し</header>")) << "x" << false
            << cp932(QStringLiteral("BASEx<header>見出し</header>"));
        QTest::newRow("the page's own base is kept")
            << cp932(QStringLiteral("<head><base href=\"http://example.com/\"></head>")) << "x" << false
            << cp932(QStringLiteral("x<head><base href=\"http://example.com/\"></head>"));
        QTest::newRow("untitled: a copy without base")
            << QByteArray() << "" << false << QByteArray("<html>\r\n<body>\r\n</body>\r\n</html>\r\n");
    }
    void whatTheBrowserGets()
    {
        QFETCH(QByteArray, fileBytes);
        QFETCH(QString, typed);
        QFETCH(bool, removeFile);
        QFETCH(QByteArray, opened);
        Harness h;
        QVERIFY(QDir(h.folder()).mkdir(kFolder));
        const QString path = QDir(h.path(kFolder)).filePath(QStringLiteral("page.htm"));
        if (fileBytes.isEmpty()) {
            h.start();
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(fileBytes);
            f.close();
            h.start(path);
        }
        if (!typed.isEmpty())
            h.editor().setSelText(typed);
        if (removeFile)
            QVERIFY(QFile::remove(path));
        const Snapshot before = Snapshot::of(h);

        h.window().click(QStringLiteral("mnuBrowser"));

        QVERIFY(h.fakes().messages->shown.isEmpty());
        QCOMPARE(h.fakes().urls->opened.size(), 1);
        const FakeUrlOpener::Opened got = h.fakes().urls->opened.first();
        QVERIFY(got.url.isLocalFile());
        QVERIFY(got.bytes.has_value());
        if (opened.isEmpty()) {
            QCOMPARE(got.url, QUrl::fromLocalFile(path));
            QCOMPARE(*got.bytes, fileBytes);
        } else {
            const QFileInfo copy(got.url.toLocalFile());
            QCOMPARE(copy.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
            QCOMPARE(copy.suffix(), QStringLiteral("htm"));
            QCOMPARE(copy.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                     QFile::Permissions());
            const QByteArray base = QStringLiteral("<base href=\"%1/%2\">")
                                        .arg(QUrl::fromLocalFile(QFileInfo(h.folder()).absoluteFilePath()).toString(), kFolderUrl)
                                        .toUtf8();
            QCOMPARE(*got.bytes, QByteArray(opened).replace("BASE", base));
        }
        // The document itself is not touched.
        QVERIFY(Snapshot::of(h) == before);
    }

    // One copy a run, under one name, rewritten with the newest text; it goes when the
    // program ends.
    void copyIsRewrittenAndRemovedAtTheEnd()
    {
        auto h = std::make_unique<Harness>();
        h->start();
        h->window().click(QStringLiteral("mnuBrowser"));
        h->editor().setSelText(QStringLiteral("<p>二度目</p>"));
        h->window().click(QStringLiteral("mnuBrowser"));
        const QList<FakeUrlOpener::Opened> opened = h->fakes().urls->opened;
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[1].url, opened[0].url);
        QCOMPARE(*opened[0].bytes, QByteArray("<html>\r\n<body>\r\n</body>\r\n</html>\r\n"));
        QCOMPARE(*opened[1].bytes, cp932(QStringLiteral("<p>二度目</p><html>\r\n<body>\r\n</body>\r\n</html>\r\n")));
        const QString copy = opened[0].url.toLocalFile();
        QVERIFY(QFile::exists(copy));
        h.reset();
        QVERIFY(!QFile::exists(copy));
    }

    // A text document's copy is shown as text; any other as a page.
    void copyType_data()
    {
        QTest::addColumn<QString>("document"); // "" for a new text document
        QTest::addColumn<QString>("suffix");
        QTest::newRow("new text document") << "" << "txt";
        QTest::newRow("text file") << "notes.TXT" << "txt";
        QTest::newRow("page") << "index.html" << "htm";
        QTest::newRow("server page") << "form.php" << "htm";
        QTest::newRow("no extension") << "README" << "htm";
    }
    void copyType()
    {
        QFETCH(QString, document);
        QFETCH(QString, suffix);
        Harness h;
        if (document.isEmpty()) {
            h.start();
            h.window().click(QStringLiteral("mnuNewTEXT"));
        } else {
            h.writeFile(document, "");
            h.start(h.path(document));
        }
        h.editor().setSelText(QStringLiteral("<b>"));
        h.window().click(QStringLiteral("mnuBrowser"));
        QCOMPARE(h.fakes().urls->opened.size(), 1);
        QCOMPARE(QFileInfo(h.fakes().urls->opened[0].url.toLocalFile()).suffix(), suffix);
        QVERIFY(h.fakes().urls->opened[0].bytes->endsWith("<b>"));
    }

    // Failures are said plainly and leave the document as it was.
    void failures_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("browserStarts");
        QTest::addColumn<int>("urlsOpened");
        QTest::addColumn<QString>("messageStart");
        QTest::newRow("a character Shift-JIS cannot hold")
            << QStringLiteral("<p>\U0001F600</p>") << true << 0 << QStringLiteral("ブラウザで確認できません\r\n1 行目の文字");
        QTest::newRow("no browser") << QStringLiteral("<p>") << false << 1 << QStringLiteral("ブラウザを起動できません\r\n");
    }
    void failures()
    {
        QFETCH(QString, typed);
        QFETCH(bool, browserStarts);
        QFETCH(int, urlsOpened);
        QFETCH(QString, messageStart);
        Harness h;
        h.start();
        h.editor().setSelText(typed);
        h.fakes().urls->starts = browserStarts;
        const Snapshot before = Snapshot::of(h);
        h.window().click(QStringLiteral("mnuBrowser"));
        QCOMPARE(h.fakes().urls->opened.size(), urlsOpened);
        QCOMPARE(h.fakes().messages->shown.size(), 1);
        QVERIFY2(h.fakes().messages->shown[0].text.startsWith(messageStart), qPrintable(h.fakes().messages->shown[0].text));
        QCOMPARE(h.fakes().messages->shown[0].icon, MsgIcon::Exclamation);
        QVERIFY(Snapshot::of(h) == before);
    }

    // No place for the copy (a temporary folder where nobody, root included, may
    // create files): said so, and nothing is opened.
    void noTemporaryFolder()
    {
        Harness h;
        h.start();
        h.editor().setSelText(QStringLiteral("<p>"));
        const Snapshot before = Snapshot::of(h);
        const QByteArray old = qgetenv("TMPDIR");
        const QString missing = QStringLiteral("/proc");
        qputenv("TMPDIR", QFile::encodeName(missing));
        h.window().click(QStringLiteral("mnuBrowser"));
        qputenv("TMPDIR", old);
        QVERIFY(h.fakes().urls->opened.isEmpty());
        QCOMPARE(h.fakes().messages->shown.size(), 1);
        QVERIFY2(h.fakes().messages->shown[0].text.startsWith(QStringLiteral("ブラウザに渡す一時ファイル ") + missing),
                 qPrintable(h.fakes().messages->shown[0].text));
        QVERIFY(Snapshot::of(h) == before);
    }
};

QTEST_MAIN(BrowserTest)
#include "test_browser.moc"
