#include "file/textwriter.h"
#include "harness.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

// Pages written by the editor, served over HTTP to headless Chromium, which must take
// the encoding the page declares and decode its title with it.
namespace {

const QString kTitle = QStringLiteral("新しいページ");
// Half-width katakana alone are single bytes that read as Latin letters too: the
// browser cannot tell Shift-JIS from the bytes and goes by the declaration.
const QString kHalfWidthTitle = QStringLiteral("ﾃｽﾄ ﾍﾟｰｼﾞ");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A tiny HTTP server on 127.0.0.1 with a fixed Content-Type for each page.
class PageServer : public QObject
{
public:
    struct Page
    {
        QByteArray bytes;
        QByteArray contentType;
    };
    QHash<QByteArray, Page> pages;

    PageServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                serve(s);
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url(const QByteArray &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QString::fromLatin1(path));
    }

private:
    void serve(QTcpSocket *s)
    {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            QByteArray &request = m_requests[s];
            request += s->readAll();
            if (!request.contains("\r\n\r\n"))
                return;
            const QByteArray path = request.split(' ').value(1);
            m_requests.remove(s);
            const auto page = pages.constFind(path);
            QByteArray reply;
            if (page == pages.constEnd()) {
                reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            } else {
                reply = "HTTP/1.1 200 OK\r\nContent-Type: " + page->contentType + "\r\nContent-Length: "
                    + QByteArray::number(page->bytes.size()) + "\r\nConnection: close\r\n\r\n" + page->bytes;
            }
            s->write(reply);
            s->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

// A copy of the page that reports what the browser made of it, in ASCII whatever the
// page's encoding, just before the body ends.
QByteArray withProbe(QByteArray page)
{
    const QByteArray probe = "<script>var p = document.createElement('pre'); p.id = 'probe';"
                             " p.textContent = document.characterSet + '|' + encodeURIComponent(document.title);"
                             " document.body.appendChild(p);</script>\r\n";
    const qsizetype end = page.indexOf("</body>");
    return end < 0 ? page + probe : page.insert(end, probe);
}

// The template that shipped before HTML5 pages, which the README gives for classic ones.
QByteArray classicTemplate()
{
    return encodeText(QStringLiteral("<html>\r\n<head>\r\n"
                                     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n"
                                     "<title>新しいページ</title>\r\n</head>\r\n<body>\r\n\r\n</body>\r\n</html>\r\n"),
                      TextEncoding::Cp932, false);
}

// The editor's page from a template, saved as it comes. With a title, the template's
// title is replaced by it in the editor first.
QByteArray pageFromTemplate(const QByteArray &templateBytes, const QString &title = QString())
{
    Harness::Options options;
    options.templateBytes = templateBytes;
    Harness h(options);
    h.start();
    if (!title.isEmpty()) {
        const qsizetype at = h.editor().Text().indexOf(kTitle);
        if (at < 0)
            return {};
        h.select(at, kTitle.size());
        h.editor().setSelText(title);
    }
    if (!h.window().SaveDocument(h.path(QStringLiteral("page.htm"))))
        return {};
    return h.readFile(QStringLiteral("page.htm"));
}

// A UTF-8 page opened in the editor, given its declaration by the editor's command
// right after <head>, and saved.
QByteArray utf8Page()
{
    Harness h;
    const QString text = QStringLiteral("<html>\r\n<head>\r\n<title>") + kTitle
        + QStringLiteral("</title>\r\n</head>\r\n<body>\r\n<p>日本語</p>\r\n</body>\r\n</html>\r\n");
    h.writeFile(QStringLiteral("utf8.htm"), text.toUtf8());
    h.start(h.path(QStringLiteral("utf8.htm")));
    if (h.editor().encoding() != TextEncoding::Utf8)
        return {};
    h.select(QStringLiteral("<html>\r\n<head>\r\n").size(), 0);
    h.window().click(QStringLiteral("mnuCharset"));
    if (!h.window().SaveDocument(h.path(QStringLiteral("utf8.htm"))))
        return {};
    return h.readFile(QStringLiteral("utf8.htm"));
}

// A new page from the classic template, changed to UTF-8 and saved by Save As: the
// declaration the template brings is rewritten on the way.
QByteArray savedAsUtf8Page()
{
    Harness::Options options;
    options.templateBytes = classicTemplate();
    Harness h(options);
    h.start();
    h.fakes().pickers->files << h.path(QStringLiteral("saved.htm"));
    bool chosen = false;
    h.fakes().modal->scripts << [&chosen](QDialog &d) {
        auto *combo = d.findChild<QComboBox *>(QStringLiteral("Combo1"));
        auto *ok = d.findChild<QPushButton *>(QStringLiteral("Command1(0)"));
        const int utf8 = combo ? combo->findText(QStringLiteral("UTF-8")) : -1;
        if (utf8 < 0 || !ok)
            return;
        combo->setCurrentIndex(utf8);
        ok->click();
        chosen = true;
    };
    h.window().click(QStringLiteral("mnuChangeEncoding"));
    h.window().click(QStringLiteral("mnuSaveAs"));
    if (!chosen || h.editor().encoding() != TextEncoding::Utf8)
        return {};
    return h.readFile(QStringLiteral("saved.htm"));
}

// The page with its charset declaration taken out, to show what the browser makes of
// the same bytes without it.
QByteArray withoutDeclaration(const QByteArray &page)
{
    static const QRegularExpression meta(QStringLiteral("<meta [^>]*charset=[^>]*>\\r\\n"), QRegularExpression::CaseInsensitiveOption);
    return QString::fromLatin1(page).remove(meta).toLatin1();
}

} // namespace

class ChromiumTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        QVERIFY2(!m_chromium.isEmpty(), "chromium is missing (scripts/deps.sh installs it)");
        QVERIFY(m_profiles.isValid());
        QVERIFY(m_server.listen());
        m_pages.insert(QStringLiteral("sjis"), {pageFromTemplate(classicTemplate()), kTitle});
        m_pages.insert(QStringLiteral("sjis half-width"), {pageFromTemplate(classicTemplate(), kHalfWidthTitle), kHalfWidthTitle});
        m_pages.insert(QStringLiteral("shipped"), {pageFromTemplate(readAll(QStringLiteral(VORNI_SOURCE_TEMPLATE))), kTitle});
        m_pages.insert(QStringLiteral("shipped half-width"),
                       {pageFromTemplate(readAll(QStringLiteral(VORNI_SOURCE_TEMPLATE)), kHalfWidthTitle), kHalfWidthTitle});
        m_pages.insert(QStringLiteral("utf8"), {utf8Page(), kTitle});
        m_pages.insert(QStringLiteral("utf8 by Save As"), {savedAsUtf8Page(), kTitle});
        for (const QString &name : {QStringLiteral("sjis half-width"), QStringLiteral("utf8")})
            m_pages.insert(name + QStringLiteral(" undeclared"), {withoutDeclaration(m_pages[name].bytes), m_pages[name].title});
        for (const QString &name : {QStringLiteral("sjis"), QStringLiteral("sjis half-width")})
            QVERIFY(m_pages[name].bytes.contains("charset=Shift_JIS"));
        for (const QString &name : {QStringLiteral("utf8"), QStringLiteral("utf8 by Save As"), QStringLiteral("shipped")}) {
            QVERIFY(m_pages[name].bytes.contains("charset=UTF-8") || m_pages[name].bytes.contains("charset=\"UTF-8\""));
            QVERIFY(m_pages[name].bytes.contains(kTitle.toUtf8()));
        }
        for (const QString &name : {QStringLiteral("sjis half-width undeclared"), QStringLiteral("utf8 undeclared")}) {
            QVERIFY(!m_pages[name].bytes.isEmpty());
            QVERIFY(!m_pages[name].bytes.contains("charset"));
        }
    }
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void browserTakesTheDeclaredEncoding_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("characterSet");
        QTest::addColumn<bool>("titleRight");
        QTest::newRow("Shift-JIS, no charset in the header") << "sjis" << QByteArray("text/html") << "Shift_JIS" << true;
        QTest::newRow("Shift-JIS that only the declaration tells")
            << "sjis half-width" << QByteArray("text/html") << "Shift_JIS" << true;
        QTest::newRow("UTF-8, no charset in the header") << "utf8" << QByteArray("text/html") << "UTF-8" << true;
        QTest::newRow("UTF-8 under a UTF-8 header") << "utf8" << QByteArray("text/html; charset=UTF-8") << "UTF-8" << true;
        QTest::newRow("UTF-8 from the classic template by Save As") << "utf8 by Save As" << QByteArray("text/html") << "UTF-8" << true;
        QTest::newRow("new page from the shipped template") << "shipped" << QByteArray("text/html") << "UTF-8" << true;
        QTest::newRow("the same with a half-width title") << "shipped half-width" << QByteArray("text/html") << "UTF-8" << true;
        // The same pages without their declaration: the browser falls back on its
        // Western default, so it is the declaration that reads them right.
        QTest::newRow("half-width Shift-JIS without its declaration")
            << "sjis half-width undeclared" << QByteArray("text/html") << "windows-1252" << false;
        QTest::newRow("UTF-8 without its declaration") << "utf8 undeclared" << QByteArray("text/html") << "windows-1252" << false;
        // The header outranks the page: the probe sees a misread page as misread.
        QTest::newRow("Shift-JIS under a UTF-8 header is misread")
            << "sjis" << QByteArray("text/html; charset=UTF-8") << "UTF-8" << false;
    }
    void browserTakesTheDeclaredEncoding()
    {
        QFETCH(QString, page);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, characterSet);
        QFETCH(bool, titleRight);
        const QByteArray run = QByteArray::number(++m_runs);
        const QByteArray path = "/page" + run + ".htm";
        m_server.pages.insert(path, {withProbe(m_pages[page].bytes), contentType});

        QProcess chromium;
        chromium.setProgram(m_chromium);
        chromium.setArguments({QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                               QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                               QStringLiteral("--user-data-dir=") + m_profiles.filePath(QString::fromLatin1(run)),
                               QStringLiteral("--dump-dom"),
                               m_server.url(path)});
        QSignalSpy finished(&chromium, &QProcess::finished);
        chromium.start();
        QVERIFY2(chromium.waitForStarted(), qPrintable(chromium.errorString()));
        // The event loop runs meanwhile, so the server answers.
        QVERIFY(finished.wait(60000));
        const QByteArray dom = chromium.readAllStandardOutput();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("<pre id=\"probe\">([^|<]*)\\|([^<]*)</pre>")).match(QString::fromUtf8(dom));
        QVERIFY2(m.hasMatch(), dom.constData());
        QCOMPARE(m.captured(1), characterSet);
        const QString title = QUrl::fromPercentEncoding(m.captured(2).toLatin1());
        if (titleRight)
            QCOMPARE(title, m_pages[page].title);
        else
            QVERIFY2(title != m_pages[page].title && !title.isEmpty(), qPrintable(title));
    }

private:
    QString m_chromium;
    QTemporaryDir m_profiles;
    PageServer m_server;
    struct Written
    {
        QByteArray bytes;
        QString title;
    };
    QHash<QString, Written> m_pages;
    int m_runs = 0;
};

QTEST_MAIN(ChromiumTest)
#include "test_chromium.moc"
