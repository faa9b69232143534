#include "commandrows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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

// Each command row written once into a page from the classic template and once into a
// page from the HTML5 template; headless Chromium shows both, and the element the
// command marked has the same computed style in both, or, where Chromium no longer
// does what the classic markup asked, the HTML5 page does it.
namespace {

// Serves the files of one folder on 127.0.0.1, pages without a charset in the header.
class FolderServer : public QObject
{
public:
    explicit FolderServer(QString folder) : m_folder(std::move(folder))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                serve(s);
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url(const QString &name) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(name); }

private:
    void serve(QTcpSocket *s)
    {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            QByteArray &request = m_requests[s];
            request += s->readAll();
            if (!request.contains("\r\n\r\n"))
                return;
            const QString path = QUrl::fromPercentEncoding(request.split(' ').value(1)).section(u'?', 0, 0);
            m_requests.remove(s);
            QFile file(QDir(m_folder).filePath(QFileInfo(path).fileName()));
            QByteArray reply;
            if (!file.open(QIODevice::ReadOnly)) {
                reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            } else {
                const QByteArray bytes = file.readAll();
                const QString suffix = QFileInfo(path).suffix();
                const QByteArray type = suffix == QLatin1String("htm") ? "text/html"
                                        : suffix == QLatin1String("png") ? "image/png"
                                        : suffix == QLatin1String("mp3") ? "audio/mpeg"
                                                                         : "application/octet-stream";
                reply = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(bytes.size())
                    + "\r\nConnection: close\r\n\r\n" + bytes;
            }
            s->write(reply);
            s->disconnectFromHost();
        });
    }

    QString m_folder;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

// What the probe reads of each element, in both pages.
const char *const kProperties[] = {
    "display", "color", "background-color", "background-image", "background-attachment", "font-size", "font-weight",
    "font-style", "text-decoration-line", "text-align", "float", "width", "height", "margin-left", "margin-right",
    "margin-top", "margin-bottom", "border-top-style", "border-top-width", "border-top-color", "border-bottom-style",
    "border-bottom-width", "border-left-width", "border-right-width", "caption-side", "visibility", "white-space",
};

