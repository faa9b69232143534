// Pages that move their own address or bring their render process down: the pane goes
// on following the document, and the keyboard stays with the editor.

#include "previewfixture.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

// Builds 100,000 nested spans by script: the render process runs out of stack laying
// them out and is gone.
const QByteArray kCrashingPage(R"(<html><body><p id="p">before</p><script>
let n = document.body;
for (let i = 0; i < 100000; ++i) { const s = document.createElement('span'); n.appendChild(s); n = s; }
n.textContent = 'deep';
</script></body></html>)");

QString shownText(PreviewFixture &f)
{
    return f.js(QStringLiteral("document.getElementById('p') ? document.getElementById('p').innerText : ''")).toString();
}

bool inPane(PreviewFixture &f, QWidget *w)
{
    return w && f.pane() && (w == f.pane() || f.pane()->isAncestorOf(w));
}

} // namespace

class PreviewRecoveryTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Harness settingsAside; // points the settings at a folder of this run
        userSettings().clear();
    }
    void cleanup() { userSettings().clear(); }

    // A page that gives itself another address (pushState, replaceState, a jump to a
    // place in it) is still the document's: every way of updating shows the new text.
    void aPageThatMovesItsAddressStaysFollowed_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<QString>("update");
        const QStringList moves{QStringLiteral("history.pushState({}, '', 'elsewhere.htm?x=1');"),
                                QStringLiteral("history.pushState({}, '', '/');"),
                                QStringLiteral("history.replaceState(null, '', '?q');"),
                                QStringLiteral("location.hash = 'there';")};
        const QStringList names{QStringLiteral("pushState"), QStringLiteral("pushState to /"), QStringLiteral("replaceState"),
                                QStringLiteral("hash")};
        for (const QString &update : {QStringLiteral("typing"), QStringLiteral("menu"), QStringLiteral("replaced text"), QStringLiteral("F12 off and on")})
            for (int i = 0; i < moves.size(); ++i)
                QTest::newRow(qPrintable(names[i] + QLatin1String(", ") + update)) << moves[i] << update;
    }
    void aPageThatMovesItsAddressStaysFollowed()
    {
        QFETCH(QString, move);
        QFETCH(QString, update);
        const QString page = QStringLiteral("<html><body><p id=\"p\">one</p><script>%1 window.RESULT = location.href;</script></body></html>");
        PreviewFixture f(page.arg(move).toLatin1());
        f.showPane();
        QVERIFY(!f.waitResult().isEmpty());
        QTRY_COMPARE(shownText(f), QStringLiteral("one"));
        for (const QString &word : {QStringLiteral("two"), QStringLiteral("three")}) {
            const int before = f.pane()->renderCount();
            const QString text = page.arg(move + QStringLiteral(" document.getElementById('p').innerText = '%1';").arg(word));
            if (update == QLatin1String("typing")) {
                f.h.setText(QString());
                QTest::keyClicks(&f.h.editor(), text);
            } else if (update == QLatin1String("menu")) {
                f.h.setText(text);
                f.h.window().click(QStringLiteral("mnuPreviewUpdate"));
            } else if (update == QLatin1String("replaced text")) {
                f.h.setText(text);
            } else {
                f.h.setText(text);
                pressKey("F12");
                QTRY_VERIFY(!f.controller->isShown());
                pressKey("F12");
                QTRY_VERIFY(f.controller->isShown());
            }
            QVERIFY(f.waitRender(before));
            QTRY_COMPARE_WITH_TIMEOUT(shownText(f), word, 10000);
        }
    }

    // A page that brings its render process down keeps the keys with the editor, on
    // the first page at start as on a later one; the next update starts a new process,
    // and only a click into the pane takes the keyboard there.
    void aCrashedPageLeavesTheKeysWithTheEditor_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("first page at start") << true;
        QTest::newRow("page typed in") << false;
    }
    void aCrashedPageLeavesTheKeysWithTheEditor()
    {
        QFETCH(bool, atStart);
        PreviewSetup setup;
        setup.paneShownAtStart = atStart;
        PreviewFixture f(atStart ? kCrashingPage : QByteArray("<html><body><p id=\"p\">calm</p></body></html>"), setup);
        if (!atStart) {
            f.showPane();
            f.h.setText(QString::fromLatin1(kCrashingPage));
        }
        QVERIFY(f.pane() && f.pane()->isWorking());
        const QString stopped = QStringLiteral("プレビューの表示エンジンが止まりました");
        QTRY_VERIFY_WITH_TIMEOUT(f.pane()->note().contains(stopped), 30000);

        // Keys typed after the crash all land in the editor.
        QTRY_VERIFY(QApplication::focusWidget() == &f.h.editor());
        f.h.editor().setSelStart(0);
        const QString typed = QStringLiteral("k").repeated(200);
        typeKeys(typed);
        QTRY_VERIFY2_WITH_TIMEOUT(f.h.editor().Text().startsWith(typed), qPrintable(f.h.editor().Text().left(220)), 20000);
        QVERIFY(!f.h.editor().Text().startsWith(typed + QLatin1Char('k')));
        QCOMPARE(QApplication::focusWidget(), &f.h.editor());

        // The next update starts a new render process and shows the page.
        const int before = f.pane()->renderCount();
        f.h.setText(QStringLiteral("<html><body><p id=\"p\">again</p></body></html>"));
        QVERIFY(f.waitRender(before));
        QTRY_COMPARE_WITH_TIMEOUT(shownText(f), QStringLiteral("again"), 10000);
        QTRY_VERIFY(!f.pane()->note().contains(stopped));
        QVERIFY(!renderProcesses().isEmpty());
        QCOMPARE(QApplication::focusWidget(), &f.h.editor());

        // A click into the page takes the keyboard there; one into the editor brings it back.
        QWidget *surface = f.pane()->view()->focusProxy();
        QVERIFY(surface);
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(inPane(f, QApplication::focusWidget()));
        QTest::mouseClick(f.h.editor().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(QApplication::focusWidget(), &f.h.editor());
    }

    // Whatever a page asks for (autofocus, focus() on a field, a window that asks for
    // the focus), the keyboard stays with the editor while the user types.
    void aPageCannotTakeTheKeyboard_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("autofocus") << QStringLiteral("<input id=\"i\" autofocus>");
        QTest::newRow("focus() on a field") << QStringLiteral("<input id=\"i\"><script>document.getElementById('i').focus();</script>");
        QTest::newRow("window.focus()") << QStringLiteral("<input id=\"i\"><script>window.focus(); document.getElementById('i').focus();</script>");
        QTest::newRow("focus() again and again")
            << QStringLiteral("<input id=\"i\"><script>setInterval(() => document.getElementById('i').focus(), 10);</script>");
    }
    void aPageCannotTakeTheKeyboard()
    {
        QFETCH(QString, body);
        PreviewSetup setup;
        setup.paneShownAtStart = true;
        PreviewFixture f(QStringLiteral("<html><body>%1<p id=\"p\">x</p></body></html>").arg(body).toLatin1(), setup);
        QTRY_VERIFY(f.pane() && f.pane()->renderCount() > 0);
        QTRY_COMPARE(shownText(f), QStringLiteral("x"));
        f.h.editor().setSelStart(0);
        const QString typed = QStringLiteral("q").repeated(50);
        typeKeys(typed);
        QTRY_VERIFY2_WITH_TIMEOUT(f.h.editor().Text().startsWith(typed), qPrintable(f.h.editor().Text().left(60)), 20000);
        QCOMPARE(QApplication::focusWidget(), &f.h.editor());
        QCOMPARE(f.js(QStringLiteral("document.getElementById('i').value")).toString(), QString());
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
    PreviewRecoveryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_preview_recovery.moc"
