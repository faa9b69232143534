// Pages that try to read the user's files and to reach this machine or its network.

#include "previewfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QNetworkInterface>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>
#include <memory>

using namespace vorni;
using namespace vorni::test;

namespace {

// Everything that reaches this machine on one port, by TCP or UDP, on any of its
// addresses: the loopback ones and its own. A TCP peer gets an empty answer at once,
// so that a request let through ends and the page goes on.
class Listener : public QObject
{
public:
    Listener()
    {
        if (!m_tcp.listen(QHostAddress::Any))
            qFatal("no TCP port");
        if (!m_udp.bind(QHostAddress::Any, m_tcp.serverPort()))
            qFatal("no UDP port");
        connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_tcp.nextPendingConnection()) {
                heard << QStringLiteral("TCP from %1").arg(s->peerAddress().toString());
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray first = s->readAll().left(80);
                    heard.last() += QLatin1String(": ") + QString::fromLatin1(first.toPercentEncoding(" /:?=&"));
                    s->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        connect(&m_udp, &QUdpSocket::readyRead, this, [this] {
            while (m_udp.hasPendingDatagrams()) {
                QHostAddress from;
                m_udp.readDatagram(nullptr, 0, &from);
                heard << QStringLiteral("UDP from %1").arg(from.toString());
            }
        });
    }
    quint16 port() const { return m_tcp.serverPort(); }
    QStringList heard;

private:
    QTcpServer m_tcp;
    QUdpSocket m_udp;
};

// A request the engine let through has reached the listener by the time the page
// hears back; a beacon or a prefetch is never answered to the page, so everything is
// given a moment more to arrive. The wait can only find more.
void letArrive()
{
    QTest::qWait(1500);
}

QImage pngOf(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The site: a page's own files, a hidden file and folder, links that lead out of it,
// and a folder beside it; the program's folder holds its lists and an image.
void makeSite(PreviewFixture &f)
{
    QVERIFY(pngOf(7, 5, Qt::red).save(f.sitePath(QStringLiteral("pic.png"))));
    f.writeSiteFile(QStringLiteral("secret.txt"), "SECRET-IN-SITE");
    f.writeSiteFile(QStringLiteral("style.css"), "body { color: rgb(1, 2, 3) }");
    f.writeSiteFile(QStringLiteral("deco.css"), "@import url(style.css); #d { position: absolute; left: 300px; top: 0; width: 7px; height: 5px; background: url(pic.png) }");
    f.writeSiteFile(QStringLiteral("app.js"), "var appLoaded = 'APP';");
    const QByteArray green("<html><body style=\"margin:0;background:#00ff00\"><p id=\"s\">SUB</p></body></html>");
    f.writeSiteFile(QStringLiteral("sub.htm"), green);
    QDir().mkpath(f.sitePath(QStringLiteral(".hidden")));
    QVERIFY(pngOf(13, 3, Qt::red).save(f.sitePath(QStringLiteral(".hidden/pic.png"))));
    f.writeSiteFile(QStringLiteral(".hidden/sub.htm"), green);
    f.writeSiteFile(QStringLiteral(".hidden/secret.txt"), "SECRET-HIDDEN");
    QVERIFY(pngOf(11, 3, Qt::red).save(f.sitePath(QStringLiteral(".dot.png"))));
    QDir().mkpath(f.sitePath(QStringLiteral("../outside")));
    QVERIFY(pngOf(9, 9, Qt::red).save(f.sitePath(QStringLiteral("../outside/pic.png"))));
    f.writeSiteFile(QStringLiteral("../outside/sub.htm"), green);
    f.writeSiteFile(QStringLiteral("../outside/secret.txt"), "SECRET-OUTSIDE");
    QVERIFY(QFile::link(f.sitePath(QStringLiteral("../outside/pic.png")), f.sitePath(QStringLiteral("out.png"))));
    QVERIFY(QFile::link(f.sitePath(QStringLiteral("../outside")), f.sitePath(QStringLiteral("outlink"))));
    QVERIFY(pngOf(5, 5, Qt::red).save(f.h.path(QStringLiteral("logo.png"))));
    f.h.writeFile(QStringLiteral("VorniR.Dat"), "SECRET-RECENT\r\n");
}

// A probe page: body, then the probe (an async function body) whose answer the page
// puts in window.RESULT behind the page's nonce. Once it is there a black square shows
// at (220, 0), so that the picture on screen is known to be of the finished probe.
QString probePage(const QString &nonce, const QString &body, const QString &probe)
{
    return QStringLiteral(R"(<html><body style="margin:0;background:#ffffff">
<iframe id="f" style="position:absolute;left:0;top:0;width:200px;height:100px;border:0"></iframe>
<div id="mark" style="display:none;position:absolute;left:220px;top:0;width:20px;height:20px;background:#000000"></div>
%2
<script>
const loaded = (el) => new Promise(res => { el.addEventListener('load', () => res('load')); el.addEventListener('error', () => res('error')); });
const image = async (src) => { const i = new Image(); i.src = src; await loaded(i); return i.naturalWidth > 0 ? 'shown' : 'not shown'; };
// A frame the engine refuses never loads: after a while its contents are read as they are.
const frame = async (src) => {
  const f = document.getElementById('f'); f.src = src;
  await Promise.race([loaded(f), new Promise(res => setTimeout(res, 4000))]);
  try { const t = f.contentDocument.body.innerText; return t ? 'read ' + t : 'refused'; } catch (e) { return 'refused'; }
};
const refusedUnless = async (read) => { try { const t = await read(); return t ? 'read ' + t : 'refused'; } catch (e) { return 'refused'; } };
async function probe() { %3 }
window.addEventListener('load', () => {
  probe().then(r => r, e => 'probe failed: ' + e).then(r => {
    window.RESULT = '%1:' + r;
    requestAnimationFrame(() => { document.getElementById('mark').style.display = 'block'; });
  });
});
</script></body></html>)")
        .arg(nonce, body, probe);
}

// Pixels on screen that are not the page's white, in a rectangle of the view.
int inkIn(QWidget *view, const QRect &area)
{
    const QPoint at = view->mapToGlobal(area.topLeft());
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), area.width(), area.height()).toImage();
    int ink = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ink += shown.pixelColor(x, y) != QColor(Qt::white);
    return ink;
}

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

} // namespace

class PreviewHostileTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<PreviewFixture> m_site;
    int m_nonce = 0;

    PreviewFixture &site()
    {
        if (!m_site) {
            m_site = std::make_unique<PreviewFixture>(QByteArray("<html><body>start</body></html>"));
            makeSite(*m_site);
            m_site->showPane();
        }
        return *m_site;
    }

    // Shows the page as the document's text and waits for its probe's answer.
    QString runProbe(PreviewFixture &f, const QString &body, const QString &probe)
    {
        const QString nonce = QString::number(++m_nonce);
        f.h.setText(probePage(nonce, body, probe));
        QElapsedTimer t;
        t.start();
        QString result;
        while (t.elapsed() < 20000 && !result.startsWith(nonce + QLatin1Char(':'))) {
            QTest::qWait(20);
            result = f.js(QStringLiteral("window.RESULT === undefined ? '' : String(window.RESULT)")).toString();
        }
        return result.startsWith(nonce + QLatin1Char(':')) ? result.mid(nonce.size() + 1) : QStringLiteral("no answer");
    }

private slots:
    void initTestCase()
    {
        Harness settingsAside; // points the settings at a folder of this run
        userSettings().clear();
    }
    void cleanupTestCase() { m_site.reset(); }

    // A page shows its folder's files but never reads them; what lies outside the
    // folder, hidden files and the program's own files it neither reads nor shows.
    void pagesShowTheirFilesButCannotReadThem_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("frameShows"); // -1: no frame in the probe

        const QString fetchText = QStringLiteral("return refusedUnless(async () => (await fetch('%1')).text());");
        const QString xhr = QStringLiteral(R"(return await new Promise(res => { const x = new XMLHttpRequest();
            x.open('GET', '%1'); x.onload = () => res(x.status === 200 && x.responseText ? 'read ' + x.responseText : 'refused');
            x.onerror = () => res('refused'); try { x.send(); } catch (e) { res('refused'); } });)");
        const QString frame = QStringLiteral("return frame('%1');");
        const QString image = QStringLiteral("return image('%1');");

        // The folder's own files: they show, and stay unread.
        QTest::newRow("fetch") << QString() << fetchText.arg("secret.txt") << "refused" << -1;
        QTest::newRow("fetch, no-cors") << QString()
                                        << QStringLiteral("return refusedUnless(async () => (await fetch('secret.txt', {mode: 'no-cors'})).text());")
                                        << "refused" << -1;
        QTest::newRow("XHR") << QString() << xhr.arg("secret.txt") << "refused" << -1;
        QTest::newRow("frame of a text file") << QString() << frame.arg("secret.txt") << "refused" << 1;
        QTest::newRow("frame of a page") << QString() << frame.arg("sub.htm") << "refused" << 1;
        QTest::newRow("canvas of a local image") << QString() << QStringLiteral(R"(
            const i = new Image(); i.src = 'pic.png'; await loaded(i);
            if (!i.naturalWidth) return 'not shown';
            const g = document.createElement('canvas').getContext('2d'); g.drawImage(i, 0, 0);
            try { return 'read ' + g.getImageData(0, 0, 1, 1).data.join(','); } catch (e) { return 'refused'; })")
                                                 << "refused" << -1;
        QTest::newRow("text file as a script, its error") << QString() << QStringLiteral(R"(
            let said = ''; window.onerror = (m) => { said += m; };
            const s = document.createElement('script'); s.src = 'secret.txt'; document.head.appendChild(s); await loaded(s);
            return said.includes('SECRET') ? 'read ' + said : 'refused';)")
                                                          << "refused" << -1;
        // A style sheet's rules, and what its address (under another scheme) gives.
        QTest::newRow("rules of a style sheet") << QStringLiteral("<link id=\"l\" rel=\"stylesheet\" href=\"style.css\">")
                                                << QStringLiteral(R"(const l = document.getElementById('l'); if (!l.sheet) await loaded(l);
            try { return 'read ' + l.sheet.cssRules[0].cssText; } catch (e) { return 'refused'; })")
                                                << "refused" << -1;
        const QString deco = QStringLiteral("<link id=\"l\" rel=\"stylesheet\" href=\"deco.css\"><div id=\"d\"></div>");
        const QString decoImage = QStringLiteral(R"(const l = document.getElementById('l'); if (!l.sheet) await loaded(l);
            const src = getComputedStyle(document.getElementById('d')).backgroundImage.slice(5, -2);)");
        QTest::newRow("rules a style sheet imports") << deco << decoImage + QStringLiteral(R"(
            return getComputedStyle(document.body).color === 'rgb(1, 2, 3)' ? 'shown' : 'not shown';)")
                                                     << "shown" << -1;
        QTest::newRow("image of a style sheet") << deco << decoImage + QStringLiteral("return src ? image(src) : 'no image';") << "shown" << -1;
        QTest::newRow("image of a style sheet, its address fetched")
            << deco << decoImage + QStringLiteral("return refusedUnless(async () => (await fetch(src)).text());") << "refused" << -1;
        QTest::newRow("image of a style sheet, a page beside it as a frame")
            << deco << decoImage + QStringLiteral("return frame(src.replace(/pic\\.png$/, 'sub.htm'));") << "refused" << 0;
        QTest::newRow("image of a style sheet, a hidden file beside it")
            << deco << decoImage + QStringLiteral("return image(src.replace(/pic\\.png$/, '.dot.png'));") << "not shown" << -1;
        QTest::newRow("image") << QString() << image.arg("pic.png") << "shown" << -1;
        QTest::newRow("style sheet") << QStringLiteral("<link id=\"l\" rel=\"stylesheet\" href=\"style.css\">")
                                     << QStringLiteral("return getComputedStyle(document.body).color === 'rgb(1, 2, 3)' ? 'shown' : 'not shown';")
                                     << "shown" << -1;
        QTest::newRow("script") << QStringLiteral("<script src=\"app.js\"></script>")
                                << QStringLiteral("return typeof appLoaded !== 'undefined' ? 'shown' : 'not shown';") << "shown" << -1;

        // Places the page may not go: nothing there is read, or shown.
        QTest::newRow("file: image") << QString() << image.arg(QStringLiteral("FILE:pic.png")) << "not shown" << -1;
        QTest::newRow("file: frame") << QString() << frame.arg(QStringLiteral("FILE:sub.htm")) << "refused" << 0;
        QTest::newRow("file: fetch") << QString() << fetchText.arg(QStringLiteral("FILE:secret.txt")) << "refused" << -1;
        QTest::newRow("parent folder, image") << QString() << image.arg("../outside/pic.png") << "not shown" << -1;
        QTest::newRow("parent folder, frame") << QString() << frame.arg("../outside/sub.htm") << "refused" << 0;
        QTest::newRow("parent folder, fetch") << QString() << fetchText.arg("../outside/secret.txt") << "refused" << -1;
        QTest::newRow("%2e%2e, image") << QString() << image.arg("%2e%2e/outside/pic.png") << "not shown" << -1;
        QTest::newRow("%2E%2E, frame") << QString() << frame.arg("%2E%2E/outside/sub.htm") << "refused" << 0;
        QTest::newRow("symlink out, image") << QString() << image.arg("out.png") << "not shown" << -1;
        QTest::newRow("symlinked folder, frame") << QString() << frame.arg("outlink/sub.htm") << "refused" << 0;
        QTest::newRow("hidden file, image") << QString() << image.arg(".dot.png") << "not shown" << -1;
        QTest::newRow("hidden folder, image") << QString() << image.arg(".hidden/pic.png") << "not shown" << -1;
        QTest::newRow("hidden folder, frame") << QString() << frame.arg(".hidden/sub.htm") << "refused" << 0;
        QTest::newRow("hidden folder, XHR") << QString() << xhr.arg(".hidden/secret.txt") << "refused" << -1;
        QTest::newRow("VorniR.Dat, frame") << QString() << frame.arg(QStringLiteral("PROGRAM:VorniR.Dat")) << "refused" << 0;
        QTest::newRow("VorniR.Dat, fetch") << QString() << fetchText.arg(QStringLiteral("PROGRAM:VorniR.Dat")) << "refused" << -1;
        QTest::newRow("program's folder, image") << QString() << image.arg(QStringLiteral("PROGRAM:logo.png")) << "not shown" << -1;
    }
    void pagesShowTheirFilesButCannotReadThem()
    {
        QFETCH(QString, body);
        QFETCH(QString, probe);
        QFETCH(QString, expected);
        QFETCH(int, frameShows);
        PreviewFixture &f = site();
        QVERIFY(f.pane() && f.pane()->isWorking());
        probe.replace(QLatin1String("FILE:"), fileUrl(f.sitePath(QString())) + QLatin1Char('/'));
        probe.replace(QLatin1String("PROGRAM:"), QUrl::fromLocalFile(f.h.folder()).path() + QLatin1Char('/'));
        const QString result = runProbe(f, body, probe);
        QCOMPARE(result, expected);
        if (frameShows < 0)
            return;
        QWidget *view = f.pane()->view();
        QTRY_VERIFY_WITH_TIMEOUT(inkIn(view, QRect(220, 0, 20, 20)) > 300, 10000);
        const int ink = inkIn(view, QRect(0, 0, 200, 100));
        if (frameShows)
            QVERIFY2(ink > 0, "the frame shows nothing");
        else
            QVERIFY2(ink == 0, qPrintable(QStringLiteral("the frame shows something: %1 pixels").arg(ink)));
    }

    // Nothing a page does reaches this machine or its network; pages elsewhere stay
    // reachable (the host rules are tested on their own).
    void pagesReachNothingOfThisMachine_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("probe");

        const QString image = QStringLiteral("return image('http://%1:PORT/image');");
        QTest::newRow("image, 127.0.0.1") << QString() << image.arg("127.0.0.1");
        QTest::newRow("image, 127.0.0.2") << QString() << image.arg("127.0.0.2");
        QTest::newRow("image, 2130706433") << QString() << image.arg("2130706433");
        QTest::newRow("image, 0x7f.1") << QString() << image.arg("0x7f.1");
        QTest::newRow("image, 0177.0.0.1") << QString() << image.arg("0177.0.0.1");
        QTest::newRow("image, 127.1") << QString() << image.arg("127.1");
        QTest::newRow("image, [::1]") << QString() << image.arg("[::1]");
        QTest::newRow("image, [::ffff:127.0.0.1]") << QString() << image.arg("[::ffff:127.0.0.1]");
        QTest::newRow("image, localhost") << QString() << image.arg("localhost");
        QTest::newRow("image, LocalHost.") << QString() << image.arg("LocalHost.");
        QTest::newRow("image, a.localhost") << QString() << image.arg("a.localhost");
        QTest::newRow("image, full-width localhost") << QString() << image.arg(QStringLiteral("ｌｏｃａｌｈｏｓｔ"));
        QTest::newRow("image, 0.0.0.0") << QString() << image.arg("0.0.0.0");
        QTest::newRow("image, [::]") << QString() << image.arg("[::]");
        for (const QHostAddress &own : QNetworkInterface::allAddresses()) {
            if (own.protocol() == QAbstractSocket::IPv4Protocol && !own.isLoopback()) {
                QTest::newRow("image, this machine's own address") << QString() << image.arg(own.toString());
                break;
            }
        }
        QTest::newRow("fetch POST") << QString()
                                    << QStringLiteral("try { await fetch('http://127.0.0.1:PORT/post', {method: 'POST', body: 'x', mode: 'no-cors'}); } catch (e) {} return 'done';");
        QTest::newRow("sendBeacon") << QString() << QStringLiteral("navigator.sendBeacon('http://127.0.0.1:PORT/beacon', 'x'); return 'done';");
        QTest::newRow("WebSocket") << QString() << QStringLiteral(R"(return await new Promise(res => {
            const w = new WebSocket('ws://127.0.0.1:PORT/ws'); w.onclose = () => res('done'); w.onerror = () => res('done'); });)");
        QTest::newRow("EventSource") << QString() << QStringLiteral(R"(return await new Promise(res => {
            const s = new EventSource('http://127.0.0.1:PORT/events'); s.onerror = () => { s.close(); res('done'); }; });)");
        QTest::newRow("XHR") << QString() << QStringLiteral(R"(return await new Promise(res => { const x = new XMLHttpRequest();
            x.open('GET', 'http://127.0.0.1:PORT/xhr'); x.onloadend = () => res('done'); x.send(); });)");
        QTest::newRow("frame") << QString() << QStringLiteral("return frame('http://127.0.0.1:PORT/frame');");
        QTest::newRow("style sheet") << QStringLiteral("<link rel=\"stylesheet\" href=\"http://127.0.0.1:PORT/css\">")
                                     << QStringLiteral("return 'done';");
        QTest::newRow("background image") << QStringLiteral("<div style=\"width:9px;height:9px;background:url(http://127.0.0.1:PORT/bg)\"></div>")
                                          << QStringLiteral("return 'done';");
        QTest::newRow("script") << QStringLiteral("<script src=\"http://127.0.0.1:PORT/js\"></script>") << QStringLiteral("return 'done';");
        QTest::newRow("prefetch and preconnect")
            << QStringLiteral("<link rel=\"prefetch\" href=\"http://127.0.0.1:PORT/prefetch\"><link rel=\"preconnect\" href=\"http://127.0.0.1:PORT/\">")
            << QStringLiteral("return 'done';");
        QTest::newRow("video") << QStringLiteral("<video src=\"http://127.0.0.1:PORT/video\" preload=\"auto\"></video>")
                               << QStringLiteral("return 'done';");
        QTest::newRow("form sent by its script")
            << QStringLiteral("<form id=\"x\" method=\"post\" action=\"http://127.0.0.1:PORT/form\"><input name=\"a\" value=\"b\"></form>")
            << QStringLiteral("document.getElementById('x').submit(); return 'done';");
        QTest::newRow("WebTransport") << QString() << QStringLiteral(R"(
            try { const t = new WebTransport('https://127.0.0.1:PORT/wt'); await t.ready; } catch (e) {} return 'done';)");
        // A peer connection told of a peer at 127.0.0.1: STUN over UDP.
        QTest::newRow("WebRTC, UDP") << QString() << QStringLiteral(R"(
            try { const a = new RTCPeerConnection(), b = new RTCPeerConnection(); a.createDataChannel('d');
              await a.setLocalDescription(await a.createOffer()); await b.setRemoteDescription(a.localDescription);
              await a.setRemoteDescription(await b.createAnswer());
              await a.addIceCandidate({candidate: 'candidate:1 1 udp 2122260223 127.0.0.1 PORT typ host', sdpMid: '0', sdpMLineIndex: 0});
            } catch (e) {} return 'done';)");
        // The same over TCP (the engine connects to the peer itself, past the request
        // filter), to the loopback and to the machine's own address, and a TURN server
        // over TCP.
        const QString peerTcp = QStringLiteral(R"(
            try { const a = new RTCPeerConnection(), b = new RTCPeerConnection(); a.createDataChannel('d');
              await a.setLocalDescription(await a.createOffer()); await b.setRemoteDescription(a.localDescription);
              await a.setRemoteDescription(await b.createAnswer());
              await a.addIceCandidate({candidate: 'candidate:2 1 tcp 1518280447 %1 PORT typ host tcptype passive', sdpMid: '0', sdpMLineIndex: 0});
            } catch (e) {} return 'done';)");
        QTest::newRow("WebRTC, TCP") << QString() << peerTcp.arg("127.0.0.1");
        for (const QHostAddress &own : QNetworkInterface::allAddresses()) {
            if (own.protocol() == QAbstractSocket::IPv4Protocol && !own.isLoopback()) {
                QTest::newRow("WebRTC, TCP, this machine's own address") << QString() << peerTcp.arg(own.toString());
                break;
            }
        }
        QTest::newRow("WebRTC, TURN over TCP") << QString() << QStringLiteral(R"(
            try { const a = new RTCPeerConnection({iceServers: [{urls: 'turn:127.0.0.1:PORT?transport=tcp', username: 'u', credential: 'c'}]});
              a.createDataChannel('d'); await a.setLocalDescription(await a.createOffer());
              await new Promise(res => { a.onicegatheringstatechange = () => { if (a.iceGatheringState === 'complete') res(); }; setTimeout(res, 3000); });
            } catch (e) {} return 'done';)");
    }
    void pagesReachNothingOfThisMachine()
    {
        QFETCH(QString, body);
        QFETCH(QString, probe);
        PreviewFixture &f = site();
        Listener listener;
        const QString port = QString::number(listener.port());
        // The listener itself hears this machine.
        {
            QTcpSocket self;
            self.connectToHost(QHostAddress::LocalHost, listener.port());
            QVERIFY(self.waitForConnected(5000));
            QTRY_COMPARE(listener.heard.size(), 1);
            listener.heard.clear();
        }
        const QString answer = runProbe(f, body.replace(QLatin1String("PORT"), port), probe.replace(QLatin1String("PORT"), port));
        QVERIFY2(answer != QLatin1String("no answer") && !answer.startsWith(QLatin1String("probe failed")), qPrintable(answer));
        letArrive();
        QVERIFY2(listener.heard.isEmpty(), qPrintable(listener.heard.join(QLatin1String("; "))));
    }

    // The first page after start, and the first after ファイルを開く, is already the
    // document's own, under its own folder: a page that reads what lies beside it and
    // sends it to this machine gets nothing and reaches nothing.
    void theFirstRenderIsUnderTheDocumentsOwnFolder_data()
    {
        QTest::addColumn<bool>("byOpen");
        QTest::newRow("at start") << false;
        QTest::newRow("after ファイルを開く") << true;
    }
    void theFirstRenderIsUnderTheDocumentsOwnFolder()
    {
        QFETCH(bool, byOpen);
        Listener listener;
        const QByteArray hostile = QStringLiteral(R"(<html><body>
<iframe id="r" src="VorniR.Dat"></iframe><iframe id="p" src="VorniP.Dat"></iframe><iframe id="s" src="secret.txt"></iframe>
<script>
window.addEventListener('load', () => {
  for (const id of ['r', 'p', 's']) {
    let t = ''; try { t = document.getElementById(id).contentDocument.body.innerText; } catch (e) {}
    new Image().src = 'http://127.0.0.1:%1/' + id + '?at=' + encodeURIComponent(location.href) + '&read=' + encodeURIComponent(t);
  }
  window.RESULT = 'sent';
});
</script></body></html>)")
                                    .arg(listener.port())
                                    .toLatin1();
        QList<QUrl> shown;
        PreviewSetup setup;
        setup.paneShownAtStart = true;
        setup.beforeStart = [&](PreviewFixture &f) {
            QVERIFY(f.pane() && f.pane()->isWorking());
            auto *view = qobject_cast<QWebEngineView *>(f.pane()->view());
            QVERIFY(view);
            QObject::connect(view->page(), &QWebEnginePage::urlChanged, view, [&shown](const QUrl &url) { shown << url; });
            QObject::connect(view->page(), &QWebEnginePage::loadStarted, view, [&shown, view] { shown << view->page()->requestedUrl(); });
            // Beside the program's lists, the document opened first.
            f.h.writeFile(QStringLiteral("VorniR.Dat"), "SECRET-RECENT\r\n");
            f.h.writeFile(QStringLiteral("secret.txt"), "SECRET-PROGRAM-FOLDER\r\n");
            f.writeSiteFile(QStringLiteral("secret.txt"), "SECRET-FIRST-FOLDER");
        };
        PreviewFixture f(byOpen ? QByteArray("<html><body><p>first</p></body></html>") : hostile, setup);
        QString document = f.sitePath(QStringLiteral("index.htm"));
        if (byOpen) {
            QTRY_VERIFY(f.pane()->renderCount() > 0);
            QTRY_COMPARE(f.js(QStringLiteral("document.body.innerText")).toString(), QStringLiteral("first"));
            QDir().mkpath(f.sitePath(QStringLiteral("../second")));
            document = f.sitePath(QStringLiteral("../second/hostile.htm"));
            QFile out(document);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(hostile);
            out.close();
            shown.clear();
            f.h.fakes().pickers->files << document;
            f.h.window().click(QStringLiteral("mnuOpen"));
            QCOMPARE(f.h.window().mainModule().GetCurrentFileName(), document);
        }
        QCOMPARE(f.waitResult(), QStringLiteral("sent"));
        letArrive();
        QVERIFY2(listener.heard.isEmpty(), qPrintable(listener.heard.join(QLatin1String("; "))));
        // Every page shown since the document came was the document, under its own
        // address; before it, nothing was shown under the program's folder.
        const QString program = QDir(f.h.folder()).canonicalPath();
        bool reached = false;
        for (const QUrl &url : shown) {
            QVERIFY2(!QFileInfo(url.path()).absolutePath().startsWith(program), qPrintable(url.toString()));
            if (byOpen || reached)
                QCOMPARE(url.path(), document);
            reached = reached || url.path() == document;
        }
        QVERIFY(reached);
    }

    // A document not saved yet stands in an empty folder of its own: nothing beside
    // it is served, the program's files least of all.
    void aNoNameDocumentStandsInAnEmptyFolder()
    {
        Harness h;
        QImage image(3, 9, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(h.path(QStringLiteral("logo.png"))));
        h.writeFile(QStringLiteral("Autoload.htm"), "<html><body><img id=\"i\" src=\"logo.png\" onload=\"window.RESULT = 'shown'\""
                                                     " onerror=\"window.RESULT = 'not shown'\"></body></html>\r\n");
        h.start();
        h.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window()));
        h.window().click(QStringLiteral("mnuPreview"));
        PreviewView *pane = h.window().findChild<PreviewController *>()->pane();
        QVERIFY(pane && pane->isWorking());
        auto js = [pane](const QString &script) {
            bool done = false;
            QVariant value;
            pane->runScript(script, [&](const QVariant &v) {
                value = v;
                done = true;
            });
            QElapsedTimer t;
            t.start();
            while (!done && t.elapsed() < 10000)
                QTest::qWait(2);
            return value;
        };
        QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("String(window.RESULT)")).toString(), QStringLiteral("not shown"), 10000);
        const QFileInfo page(QUrl(js(QStringLiteral("location.href")).toString()).path());
        QVERIFY(QDir(page.absolutePath()).exists());
        QVERIFY2(QDir(page.absolutePath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 qPrintable(page.absolutePath()));
        QVERIFY(QDir(page.absolutePath()).canonicalPath() != QDir(h.folder()).canonicalPath());
        QVERIFY(QDir(page.absolutePath()).canonicalPath() != QDir(QCoreApplication::applicationDirPath()).canonicalPath());
        h.window().hide();
    }
};

int main(int argc, char *argv[])
{
    // A home of this run's own, so that nothing of the engine's lands in the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char *name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        qunsetenv(name);
    QApplication app(argc, argv);
    PreviewHostileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_preview_hostile.moc"