// The page that holds every row's two pages side by side and, once they are all
// shown, writes what it found into its probe element, percent-encoded JSON.
QByteArray indexPage(const QList<CommandRow> &rows)
{
    QJsonArray properties;
    for (const char *p : kProperties)
        properties << QLatin1String(p);
    QJsonArray described;
    QByteArray frames;
    for (int i = 0; i < rows.size(); ++i) {
        const CommandRow &row = rows[i];
        QJsonObject o;
        o[QStringLiteral("selectors")] = QJsonArray::fromStringList(row.selectors.isEmpty() ? QStringList{QString()}
                                                                                             : row.selectors.split(u'|'));
        o[QStringLiteral("html5Check")] = row.html5Check;
        o[QStringLiteral("classicCheck")] = row.classicCheck;
        o[QStringLiteral("unlike")] = QJsonArray::fromStringList(row.unlike);
        described << o;
        for (const char *kind : {"classic", "html5"}) {
            frames += QStringLiteral("<iframe id=\"r%1-%2\" src=\"r%1-%2.htm%3\" width=\"800\" height=\"400\"></iframe>\n")
                          .arg(i)
                          .arg(QLatin1String(kind), row.fragment)
                          .toUtf8();
        }
    }
    const QByteArray script = R"JS(
const marker = MARKER;
function norm(v) { return v.replace(/-webkit-(center|left|right)/g, '$1').replace(/url\("[^"]*\/([^"/]*)"\)/g, 'url($1)'); }
function colourIn(doc, value) {
  if (!value) return '';
  const d = doc.createElement('div');
  d.style.color = value;
  doc.body.appendChild(d);
  const c = doc.defaultView.getComputedStyle(d).color;
  d.remove();
  return c;
}
function ruleColour(doc, selector) {
  for (const sheet of doc.styleSheets)
    for (const r of sheet.cssRules)
      if (r.selectorText == selector) return r.style.color;
  return '';
}
// The declared link colours: body attributes in one page, style rules in the other.
function linkColours(doc) {
  const b = doc.body;
  return [colourIn(doc, b.link || ruleColour(doc, 'a:link')), colourIn(doc, b.vLink || ruleColour(doc, 'a:visited')),
          colourIn(doc, b.aLink || ruleColour(doc, 'a:active'))].join(' ');
}
function markerNode(doc) {
  const walk = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode())
    if (n.data.includes(marker)) return n;
  return null;
}
// Where a box stands across the page and how big it is. Its height down the page is
// left out: a classic page is shown in quirks mode, where the first block of the body
// keeps no top margin; the margins themselves are compared.
function box(r) { return [r.x, r.width, r.height].map(Math.round).join(','); }
function describe(win, el, unlike) {
  if (!el) return null;
  const cs = win.getComputedStyle(el);
  const o = {};
  for (const p of PROPERTIES) o[p] = norm(cs.getPropertyValue(p));
  const r = el.getBoundingClientRect();
  o['box-x'] = Math.round(r.x);
  o['box-width'] = Math.round(r.width);
  o['box-height'] = Math.round(r.height);
  // In quirks mode the body fills the window.
  if (el == el.ownerDocument.body) {
    delete o['height'];
    delete o['box-height'];
  }
  for (const p of unlike) delete o[p];
  return o;
}
function check(win, doc, el, expression) {
  if (!expression) return true;
  try { return !!(new Function('el', 'doc', 'getComputedStyle', 'return (' + expression + ');'))(el, doc, win.getComputedStyle.bind(win)); }
  catch (e) { return 'throws ' + e; }
}
window.addEventListener('load', () => {
  const out = [];
  ROWS.forEach((row, i) => {
    const result = {};
    for (const kind of ['classic', 'html5']) {
      const frame = document.getElementById('r' + i + '-' + kind);
      const doc = frame.contentDocument, win = frame.contentWindow;
      const text = markerNode(doc);
      const pick = s => s ? doc.querySelector(s) : (text ? text.parentElement : null);
      const range = doc.createRange();
      if (text) { const at = text.data.indexOf(marker); range.setStart(text, at); range.setEnd(text, at + marker.length); }
      result[kind] = {
        mode: doc.compatMode,
        elements: row.selectors.map(s => describe(win, pick(s), row.unlike)),
        marker: text ? box(range.getBoundingClientRect()) : null,
        links: linkColours(doc),
        check: check(win, doc, pick(row.selectors[0]), kind == 'html5' ? row.html5Check : row.classicCheck),
      };
    }
    out.push(result);
  });
  const p = document.createElement('pre');
  p.id = 'probe';
  p.textContent = encodeURIComponent(JSON.stringify(out));
  document.body.appendChild(p);
});
)JS";
    QByteArray filled = script;
    filled.replace("MARKER", QJsonDocument(QJsonArray{kMarker}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
    filled.replace("PROPERTIES", QJsonDocument(properties).toJson(QJsonDocument::Compact));
    filled.replace("ROWS", QJsonDocument(described).toJson(QJsonDocument::Compact));
    return "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\"><title>rows</title></head><body>\n" + frames + "<script>" + filled
        + "</script>\n</body></html>\n";
}

// The keys on which two descriptions differ, with both values.
QString differences(const QJsonValue &classic, const QJsonValue &html5)
{
    if (!classic.isObject() || !html5.isObject())
        return QStringLiteral("element missing: classic %1, html5 %2").arg(classic.isObject()).arg(html5.isObject());
    QStringList out;
    const QJsonObject a = classic.toObject(), b = html5.toObject();
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (b.value(it.key()) != it.value())
            out << QStringLiteral("%1: %2 / %3").arg(it.key(), it.value().toVariant().toString(), b.value(it.key()).toVariant().toString());
    }
    return out.join(QStringLiteral("; "));
}

} // namespace

