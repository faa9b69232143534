// The rules of what a previewed page may reach, without the engine.

#include "preview/pageaccess.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorni;

class PageAccessTest : public QObject
{
    Q_OBJECT
private slots:
    void localHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("local");
        // The loopback in every spelling a browser reads.
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.255.0.9") << "127.255.0.9" << true;
        QTest::newRow("decimal") << "2130706433" << true;
        QTest::newRow("hexadecimal") << "0x7f000001" << true;
        QTest::newRow("hexadecimal parts") << "0x7f.1" << true;
        QTest::newRow("octal") << "0177.0.0.1" << true;
        QTest::newRow("two parts") << "127.1" << true;
        QTest::newRow("trailing dot") << "127.0.0.1." << true;
        QTest::newRow("::1") << "::1" << true;
        QTest::newRow("[::1]") << "[::1]" << true;
        QTest::newRow("mapped") << "::ffff:127.0.0.1" << true;
        QTest::newRow("mapped, hex") << "[::ffff:7f00:1]" << true;
        QTest::newRow("compatible") << "::127.0.0.1" << true;
        QTest::newRow("NAT64 of the local network") << "64:ff9b::c0a8:101" << true;
        QTest::newRow("0.0.0.0") << "0.0.0.0" << true;
        QTest::newRow("0") << "0" << true;
        QTest::newRow("::") << "::" << true;
        // The local network, link-local and multicast.
        QTest::newRow("10/8") << "10.1.2.3" << true;
        QTest::newRow("172.16/12") << "172.31.255.255" << true;
        QTest::newRow("192.168/16") << "192.168.1.1" << true;
        QTest::newRow("link-local") << "169.254.169.254" << true;
        QTest::newRow("shared address space") << "100.64.0.1" << true;
        QTest::newRow("multicast") << "224.0.0.251" << true;
        QTest::newRow("broadcast") << "255.255.255.255" << true;
        QTest::newRow("fe80::/10") << "fe80::1" << true;
        QTest::newRow("fe80::/10 with a zone") << "fe80::1%eth0" << true;
        QTest::newRow("unique local") << "fd12:3456::1" << true;
        QTest::newRow("IPv6 multicast") << "ff02::1" << true;
        // Names of this machine and of the local network.
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("LocalHost.") << "LocalHost." << true;
        QTest::newRow("under localhost") << "a.b.localhost" << true;
        QTest::newRow("one label") << "router" << true;
        QTest::newRow(".local") << "printer.local" << true;
        QTest::newRow(".home.arpa") << "nas.home.arpa" << true;
        QTest::newRow(".lan") << "box.lan" << true;
        QTest::newRow("/etc/hosts, loopback") << "devbox.example.org" << true;
        QTest::newRow("/etc/hosts, own address") << "self.example.org" << true;
        QTest::newRow("own address") << "203.0.113.7" << true;
        QTest::newRow("own IPv6 address") << "[2001:db8::7]" << true;
        // What is no host at all.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("number too large") << "4294967296" << true;
        QTest::newRow("part too large") << "256.0.0.1" << true;
        QTest::newRow("bad IPv6") << "[::1::2]" << true;
        // The world.
        QTest::newRow("public name") << "example.com" << false;
        QTest::newRow("public name ending in digits") << "cdn1.example.com" << false;
        QTest::newRow("public IPv4") << "93.184.216.34" << false;
        QTest::newRow("172.32 is public") << "172.32.0.1" << false;
        QTest::newRow("public IPv6") << "[2606:2800:220:1::1]" << false;
        QTest::newRow("/etc/hosts, public address") << "pinned.example.org" << false;
        QTest::newRow("mapped public") << "::ffff:93.184.216.34" << false;
    }
    void localHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, local);
        const LocalHosts hosts({QHostAddress(QStringLiteral("203.0.113.7")), QHostAddress(QStringLiteral("2001:db8::7"))},
                               "127.0.0.1\tlocalhost\n"
                               "127.0.1.1 devbox.example.org devbox # the machine\n"
                               "203.0.113.7 self.example.org.\n"
                               "93.184.216.34 pinned.example.org\n");
        QCOMPARE(hosts.contains(host), local);
    }

    // The blocks the engine's own connections (a peer connection's) may go to
    // directly: each public address lies in exactly one, no local or own one in any.
    void publicRanges_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("reachable");
        for (const char *local : {"127.0.0.1", "127.255.255.254", "0.0.0.0", "10.1.2.3", "172.31.255.255", "192.168.1.1",
                                  "169.254.169.254", "100.64.0.1", "224.0.0.251", "255.255.255.255", "203.0.113.7", "::1",
                                  "::", "fe80::1", "fd12:3456::1", "ff02::1", "::ffff:127.0.0.1", "64:ff9b::c0a8:101",
                                  "2001:db8::7"})
            QTest::newRow(local) << local << false;
        for (const char *world : {"1.1.1.1", "8.8.8.8", "93.184.216.34", "172.32.0.1", "203.0.113.6", "203.0.113.8",
                                  "223.255.255.255", "2001:db8::6", "2001:db8::8", "2606:2800:220:1::1", "3fff::1"})
            QTest::newRow(world) << world << true;
    }
    void publicRanges()
    {
        QFETCH(QString, address);
        QFETCH(bool, reachable);
        const LocalHosts hosts({QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("203.0.113.7")),
                                QHostAddress(QStringLiteral("2001:db8::7"))},
                               QByteArray());
        const QHostAddress a(address);
        QVERIFY(!a.isNull());
        int holding = 0;
        for (const QString &range : hosts.publicRanges()) {
            const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(range);
            QVERIFY2(!subnet.first.isNull(), qPrintable(range));
            holding += a.isInSubnet(subnet);
        }
        QCOMPARE(holding, reachable ? 1 : 0);
    }

    void servedFiles_data()
    {
        QTest::addColumn<QString>("path"); // under the root; "FOLDER" is the site folder
        QTest::addColumn<bool>("served");
        QTest::newRow("a file of the folder") << "FOLDER/pic.png" << true;
        QTest::newRow("in a subfolder") << "FOLDER/img/pic.png" << true;
        QTest::newRow("a link inside the folder") << "FOLDER/alias.png" << true;
        QTest::newRow("missing") << "FOLDER/none.png" << false;
        QTest::newRow("the folder itself") << "FOLDER" << false;
        QTest::newRow("a subfolder") << "FOLDER/img" << false;
        QTest::newRow("beside the folder") << "outside/pic.png" << false;
        QTest::newRow("a name that starts like the folder") << "FOLDER-2/pic.png" << false;
        QTest::newRow("..") << "FOLDER/../outside/pic.png" << false;
        QTest::newRow("a step of .") << "FOLDER/./pic.png" << false;
        QTest::newRow("an empty step") << "FOLDER//pic.png" << false;
        QTest::newRow("hidden file") << "FOLDER/.env" << false;
        QTest::newRow("hidden folder") << "FOLDER/.git/config" << false;
        QTest::newRow("a link to a hidden file") << "FOLDER/env.txt" << false;
        QTest::newRow("a link out") << "FOLDER/out.png" << false;
        QTest::newRow("a linked folder out") << "FOLDER/outlink/pic.png" << false;
        QTest::newRow("the program's folder below the site") << "FOLDER/program/VorniR.Dat" << false;
        QTest::newRow("a link into the program's folder") << "FOLDER/recent.txt" << false;
        QTest::newRow("a FIFO") << "FOLDER/pipe" << false;
    }
    void servedFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, served);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("site"));
        auto write = [&](const QString &name) {
            QDir().mkpath(QFileInfo(root.filePath(name)).absolutePath());
            QFile f(root.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        };
        for (const char *name : {"site/pic.png", "site/img/pic.png", "site/.env", "site/.git/config", "outside/pic.png",
                                 "site-2/pic.png", "site/program/VorniR.Dat"})
            write(QString::fromLatin1(name));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("site/pic.png")), root.filePath(QStringLiteral("site/alias.png"))));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("site/.env")), root.filePath(QStringLiteral("site/env.txt"))));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("outside/pic.png")), root.filePath(QStringLiteral("site/out.png"))));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("outside")), root.filePath(QStringLiteral("site/outlink"))));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("site/program/VorniR.Dat")), root.filePath(QStringLiteral("site/recent.txt"))));
        QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {root.filePath(QStringLiteral("site/pipe"))}), 0);

        const QString asked = root.path() + QLatin1Char('/') + QString(path).replace(QLatin1String("FOLDER"), QLatin1String("site"));
        const QString file = servableFile(asked, folder, {root.filePath(QStringLiteral("site/program"))});
        QCOMPARE(!file.isEmpty(), served);
        if (served)
            QCOMPARE(file, QFileInfo(asked).canonicalFilePath());
    }

    void typesFitTheirUse_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("uses"); // the uses served: f frame, c style sheet, s script, i image, t font, m media
        QTest::newRow("page") << "a.htm" << "f";
        QTest::newRow("text") << "a.txt" << "f";
        QTest::newRow("JSON") << "a.json" << "f";
        QTest::newRow("no extension") << "README" << "f";
        QTest::newRow("style sheet") << "a.css" << "fc";
        QTest::newRow("script") << "a.js" << "fs";
        QTest::newRow("module") << "a.mjs" << "fs";
        QTest::newRow("PNG") << "a.png" << "fi";
        QTest::newRow("SVG") << "a.svg" << "fi";
        QTest::newRow("WOFF2") << "a.woff2" << "ft";
        QTest::newRow("TrueType") << "a.ttf" << "ft";
        QTest::newRow("audio") << "a.mp3" << "fm";
        QTest::newRow("video") << "a.webm" << "fm";
        QTest::newRow("text track") << "a.vtt" << "fm";
    }
    void typesFitTheirUse()
    {
        QFETCH(QString, file);
        QFETCH(QString, uses);
        const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension);
        const QList<QPair<QChar, PageUse>> all{{u'f', PageUse::Frame}, {u'c', PageUse::StyleSheet}, {u's', PageUse::Script},
                                               {u'i', PageUse::Image}, {u't', PageUse::Font},       {u'm', PageUse::Media}};
        QString fitting;
        for (const auto &[letter, use] : all)
            if (typeFitsUse(type, use))
                fitting += letter;
        QVERIFY2(fitting == uses, qPrintable(type.name() + QLatin1String(": ") + fitting));
    }
};

QTEST_GUILESS_MAIN(PageAccessTest)
#include "test_pageaccess.moc"
