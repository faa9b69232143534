#include "previewfixture.h"

#include "file/textwriter.h"
#include "preview/previewcontroller.h"
#include "preview/previewview.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QtTest>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

using namespace vorni;
using namespace vorni::test;

Q_DECLARE_METATYPE(vorni::TextEncoding)

namespace {

using Fixture = PreviewFixture;

// Types text as the keyboard does: ASCII by keys, the rest as an input method commits it.
void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClicks(widget, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(widget, &commit);
        }
    }
}

// A page of lines of 100 characters, as pages have them, count characters of filler
// long, with <p id="p">start</p> first.
QString pageOf(const QString &filler, int count)
{
    const QString line = filler.repeated(98) + QStringLiteral("\r\n");
    return QStringLiteral("<html><head><meta charset=\"Shift_JIS\"></head><body><p id=\"p\">start</p><div>\r\n")
           + line.repeated(count / 100) + QStringLiteral("</div></body></html>");
}

// Samples of a widget's place on the screen (every fourth pixel each way) and how many
// of them are colour.
QPair<int, int> samplesOf(QWidget *w, const QColor &colour)
{
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage();
    int like = 0;
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4)
            like += shown.pixelColor(x, y) == colour;
    return {like, ((shown.height() + 3) / 4) * ((shown.width() + 3) / 4)};
}

// The enabled items of the menu bar that answer each key.
QMap<QString, QStringList> keyHolders(const QMenuBar &bar)
{
    QMap<QString, QStringList> holders;
    QList<const QMenu *> menus;
    for (const QAction *top : bar.actions())
        if (top->menu())
            menus << top->menu();
    while (!menus.isEmpty()) {
        const QMenu *menu = menus.takeFirst();
        for (const QAction *a : menu->actions()) {
            if (a->menu())
                menus << a->menu();
            else if (a->isEnabled())
                for (const QKeySequence &k : a->shortcuts())
                    holders[k.toString(QKeySequence::PortableText)] << a->objectName();
        }
    }
    return holders;
}

} // namespace

class PreviewTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Harness settingsAside; // points the settings at a folder of this run
        userSettings().clear();
    }
    void cleanup() { userSettings().clear(); }

    void paneFollowsTheMenuItemAndF12_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("menu item") << false;
        QTest::newRow("F12 key") << true;
    }
    void paneFollowsTheMenuItemAndF12()
    {
        QFETCH(bool, byKey);
        Fixture f;
        QVERIFY(!f.pane()); // nothing of it exists before it is first shown
        QAction *item = f.h.window().action(QStringLiteral("mnuPreview"));
        QVERIFY(item->isCheckable());
        QVERIFY(!f.h.window().action(QStringLiteral("mnuPreviewUpdate"))->isEnabled());
        auto toggle = [&] {
            if (byKey)
                pressKey("F12");
            else
                item->trigger();
        };
        for (bool shown : {true, false, true, false}) {
            toggle();
            QTRY_COMPARE(f.controller->isShown(), shown);
            QVERIFY(f.pane());
            QCOMPARE(f.pane()->isVisible(), shown);
            QCOMPARE(item->isChecked(), shown);
            QCOMPARE(f.h.window().action(QStringLiteral("mnuPreviewUpdate"))->isEnabled(), shown);
            QCOMPARE(userSettings().value(QStringLiteral("Preview/Shown")).toBool(), shown);
            // Pane to the right of the editor.
            if (shown)
                QVERIFY(f.pane()->mapTo(&f.h.window(), QPoint()).x() > f.h.editor().mapTo(&f.h.window(), QPoint()).x());
        }
        // The keyboard stayed with the editor throughout.
        QTRY_COMPARE(QApplication::focusWidget(), &f.h.editor());
    }

    // What the display shows once the pane is up: the editor's own white page with its
    // text, not a window the engine's drawing left black.
    void editorStaysDrawnBesideThePane()
    {
        Fixture f(QByteArray("<html><body style=\"background:#00ff00\"><p id=\"p\">abc</p></body></html>"));
        f.showPane();
        // Once the engine's picture of the page is on the screen, whatever its drawing
        // does to the window has been done.
        QTRY_VERIFY_WITH_TIMEOUT(samplesOf(f.pane()->view(), QColor(0, 255, 0)).first * 2 > samplesOf(f.pane()->view(), QColor(0, 255, 0)).second,
                                 20000);
        EditorControl &e = f.h.editor();
        const auto [likeBase, samples] = samplesOf(e.viewport(), e.palette().color(QPalette::Base));
        QVERIFY(samples > 0);
        QVERIFY2(likeBase * 2 > samples, qPrintable(QStringLiteral("%1 of %2 samples are the editor's base colour").arg(likeBase).arg(samples)));
    }

    void shownStateAndSplitterAreRemembered()
    {
        QList<int> sizes;
        QTemporaryDir settings;
        QVERIFY(settings.isValid());
        const QByteArray page("<html><body><p id=\"p\">abc</p></body></html>");
        {
            Fixture f(page, {settings.path()});
            f.showPane();
            f.h.window().splitter().setSizes({300, 690});
            sizes = f.h.window().splitter().sizes();
            // What a drag of the handle reports.
            emit f.h.window().splitter().splitterMoved(300, 1);
        }
        Fixture g(page, {settings.path()});
        QVERIFY(g.pane());
        QVERIFY(g.controller->isShown());
        QVERIFY(g.h.window().action(QStringLiteral("mnuPreview"))->isChecked());
        QTRY_COMPARE(g.h.window().splitter().sizes(), sizes);
    }

    void typedChangeIsShownAfterThePause_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<TextEncoding>("encoding"); // the editor's, chosen again when it reads the file otherwise
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii") << QByteArray("<html><body><p id=\"p\">abc</p></body></html>") << TextEncoding::Cp932
                               << QStringLiteral("XYZ") << QStringLiteral("XYZabc");
        QTest::newRow("shift_jis declared")
            << cp932(QStringLiteral("<html><head><meta charset=\"Shift_JIS\"></head><body><p id=\"p\">日本語</p></body></html>"))
            << TextEncoding::Cp932 << QStringLiteral("XYZ") << QStringLiteral("XYZ日本語");
        QTest::newRow("shift_jis undeclared") << cp932(QStringLiteral("<html><body><p id=\"p\">表示</p></body></html>"))
                                              << TextEncoding::Cp932 << QStringLiteral("XYZ") << QStringLiteral("XYZ表示");
        QTest::newRow("euc-jp undeclared") << QByteArray("<html><body><p id=\"p\">\xa4\xd2\xa4\xe9\xa4\xac\xa4\xca</p></body></html>")
                                           << TextEncoding::EucJp << QStringLiteral("XYZ") << QStringLiteral("XYZひらがな");
        QTest::newRow("utf-8") << QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><p id=\"p\">𠮷野家</p></body></html>").toUtf8()
                               << TextEncoding::Utf8 << QStringLiteral("XYZ") << QStringLiteral("XYZ𠮷野家");
        // The page is shown in the editor's encoding, whatever it declares or the
        // engine would guess from its bytes.
        const QString wrong = QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">");
        const struct
        {
            const char *name;
            TextEncoding encoding;
            const char *wrongName;
        } encodings[] = {{"Shift-JIS", TextEncoding::Cp932, "EUC-JP"},
                         {"UTF-8", TextEncoding::Utf8, "Shift_JIS"},
                         {"EUC-JP", TextEncoding::EucJp, "Shift_JIS"},
                         {"ISO-2022-JP", TextEncoding::Iso2022Jp, "UTF-8"}};
        for (const auto &e : encodings) {
            const auto page = [&](const QString &head, const QString &text) {
                return encodeText(QStringLiteral("<html><head>%1</head><body><p id=\"p\">%2</p></body></html>").arg(head, text), e.encoding, false);
            };
            const QString name = QString::fromLatin1(e.name);
            QTest::newRow(qPrintable(name + QLatin1String(", no declaration")))
                << page(QString(), QStringLiteral("かな漢字")) << e.encoding << QStringLiteral("XYZ") << QStringLiteral("XYZかな漢字");
            QTest::newRow(qPrintable(name + QLatin1String(", declared as ") + QLatin1String(e.wrongName)))
                << page(wrong.arg(QLatin1String(e.wrongName)), QStringLiteral("表示の確認")) << e.encoding << QStringLiteral("XYZ")
                << QStringLiteral("XYZ表示の確認");
            // ISO-2022-JP holds no half-width kana; they are typed into it instead (below).
            if (e.encoding != TextEncoding::Iso2022Jp)
                QTest::newRow(qPrintable(name + QLatin1String(", half-width kana")))
                    << page(QString(), QStringLiteral("ｶﾀｶﾅ")) << e.encoding << QStringLiteral("ﾃｽﾄ") << QStringLiteral("ﾃｽﾄｶﾀｶﾅ");
        }
        QTest::newRow("EUC-JP, as the bytes the user reported") << QByteArray("<p id=\"p\">\xa4\xab\xa4\xca\xb4\xc1\xbb\xfa</p>")
                                                                << TextEncoding::EucJp << QStringLiteral("XYZ") << QStringLiteral("XYZかな漢字");
    }
    void typedChangeIsShownAfterThePause()
    {
        QFETCH(QByteArray, page);
        QFETCH(TextEncoding, encoding);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        Fixture f(page);
        if (f.h.editor().encoding() != encoding) {
            // What the user does for a page read in another encoding.
            f.h.fakes().modal->scripts << [&](QDialog &d) {
                auto *combo = d.findChild<QComboBox *>(QStringLiteral("Combo1"));
                QVERIFY(combo);
                combo->setCurrentIndex(combo->findText(encodingName(encoding)));
                d.findChild<QPushButton *>(QStringLiteral("Command1(0)"))->click();
            };
            f.h.window().click(QStringLiteral("mnuReopenEncoding"));
        }
        QCOMPARE(f.h.editor().encoding(), encoding);
        f.showPane();
        const QString text = f.h.editor().Text();
        f.h.editor().setSelStart(text.indexOf(QStringLiteral("id=\"p\">")) + 7);
        QTRY_VERIFY(!f.controller->updateScheduled());
        const int before = f.pane()->renderCount();
        const int asked = f.controller->renderRequests();
        // The keys go in one after another with no event between them: a page per key
        // would have been asked for by now, and one after the pause is still to come.
        typeInto(&f.h.editor(), typed);
        QCOMPARE(f.controller->renderRequests(), asked);
        QVERIFY(f.controller->updateScheduled());
        // How soon is measured by the benchmark preview-update-1mb; a loaded machine
        // may take longer here, and the check is only that the change arrives.
        QTRY_COMPARE_WITH_TIMEOUT(f.js(QStringLiteral("document.getElementById('p').innerText")).toString(), expected, 10000);
        // One page for the whole burst of keys, and nothing more to come.
        QVERIFY(f.waitRender(before));
        QCOMPARE(f.controller->renderRequests(), asked + 1);
        QVERIFY(!f.controller->updateScheduled());
        QCOMPARE(f.pane()->renderCount(), before + 1);
    }

    // Half-width kana typed into an ISO-2022-JP document, which cannot hold them: the
    // pane says so and keeps the page it has, rather than another reading of the text.
    void textTheEncodingCannotHoldLeavesThePageAsItWas()
    {
        Fixture f(encodeText(QStringLiteral("<html><body><p id=\"p\">かな</p></body></html>"), TextEncoding::Iso2022Jp, false));
        QCOMPARE(f.h.editor().encoding(), TextEncoding::Iso2022Jp);
        f.showPane();
        QTRY_COMPARE(f.js(QStringLiteral("document.getElementById('p').innerText")).toString(), QStringLiteral("かな"));
        f.h.editor().setSelStart(f.h.editor().Text().indexOf(QStringLiteral("かな")));
        typeInto(&f.h.editor(), QStringLiteral("ｶ"));
        QTRY_VERIFY2(f.pane()->note().contains(QStringLiteral("ｶ")), qPrintable(f.pane()->note()));
        QCOMPARE(f.js(QStringLiteral("document.getElementById('p').innerText")).toString(), QStringLiteral("かな"));
    }

    void scrollPositionIsKept()
    {
        QString page = QStringLiteral("<html><body>");
        for (int i = 0; i < 300; ++i)
            page += QStringLiteral("<p>line %1</p>\r\n").arg(i);
        page += QStringLiteral("<p id=\"end\">end</p></body></html>");
        Fixture f(page.toLatin1());
        f.showPane();
        f.js(QStringLiteral("window.scrollTo(0, 1500)"));
        QTRY_VERIFY(f.js(QStringLiteral("window.scrollY")).toInt() >= 1400);
        const int before = f.pane()->renderCount();
        f.h.editor().setSelStart(f.h.editor().Text().indexOf(QStringLiteral(">end<")) + 1);
        QTest::keyClicks(&f.h.editor(), QStringLiteral("THE "));
        QVERIFY(f.waitRender(before));
        QTRY_COMPARE(f.js(QStringLiteral("document.getElementById('end').innerText")).toString(), QStringLiteral("THE end"));
        QTRY_VERIFY(f.js(QStringLiteral("window.scrollY")).toInt() >= 1400);
    }

    void addressesResolveInTheDocumentsFolderOnly_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<int>("width"); // 0: not loaded
        QTest::newRow("relative") << QStringLiteral("pic.png") << 7;
        QTest::newRow("subfolder") << QStringLiteral("img/pic.png") << 7;
        QTest::newRow("parent folder") << QStringLiteral("../outside.png") << 0;
        QTest::newRow("file url outside") << QStringLiteral("FILE_OUTSIDE") << 0;
        QTest::newRow("missing") << QStringLiteral("nothere.png") << 0;
    }
    void addressesResolveInTheDocumentsFolderOnly()
    {
        QFETCH(QString, src);
        QFETCH(int, width);
        Fixture f(QByteArray("<html><body>x</body></html>"));
        QImage image(7, 5, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(f.sitePath(QStringLiteral("pic.png"))));
        QVERIFY(image.save(f.sitePath(QStringLiteral("img/pic.png"))));
        QVERIFY(image.save(f.sitePath(QStringLiteral("../outside.png"))));
        if (src == QLatin1String("FILE_OUTSIDE"))
            src = QUrl::fromLocalFile(f.sitePath(QStringLiteral("../outside.png"))).toString();
        f.h.setText(QStringLiteral("<html><body><img id=\"i\" src=\"%1\" onload=\"document.title='done'\" onerror=\"document.title='done'\"></body></html>").arg(src));
        f.showPane();
        QTRY_COMPARE_WITH_TIMEOUT(f.js(QStringLiteral("document.title")).toString(), QStringLiteral("done"), 10000);
        QCOMPARE(f.js(QStringLiteral("document.getElementById('i').naturalWidth")).toInt(), width);
    }

    // The document's address and its files' are the paths as they are on disk, whatever
    // characters the folder's and the files' names hold.
    void aFolderOfAnyNameServesItsFiles()
    {
        Fixture f;
        f.showPane();
        const QString folder = QStringLiteral("../日本語 の%41フォルダ#1");
        QDir().mkpath(f.sitePath(folder));
        QImage image(6, 4, QImage::Format_RGB32);
        image.fill(Qt::green);
        QVERIFY(image.save(f.sitePath(folder + QStringLiteral("/画像 %20.png"))));
        const QString document = f.sitePath(folder + QStringLiteral("/ページ 100%.htm"));
        QFile page(document);
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(QStringLiteral("<html><body><p id=\"p\">ここ</p><img id=\"i\" src=\"%E7%94%BB%E5%83%8F%20%2520.png\"></body></html>").toUtf8());
        page.close();
        f.h.fakes().pickers->files << document;
        f.h.window().click(QStringLiteral("mnuOpen"));
        QTRY_COMPARE_WITH_TIMEOUT(f.js(QStringLiteral("document.getElementById('p') && document.getElementById('p').innerText")).toString(),
                                  QStringLiteral("ここ"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.js(QStringLiteral("document.getElementById('i').naturalWidth")).toInt(), 6, 10000);
        QCOMPARE(QUrl(f.js(QStringLiteral("location.href")).toString()).path(QUrl::FullyDecoded), document);
    }

    void theUserLeavesThePageOnlyForTheirBrowser_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("opened"); // "" : nothing handed to the browser
        QTest::newRow("relative link") << QStringLiteral("<a id=\"t\" href=\"other.htm\">LINK</a>") << QStringLiteral("FOLDER/other.htm");
        QTest::newRow("web link") << QStringLiteral("<a id=\"t\" href=\"http://example.com/a\">LINK</a>")
                                  << QStringLiteral("http://example.com/a");
        QTest::newRow("new window link") << QStringLiteral("<a id=\"t\" target=\"_blank\" href=\"http://example.com/b\">LINK</a>")
                                         << QStringLiteral("http://example.com/b");
        QTest::newRow("form") << QStringLiteral("<form action=\"http://example.com/post\" method=\"post\"><input id=\"t\" type=\"submit\" value=\"SEND\"></form>")
                              << QString();
    }
    void theUserLeavesThePageOnlyForTheirBrowser()
    {
        QFETCH(QString, element);
        QFETCH(QString, opened);
        // A link followed after the element: what the click on the element does is
        // decided before this one is handed to the browser.
        const QString after = QStringLiteral("http://example.com/after");
        Fixture f(QStringLiteral("<html><body style=\"margin:40px\">%1<p><a id=\"after\" href=\"%2\">AFTER</a></p></body></html>")
                      .arg(element, after)
                      .toLatin1());
        f.showPane();
        const QUrl before = f.js(QStringLiteral("location.href")).toUrl();
        QWidget *surface = f.pane()->view()->focusProxy();
        QVERIFY(surface);
        const auto click = [&](const QString &id) {
            const QJsonObject box = QJsonDocument::fromJson(
                f.js(QStringLiteral("JSON.stringify(document.getElementById('%1').getBoundingClientRect())").arg(id)).toString().toUtf8()).object();
            QVERIFY(box.value(QStringLiteral("width")).toDouble() > 0);
            const QPoint at(int(box.value(QStringLiteral("x")).toDouble() + box.value(QStringLiteral("width")).toDouble() / 2),
                            int(box.value(QStringLiteral("y")).toDouble() + box.value(QStringLiteral("height")).toDouble() / 2));
            QTest::mouseClick(surface, Qt::LeftButton, {}, at);
        };
        click(QStringLiteral("t"));
        click(QStringLiteral("after"));
        QStringList expected;
        if (!opened.isEmpty())
            expected << (opened.startsWith(QLatin1String("FOLDER/")) ? QUrl::fromLocalFile(f.sitePath(opened.mid(7))).toString() : opened);
        expected << after;
        const auto handed = [&] {
            QStringList urls;
            for (const auto &o : f.h.fakes().urls->opened)
                urls << o.url.toString();
            return urls;
        };
        QTRY_VERIFY_WITH_TIMEOUT(handed().contains(after), 10000);
        QCOMPARE(handed(), expected);
        QCOMPARE(f.js(QStringLiteral("location.href")).toUrl(), before);
        QVERIFY(f.js(QStringLiteral("document.getElementById('t') !== null")).toBool());
    }

    void scriptsCannotTakeThePaneAway_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("location") << QStringLiteral("location.href = 'http://example.com/';");
        QTest::newRow("local file") << QStringLiteral("location.href = 'file:///etc/passwd';");
        QTest::newRow("window.open") << QStringLiteral("window.open('http://example.com/');");
        QTest::newRow("script click") << QStringLiteral("var a = document.createElement('a'); a.href = 'http://example.com/'; document.body.appendChild(a); a.click();");
    }
    void scriptsCannotTakeThePaneAway()
    {
        QFETCH(QString, script);
        // The page says when its attempt has been made, in the document it made it in.
        Fixture f(QStringLiteral("<html><body><p id=\"p\">stay</p><script>setTimeout(function(){"
                                 "try { %1 } finally { setTimeout(function(){ window.RESULT = 'tried'; }, 0); }}, 0);</script></body></html>")
                      .arg(script)
                      .toLatin1());
        f.showPane();
        QCOMPARE(f.waitResult(), QStringLiteral("tried"));
        QCOMPARE(f.js(QStringLiteral("document.getElementById('p').innerText")).toString(), QStringLiteral("stay"));
        QCOMPARE(f.h.fakes().urls->opened.size(), 0);
        int shownWindows = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            shownWindows += w->isVisible() ? 1 : 0;
        QCOMPARE(shownWindows, 1);
    }

    void largeDocumentsUpdateOnlyWhenAsked_data()
    {
        QTest::addColumn<QString>("filler");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("follows");
        QTest::newRow("1.9 MB") << QStringLiteral("a") << 1900 * 1024 << true;
        QTest::newRow("2.1 MB") << QStringLiteral("a") << 2100 * 1024 << false;
        // Fewer than 2 M characters, but more than 2 MB in the document's encoding.
        QTest::newRow("1.1 M kanji") << QStringLiteral("漢") << 1100 * 1024 << false;
    }
    void largeDocumentsUpdateOnlyWhenAsked()
    {
        QFETCH(QString, filler);
        QFETCH(int, count);
        QFETCH(bool, follows);
        Fixture f(QByteArray("<html><body>x</body></html>"));
        f.h.setText(pageOf(filler, count));
        f.h.window().click(QStringLiteral("mnuPreview"));
        QVERIFY(f.pane() && f.pane()->isWorking());
        const QString largeNote = QStringLiteral("2 MB を超える文書のため、プレビューは「プレビューの更新」(Ctrl+F5) でだけ更新されます。");
        if (follows) {
            QVERIFY(f.waitRender(0));
            QVERIFY(!f.pane()->note().contains(largeNote));
        } else {
            // Nothing was handed to the pane, and nothing waits to be.
            QVERIFY(!f.controller->updateScheduled());
            QCOMPARE(f.controller->renderRequests(), 0);
            QCOMPARE(f.pane()->renderCount(), 0);
            QVERIFY2(f.pane()->note().contains(largeNote), qPrintable(f.pane()->note()));
        }
        const int before = f.pane()->renderCount();
        const int asked = f.controller->renderRequests();
        f.h.editor().setSelStart(f.h.editor().Text().indexOf(QStringLiteral(">start<")) + 1);
        QTest::keyClicks(&f.h.editor(), QStringLiteral("NEW"));
        if (follows) {
            QVERIFY(f.waitRender(before));
        } else {
            // Past the pause (if one was started), the text was not handed over.
            QTRY_VERIFY_WITH_TIMEOUT(!f.controller->updateScheduled(), 10000);
            QCOMPARE(f.controller->renderRequests(), asked);
            QCOMPARE(f.pane()->renderCount(), before);
            // The key the note names updates the page, and types no phrase.
            pressKey("ctrl+F5");
            QVERIFY(f.waitRender(before, 30000));
            QVERIFY(f.pane()->note().contains(largeNote));
            QVERIFY(!f.h.editor().Text().contains(QStringLiteral("p5")));
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.js(QStringLiteral("document.getElementById('p').innerText")).toString(), QStringLiteral("NEWstart"), 10000);
    }

    // Ctrl+F5 is phrase 5's key, and the update's only while the pane says the page
    // follows no typing; no two enabled items ever share a key, or Qt runs neither.
    void eachKeyHasOneItem_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("ctrlF5"); // the item that answers it afterwards
        const QString phrase = QStringLiteral("mnuPiece(4)");
        const QString update = QStringLiteral("mnuPreviewUpdate");
        QTest::newRow("pane hidden") << QStringList() << phrase;
        QTest::newRow("hidden, over 2 MB") << QStringList{"large"} << phrase;
        QTest::newRow("shown, small page") << QStringList{"show"} << phrase;
        QTest::newRow("shown, over 2 MB") << QStringList{"show", "large"} << update;
        QTest::newRow("shown over a page of 2 MB") << QStringList{"large", "show"} << update;
        QTest::newRow("shown, over 2 MB in its encoding only") << QStringList{"show", "kanji"} << update;
        QTest::newRow("over 2 MB, then hidden") << QStringList{"show", "large", "hide"} << phrase;
        QTest::newRow("over 2 MB, hidden and shown again") << QStringList{"show", "large", "hide", "show"} << update;
        QTest::newRow("over 2 MB, then cut to a small page") << QStringList{"show", "large", "small"} << phrase;
    }
    void eachKeyHasOneItem()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, ctrlF5);
        Fixture f(QByteArray("<html><body>x</body></html>"));
        const QString largeNote = QStringLiteral("2 MB を超える文書のため、プレビューは「プレビューの更新」(Ctrl+F5) でだけ更新されます。");
        for (const QString &step : steps) {
            if (step == QLatin1String("show") || step == QLatin1String("hide")) {
                f.h.window().click(QStringLiteral("mnuPreview"));
                QCOMPARE(f.controller->isShown(), step == QLatin1String("show"));
            } else if (step == QLatin1String("large")) {
                f.h.setText(pageOf(QStringLiteral("a"), 2100 * 1024));
            } else if (step == QLatin1String("kanji")) {
                f.h.setText(pageOf(QStringLiteral("漢"), 1100 * 1024));
            } else if (step == QLatin1String("small")) {
                f.h.setText(pageOf(QStringLiteral("a"), 1000));
            }
            // Each step's pause is over before the next.
            QTRY_VERIFY_WITH_TIMEOUT(!f.controller->updateScheduled(), 10000);
        }
        // Once the pane has had its pause, it says whether it follows the typing.
        if (f.controller->isShown()) {
            QVERIFY(f.pane() && f.pane()->isWorking());
            QCOMPARE(f.pane()->note().contains(largeNote), ctrlF5 == QLatin1String("mnuPreviewUpdate"));
        }
        const QMap<QString, QStringList> holders = keyHolders(*f.h.window().menuBar());
        for (auto it = holders.cbegin(); it != holders.cend(); ++it)
            QVERIFY2(it.value().size() == 1, qPrintable(it.key() + QLatin1String(": ") + it.value().join(QLatin1Char(' '))));
        QCOMPARE(holders.value(QStringLiteral("Ctrl+F5")), QStringList{ctrlF5});
        // The menus show the key where it goes, and nowhere else.
        Quon3 &w = f.h.window();
        const QKeySequence key(Qt::CTRL | Qt::Key_F5);
        QCOMPARE(w.action(QStringLiteral("mnuPiece(4)"))->shortcuts(),
                 ctrlF5 == QLatin1String("mnuPiece(4)") ? QList<QKeySequence>{key} : QList<QKeySequence>());
        QCOMPARE(w.action(QStringLiteral("mnuPreviewUpdate"))->shortcuts(),
                 ctrlF5 == QLatin1String("mnuPreviewUpdate") ? QList<QKeySequence>{key} : QList<QKeySequence>());
        // The update stays a menu item while the pane is shown, whatever the page's size.
        QCOMPARE(w.action(QStringLiteral("mnuPreviewUpdate"))->isEnabled(), f.controller->isShown());
    }

    // Beside a page the pane follows, Ctrl+F5 on the keyboard types phrase 5.
    void ctrlF5TypesPhrase5BesideAFollowedPage()
    {
        Fixture f;
        f.showPane();
        QTRY_COMPARE(QApplication::focusWidget(), &f.h.editor());
        f.h.editor().setSelStart(0);
        pressKey("ctrl+F5");
        QTRY_VERIFY2(f.h.editor().Text().startsWith(QStringLiteral("p5<html>")), qPrintable(f.h.editor().Text().left(20)));
    }

    // Cookies and storage a page sets stay in memory; the home folder (pointed at a
    // folder of this run before the engine started) is left as it was.
    // The engine lays pages out below the editor's priority, so that on a machine with
    // few cores a big page after each pause does not take the processor from the keys.
    void thePageIsLaidOutBelowTheEditor()
    {
        Fixture f(QByteArray("<html><body><p id=\"p\">x</p></body></html>"));
        f.showPane();
        f.h.editor().setSelStart(0);
        QTest::keyClicks(&f.h.editor(), QStringLiteral(" "));
        QVERIFY(f.waitRender(1));
        errno = 0;
        const int editor = getpriority(PRIO_PROCESS, 0);
        QCOMPARE(errno, 0);
        int threads = 0;
        for (const qint64 pid : renderProcesses()) {
            const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
            for (const QString &id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                errno = 0;
                const int nice = getpriority(PRIO_PROCESS, id_t(id.toLongLong()));
                if (errno != 0)
                    continue; // the thread ended meanwhile
                ++threads;
                QVERIFY2(nice > editor, qPrintable(QStringLiteral("thread %1 of %2 at %3").arg(id).arg(pid).arg(nice)));
            }
        }
        QVERIFY(threads > 0);
    }

    void thePaneWritesNothingToDisk()
    {
        const QString home = qEnvironmentVariable("HOME");
        auto filesUnderHome = [&] {
            QStringList files;
            QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            return files;
        };
        const QStringList before = filesUnderHome();
        {
            // The page says when its writes are through: a record put in a database
            // is on disk, where there is one, once its transaction completes.
            Fixture f(QByteArray("<html><body><p id=\"p\">x</p><script>document.cookie = 'a=1; max-age=99999';"
                                 "try { localStorage.setItem('k', 'v'); } catch (e) {}"
                                 "const done = (how) => { window.RESULT = how; };"
                                 "try { const r = indexedDB.open('db', 1);"
                                 "  r.onupgradeneeded = () => r.result.createObjectStore('s');"
                                 "  r.onerror = () => done('refused');"
                                 "  r.onsuccess = () => { const t = r.result.transaction('s', 'readwrite'); t.objectStore('s').put('v', 'k');"
                                 "    t.oncomplete = () => done('stored'); t.onerror = () => done('refused'); };"
                                 "} catch (e) { done('refused'); }</script></body></html>"));
            f.showPane();
            QVERIFY(!f.waitResult().isEmpty());
            QCOMPARE(filesUnderHome(), before);
            f.js(QStringLiteral("delete window.RESULT"));
            f.h.editor().setSelStart(0);
            QTest::keyClicks(&f.h.editor(), QStringLiteral(" "));
            QVERIFY(f.waitRender(1));
            QVERIFY(!f.waitResult().isEmpty());
            QCOMPARE(filesUnderHome(), before);
        }
        // And what the engine writes as the pane goes.
        QCOMPARE(filesUnderHome(), before);
    }

    void anEngineThatCannotStartLeavesOneLineAndTheEditor()
    {
        const QByteArray saved = qgetenv("QTWEBENGINEPROCESS_PATH");
        qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
        Fixture f;
        f.h.window().click(QStringLiteral("mnuPreview"));
        if (saved.isEmpty())
            qunsetenv("QTWEBENGINEPROCESS_PATH");
        else
            qputenv("QTWEBENGINEPROCESS_PATH", saved);
        QVERIFY(f.pane());
        QVERIFY(!f.pane()->isWorking());
        QVERIFY(f.pane()->isVisible());
        const QString note = f.pane()->note();
        QVERIFY2(note.contains(QStringLiteral("/nonexistent/QtWebEngineProcess")), qPrintable(note));
        QVERIFY(!note.contains(QLatin1Char('\n')));
        QCOMPARE(note.contains(QStringLiteral("サンドボックス")), geteuid() == 0);
        // However long the line, the pane keeps to its share of the window: the editor
        // is not squeezed beside it.
        QApplication::processEvents();
        QVERIFY2(f.h.editor().width() * 3 >= f.h.window().width(),
                 qPrintable(QStringLiteral("editor %1 of %2").arg(f.h.editor().width()).arg(f.h.window().width())));
        // The editor carries on, updates included.
        f.h.editor().setSelStart(0);
        QTest::keyClicks(&f.h.editor(), QStringLiteral("ok"));
        f.h.window().click(QStringLiteral("mnuPreviewUpdate"));
        QVERIFY(!f.controller->updateScheduled());
        QCoreApplication::processEvents();
        QVERIFY(f.h.editor().Text().startsWith(QStringLiteral("ok<html>")));
        f.h.window().click(QStringLiteral("mnuPreview"));
        QVERIFY(!f.pane()->isVisible());
    }
};

int main(int argc, char *argv[])
{
    // A home of this run's own, so that whatever the engine would write shows.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char *name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        qunsetenv(name);
    QApplication app(argc, argv);
    PreviewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_preview.moc"