class Html5ChromiumTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        QVERIFY2(!chromium.isEmpty(), "chromium is missing (scripts/deps.sh installs it)");
        QVERIFY(m_site.isValid() && m_profile.isValid());
        writeAssets(m_site.path());
        const QList<CommandRow> &rows = commandRows();
        for (int i = 0; i < rows.size(); ++i) {
            for (const PageTemplate kind : {PageTemplate::Classic, PageTemplate::Html5}) {
                const std::unique_ptr<Harness> h = pageWithMarker(kind);
                rows[i].run(*h);
                m_pages[i] << h->editor().Text();
                QFile page(m_site.filePath(QStringLiteral("r%1-%2.htm").arg(i).arg(kind == PageTemplate::Html5 ? "html5" : "classic")));
                QVERIFY(page.open(QIODevice::WriteOnly));
                page.write(pageBytes(*h));
            }
        }
        QFile index(m_site.filePath(QStringLiteral("index.htm")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write(indexPage(rows));
        index.close();

        FolderServer server(m_site.path());
        QVERIFY(server.listen());
        QProcess browser;
        browser.setProgram(chromium);
        browser.setArguments({QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                              QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                              QStringLiteral("--hide-scrollbars"), QStringLiteral("--user-data-dir=") + m_profile.path(),
                              QStringLiteral("--dump-dom"), server.url(QStringLiteral("index.htm"))});
        QSignalSpy finished(&browser, &QProcess::finished);
        browser.start();
        QVERIFY2(browser.waitForStarted(), qPrintable(browser.errorString()));
        // The event loop runs meanwhile, so the server answers.
        QVERIFY(finished.wait(120000));
        const QByteArray dom = browser.readAllStandardOutput();
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<pre id=\"probe\">([^<]*)</pre>")).match(QString::fromUtf8(dom));
        QVERIFY2(m.hasMatch(), dom.right(2000).constData());
        m_results = QJsonDocument::fromJson(QUrl::fromPercentEncoding(m.captured(1).toLatin1()).toUtf8()).array();
        QCOMPARE(m_results.size(), rows.size());
    }
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void looksTheSame_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < commandRows().size(); ++i)
            QTest::newRow(qPrintable(commandRows()[i].name)) << i;
    }
    void looksTheSame()
    {
        QFETCH(int, row);
        const CommandRow &r = commandRows()[row];
        const QJsonObject classic = m_results[row].toObject()[QStringLiteral("classic")].toObject();
        const QJsonObject html5 = m_results[row].toObject()[QStringLiteral("html5")].toObject();
        const QString pages = QStringLiteral("\nclassic:\n%1\nhtml5:\n%2").arg(m_pages[row].value(0), m_pages[row].value(1));
        // A page without a doctype is shown in quirks mode, as the classic pages always were.
        QCOMPARE(classic[QStringLiteral("mode")].toString(), QStringLiteral("BackCompat"));
        QCOMPARE(html5[QStringLiteral("mode")].toString(), QStringLiteral("CSS1Compat"));
        const QJsonArray a = classic[QStringLiteral("elements")].toArray();
        const QJsonArray b = html5[QStringLiteral("elements")].toArray();
        QCOMPARE(a.size(), b.size());
        if (r.look == Look::Html5Only) {
            QVERIFY2(classic[QStringLiteral("check")] == QJsonValue(true), qPrintable(classic[QStringLiteral("check")].toVariant().toString() + pages));
            QVERIFY2(html5[QStringLiteral("check")] == QJsonValue(true), qPrintable(html5[QStringLiteral("check")].toVariant().toString() + pages));
            return;
        }
        for (int i = 0; i < a.size(); ++i)
            QVERIFY2(a[i] == b[i], qPrintable(r.selectors.split(u'|').value(i) + QStringLiteral(": ") + differences(a[i], b[i]) + pages));
        QVERIFY2(classic[QStringLiteral("marker")] == html5[QStringLiteral("marker")],
                 qPrintable(QStringLiteral("marker at %1 / %2").arg(classic[QStringLiteral("marker")].toString(),
                                                                    html5[QStringLiteral("marker")].toString()) + pages));
        QCOMPARE(classic[QStringLiteral("links")].toString(), html5[QStringLiteral("links")].toString());
    }

private:
    QTemporaryDir m_site;
    QTemporaryDir m_profile;
    QHash<int, QStringList> m_pages;
    QJsonArray m_results;
};

QTEST_MAIN(Html5ChromiumTest)
#include "test_html5chromium.moc"
