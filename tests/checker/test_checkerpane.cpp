// The checker in the main window: the ツール menu, the pane under the editor, rows that
// put the caret where they point, checking as one types, a check replaced while it
// runs, and what the pane remembers.

#include "checkertext.h"
#include "harness.h"

#include "checkerpane/checkercontroller.h"
#include "file/textwriter.h"
#include "checkerpane/checkerpane.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTreeView>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

CheckerController &controllerOf(Harness &h)
{
    return *h.window().findChild<CheckerController *>();
}

// The rows as the pane shows them, a line each: "3 1 警告 </div> がありません".
QStringList rowsOf(CheckerPane &pane)
{
    QStringList rows;
    const FindingsModel &m = pane.model();
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m.columnCount(); ++c)
            cells << m.index(r, c).data().toString();
        rows << cells.join(u' ');
    }
    return rows;
}

// Runs the check the menu runs and waits for its rows.
bool checkAndWait(Harness &h)
{
    QSignalSpy shown(&controllerOf(h), &CheckerController::reportShown);
    h.window().click(QStringLiteral("mnuCheck"));
    return shown.wait(30000);
}

void showActive(QWidget &w)
{
    w.resize(900, 700);
    w.show();
    QApplication::setActiveWindow(&w);
}

Harness::Options settingsIn(const QString &folder)
{
    Harness::Options o;
    o.settingsFolder = folder;
    return o;
}

} // namespace

Q_DECLARE_METATYPE(vorni::TextEncoding)

class CheckerPaneTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }

    void menuShowsRows()
    {
        Harness h;
        h.start();
        h.setText(html5(s("<div>a<img src=\"x.png\">\r\n<foo>")));
        QVERIFY(!controllerOf(h).pane());
        QVERIFY(checkAndWait(h));
        CheckerPane *pane = controllerOf(h).pane();
        QVERIFY(pane && pane->isVisibleTo(&h.window()));
        QCOMPARE(h.window().dockWidgetArea(pane), Qt::BottomDockWidgetArea);
        QCOMPARE(pane->windowTitle(), s("HTMLの検査 (HTML5 の規則): エラー 1、警告 3、情報 0"));
        QCOMPARE(rowsOf(*pane), (QStringList{s("3 1 警告 </div> がありません"), s("3 7 警告 <img> に alt 属性がありません"),
                                             s("4 1 エラー <foo> は知られていない要素です"),
                                             s("4 1 警告 ここに置けない <foo> があります")}));
        QCOMPARE(pane->note(), QString());
    }

    void nothingFound()
    {
        Harness h;
        h.start();
        h.setText(QStringLiteral("<html><head><title>t</title></head><body><p>x</p></body></html>"));
        QVERIFY(checkAndWait(h));
        CheckerPane *pane = controllerOf(h).pane();
        QCOMPARE(pane->windowTitle(), s("HTMLの検査 (HTML 4.01 Transitional の規則): エラー 0、警告 1、情報 0"));
        h.setText(html5(QStringLiteral("<p>x</p>")));
        QVERIFY(checkAndWait(h));
        QCOMPARE(pane->windowTitle(), s("HTMLの検査 (HTML5 の規則): エラー 0、警告 0、情報 0"));
        QCOMPARE(pane->note(), s("問題は見つかりませんでした"));
        QCOMPARE(pane->model().rowCount(), 0);
    }

    // Activating a row puts the caret where its finding points, in the editor's own
    // positions, gives the editor the focus and leaves the row selected.
    void jump_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("at"); // the text the caret lands before; "" for the end
        QTest::addColumn<bool>("doubleClick");
        QString longLine;
        while (longLine.size() < 3 * EditorControl::kSegment)
            longLine += s("<span>本文 text</span>");
        const QList<std::tuple<const char *, QString, QString, QString>> rows = {
            {"past CR LF", html5(s("<p>x</p>\r\n<p>y</p>\r\n<foo>z</foo>")), "UNKNOWN_ELEMENT", "<foo>"},
            {"inside a long line", html5(longLine + s("<foo>z</foo>") + longLine), "UNKNOWN_ELEMENT", "<foo>"},
            {"after Japanese and a surrogate pair", html5(s("<p>日本語😀<foo>z</foo></p>")), "UNKNOWN_ELEMENT", "<foo>"},
            {"after tabs", html5(s("\t<p>\t\t<foo>z</foo></p>")), "UNKNOWN_ELEMENT", "<foo>"},
            {"last line without a line end", s("<!DOCTYPE html>\r\n<title>t</title>\r\n<p>x</p>\r\n<div>last"),
             "MISSING_ENDTAG_FOR", "<div>last"},
            {"end of the text", s("<!DOCTYPE html>\r\n<title>t</title>\r\n<p title=\"a"), "UNEXPECTED_END_OF_FILE_ATTR", ""},
        };
        for (const auto &[name, text, code, at] : rows) {
            QTest::addRow("%s, Enter", name) << text << code << at << false;
            QTest::addRow("%s, double click", name) << text << code << at << true;
        }
    }
    void jump()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QFETCH(QString, at);
        QFETCH(bool, doubleClick);
        Harness h;
        h.start();
        h.setText(text);
        // A line that long is laid out in segments: the positions must count across them.
        if (text.size() > 2 * EditorControl::kSegment) {
            const TextBuffer &b = h.editor().textDocument().buffer();
            qsizetype longest = 0;
            for (int line = 0; line < b.lineCount(); ++line)
                longest = std::max(longest, b.lineLength(line));
            QVERIFY(longest > 2 * EditorControl::kSegment);
        }
        showActive(h.window());
        QVERIFY(QTest::qWaitForWindowActive(&h.window()));
        QVERIFY(checkAndWait(h));
        CheckerPane *pane = controllerOf(h).pane();
        int row = -1;
        for (int r = 0; r < pane->model().rowCount() && row < 0; ++r)
            row = pane->model().finding(r).code == code ? r : -1;
        QVERIFY(row >= 0);
        QTreeView &view = pane->view();
        view.setFocus();
        if (doubleClick) {
            const QRect rect = view.visualRect(pane->model().index(row, FindingsModel::MessageColumn));
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.center());
            QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, rect.center());
        } else {
            view.setCurrentIndex(pane->model().index(row, 0));
            QTest::keyClick(&view, Qt::Key_Return);
        }
        EditorControl &e = h.editor();
        const qsizetype expected = at.isEmpty() ? e.TextLength() : e.Text().indexOf(at);
        QCOMPARE(e.SelStart(), expected);
        QCOMPARE(e.SelLength(), 0);
        if (!at.isEmpty()) {
            e.setSelLength(at.size());
            QCOMPARE(e.SelText(), at);
        }
        const EditorControl::LineColumn place = e.lineColumn(expected);
        QCOMPARE(pane->model().index(row, FindingsModel::LineColumn).data().toString(), QString::number(place.line));
        QCOMPARE(pane->model().index(row, FindingsModel::ColumnColumn).data().toString(), QString::number(place.column));
        QVERIFY(e.hasFocus());
        QCOMPARE(pane->currentRow(), row);
    }

    // F8 and Shift+F8 step through the rows from the selected one, round at the ends.
    void nextAndPrevious()
    {
        Harness h;
        h.start();
        h.setText(html5(s("<foo>a</foo>\r\n<p>&bad;</p>\r\n<img src=\"x\">")));
        showActive(h.window());
        QVERIFY(QTest::qWaitForWindowActive(&h.window()));
        QSignalSpy shown(&controllerOf(h), &CheckerController::reportShown);
        QTest::keyClick(&h.window(), Qt::Key_F7);
        QVERIFY(shown.wait(30000));
        CheckerPane *pane = controllerOf(h).pane();
        const int rows = pane->model().rowCount();
        QVERIFY(rows >= 4);
        const auto caretAt = [&](int row) { return h.editor().SelStart() == pane->model().finding(row).position; };
        QTest::keyClick(&h.window(), Qt::Key_F8);
        QCOMPARE(pane->currentRow(), 0);
        QVERIFY(caretAt(0));
        QTest::keyClick(&h.window(), Qt::Key_F8);
        QTest::keyClick(&h.window(), Qt::Key_F8);
        QCOMPARE(pane->currentRow(), 2);
        QVERIFY(caretAt(2));
        QTest::keyClick(&h.window(), Qt::Key_F8, Qt::ShiftModifier);
        QCOMPARE(pane->currentRow(), 1);
        QVERIFY(caretAt(1));
        QTest::keyClick(&h.window(), Qt::Key_F8, Qt::ShiftModifier);
        QTest::keyClick(&h.window(), Qt::Key_F8, Qt::ShiftModifier);
        QCOMPARE(pane->currentRow(), rows - 1);
        QVERIFY(caretAt(rows - 1));
        QTest::keyClick(&h.window(), Qt::Key_F8);
        QCOMPARE(pane->currentRow(), 0);
        QVERIFY(h.editor().hasFocus());
    }

    // With live checking, typing is checked again after a pause; rows that stay the
    // same keep the selection and the scroll.
    void liveChecking()
    {
        Harness h;
        h.start();
        QString body;
        for (int i = 0; i < 150; ++i)
            body += QStringLiteral("<foo%1>x</foo%1>\r\n").arg(i);
        h.setText(html5(body));
        showActive(h.window());
        CheckerController &c = controllerOf(h);
        QSignalSpy shown(&c, &CheckerController::reportShown);
        h.window().click(QStringLiteral("mnuCheckLive"));
        QVERIFY(c.isLive());
        QVERIFY(h.window().action(QStringLiteral("mnuCheckLive"))->isChecked());
        QVERIFY(shown.wait(30000));
        CheckerPane *pane = c.pane();
        QVERIFY(pane->isVisible());
        const int rows = pane->model().rowCount();
        QVERIFY(rows > 300);
        QTreeView &view = pane->view();
        pane->selectRow(200);
        view.scrollTo(pane->model().index(200, 0), QAbstractItemView::PositionAtTop);
        const int scrolled = view.verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        // Typed after every finding: the rows before stay as they were.
        EditorControl &e = h.editor();
        const qsizetype typed = e.Text().indexOf(QStringLiteral("</body>"));
        e.setSelStart(typed);
        QTest::keyClicks(&e, QStringLiteral("<bar>"));
        QVERIFY(shown.wait(30000));
        QVERIFY(pane->model().rowCount() > rows);
        QVERIFY(rowsOf(*pane).contains(s("%1 1 エラー <bar> は知られていない要素です").arg(e.lineColumn(typed).line)));
        QCOMPARE(pane->currentRow(), 200);
        QCOMPARE(view.verticalScrollBar()->value(), scrolled);

        // Turned off, the item is no longer checked and the setting is kept off.
        h.window().click(QStringLiteral("mnuCheckLive"));
        QVERIFY(!c.isLive());
        QVERIFY(!h.window().action(QStringLiteral("mnuCheckLive"))->isChecked());
    }

    // Over the live limit, typing starts no check (its copy of the text would make the
    // next key wait) and the pane says F7 checks the page; below it again, typing does.
    void liveLimit()
    {
        Harness h;
        h.start();
        QString body;
        while (body.size() <= CheckerController::kLiveLimit)
            body += QStringLiteral("<p>本文の行です。Vorni で書いています。</p>\r\n");
        h.setText(html5(body));
        CheckerController &c = controllerOf(h);
        QSignalSpy shown(&c, &CheckerController::reportShown);
        h.window().click(QStringLiteral("mnuCheckLive"));
        QVERIFY(shown.wait(60000));
        CheckerPane *pane = c.pane();
        QCOMPARE(pane->notice(), s("2 MB を超える文書のため、入力に合わせた検査はしません。「HTMLの検査」(F7) で検査してください。"));
        EditorControl &e = h.editor();
        e.setSelStart(e.Text().indexOf(QStringLiteral("</body>")));
        QTest::keyClicks(&e, QStringLiteral("<foo>"));
        QVERIFY(!c.isLiveCheckDue());
        QVERIFY(!c.isChecking());
        QVERIFY(checkAndWait(h));
        QVERIFY(rowsOf(*pane).join(u'\n').contains(s("<foo> は知られていない要素です")));
        QVERIFY(!pane->notice().isEmpty());

        e.setSelStart(0);
        e.setSelLength(e.TextLength() - 40);
        e.setSelText(QString());
        QVERIFY(pane->notice().isEmpty());
        QVERIFY(c.isLiveCheckDue());
        QTest::keyClicks(&e, QStringLiteral("x"));
        QVERIFY(c.isLiveCheckDue());
    }

    // The check runs on another thread over a copy of the text: the editor takes keys
    // while one is still running, and a newer check cuts that one short; its rows are
    // never shown.
    void newerCheckReplacesRunning()
    {
        Harness h;
        h.start();
        h.setText(html5(QStringLiteral("<foo>a</foo>")));
        CheckerController &c = controllerOf(h);
        QSemaphore entered;
        QSemaphore release;
        std::atomic_bool firstCancelled{false};
        QString firstText;
        int calls = 0;
        c.setRunner([&](const CheckRequest &request, const std::atomic_bool &cancel) {
            if (++calls == 1) {
                firstText = request.text;
                entered.release();
                release.acquire();
                firstCancelled = cancel.load();
                CheckReport stale;
                stale.rules = QStringLiteral("stale");
                return stale;
            }
            return checkPage(request, &cancel);
        });
        QSignalSpy shown(&c, &CheckerController::reportShown);
        h.window().click(QStringLiteral("mnuCheck"));
        QVERIFY(entered.tryAcquire(1, 30000));
        QVERIFY(c.isChecking());
        QCOMPARE(c.pane()->note(), s("検査しています…"));

        EditorControl &e = h.editor();
        e.setSelStart(e.Text().indexOf(QStringLiteral("<foo>")));
        QTest::keyClicks(&e, QStringLiteral("<bar>"));
        // The typing help may add the end tag after the caret; the start tag is what counts.
        const qsizetype typed = e.Text().indexOf(QStringLiteral("<bar>"));
        QVERIFY(typed >= 0 && typed < e.Text().indexOf(QStringLiteral("<foo>")));
        QVERIFY(!firstText.contains(QStringLiteral("<bar>")));

        h.window().click(QStringLiteral("mnuCheck"));
        QVERIFY(shown.wait(30000));
        QCOMPARE(shown.size(), 1);
        QVERIFY(rowsOf(*c.pane()).contains(s("3 1 エラー <bar> は知られていない要素です")));
        release.release();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(firstCancelled);
        QCOMPARE(shown.size(), 1);
        QVERIFY(c.pane()->windowTitle().contains(QStringLiteral("HTML5")));
        QVERIFY(!c.isChecking());
    }

    // A check changes neither the document, nor its modified flag, nor its undo, nor
    // anything on disk.
    void leavesDocumentAlone()
    {
        Harness h;
        h.start();
        const QByteArray bytes = "<html>\r\n<body>\r\n<img src=\"none.png\">\r\n<foo>\r\n</body>\r\n</html>\r\n";
        h.writeFile(QStringLiteral("page.htm"), bytes);
        h.window().mainModule().OpenDocument(h.path(QStringLiteral("page.htm")));
        const QStringList files = QDir(h.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EditorControl &e = h.editor();
        const QString text = e.Text();
        QVERIFY(!h.window().IsModified());
        QVERIFY(checkAndWait(h));
        QVERIFY(rowsOf(*controllerOf(h).pane()).contains(s("3 11 エラー 参照先のファイルがありません: none.png")));
        QCOMPARE(e.Text(), text);
        QVERIFY(!h.window().IsModified());
        QVERIFY(!e.CanUndo());

        e.setSelStart(0);
        QTest::keyClicks(&e, QStringLiteral("ab"));
        QVERIFY(checkAndWait(h));
        QVERIFY(h.window().IsModified());
        e.Undo();
        QCOMPARE(e.Text(), text);
        QVERIFY(!e.CanUndo());
        QCOMPARE(QDir(h.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), files);
        QCOMPARE(h.readFile(QStringLiteral("page.htm")), bytes);
    }

    // Pages in each encoding Vorni reads: positions count characters, not bytes, and a
    // declaration naming another encoding than the file's is an error.
    void encodings_data()
    {
        QTest::addColumn<TextEncoding>("encoding");
        QTest::addColumn<QString>("declared");
        QTest::addColumn<QStringList>("expected");
        const QStringList foo{s("3 10 エラー <foo> は知られていない要素です"), s("3 10 警告 ここに置けない <foo> があります"),
                              s("3 16 警告 ここに置けない </foo> があります")};
        QTest::newRow("Shift_JIS") << TextEncoding::Cp932 << "Shift_JIS" << foo;
        QTest::newRow("UTF-8") << TextEncoding::Utf8 << "UTF-8" << foo;
        QTest::newRow("EUC-JP") << TextEncoding::EucJp << "EUC-JP" << foo;
        QTest::newRow("UTF-8 declared Shift_JIS")
            << TextEncoding::Utf8 << "Shift_JIS"
            << (QStringList{s("2 44 エラー 文字コードの宣言 Shift_JIS がファイルの文字コード UTF-8 と違います")} + foo);
        QTest::newRow("EUC-JP declared UTF-8")
            << TextEncoding::EucJp << "UTF-8"
            << (QStringList{s("2 44 エラー 文字コードの宣言 UTF-8 がファイルの文字コード EUC-JP と違います")} + foo);
    }
    void encodings()
    {
        QFETCH(TextEncoding, encoding);
        QFETCH(QString, declared);
        QFETCH(QStringList, expected);
        Harness h;
        h.start();
        const QString text = QStringLiteral("<!DOCTYPE html>\r\n<html><head><title>t</title><meta charset=\"%1\"></head><body>\r\n"
                                            "<p>日本語の本文<foo>x</foo></p>\r\n</body></html>\r\n").arg(declared);
        h.writeFile(QStringLiteral("page.htm"), encodeText(text, encoding, false));
        h.window().mainModule().OpenDocument(h.path(QStringLiteral("page.htm")));
        QCOMPARE(h.editor().encoding(), encoding);
        QVERIFY(checkAndWait(h));
        QCOMPARE(rowsOf(*controllerOf(h).pane()), expected);
    }

    // Another page opened while the pane shows is checked at once: the rows were the
    // old page's.
    void otherPageChecked()
    {
        Harness h;
        h.start();
        h.writeFile(QStringLiteral("a.htm"), "<!DOCTYPE html><title>t</title><p>a<foo>");
        h.writeFile(QStringLiteral("b.htm"), "<!DOCTYPE html><html><head><title>t</title></head><body><p>b</p></body></html>");
        QDir(h.folder()).mkpath(QStringLiteral("c"));
        h.writeFile(QStringLiteral("c/c.htm"), "<!DOCTYPE html><html><head><title>t</title></head><body>"
                                               "<img src=\"../b.htm\" alt=\"\"><img src=\"c.htm\" alt=\"\"><img src=\"a.htm\" alt=\"\"></body></html>");
        h.window().mainModule().OpenDocument(h.path(QStringLiteral("a.htm")));
        QVERIFY(checkAndWait(h));
        QVERIFY(controllerOf(h).pane()->model().rowCount() > 0);
        QSignalSpy shown(&controllerOf(h), &CheckerController::reportShown);
        h.window().mainModule().OpenDocument(h.path(QStringLiteral("b.htm")));
        QVERIFY(shown.wait(30000));
        QCOMPARE(controllerOf(h).pane()->note(), s("問題は見つかりませんでした"));
        // References resolve in the folder of the page just opened.
        h.window().mainModule().OpenDocument(h.path(QStringLiteral("c/c.htm")));
        QVERIFY(shown.wait(30000));
        QCOMPARE(rowsOf(*controllerOf(h).pane()), QStringList{s("1 118 エラー 参照先のファイルがありません: a.htm")});
    }

    // A start that only reads the settings writes none.
    void startWritesNothing()
    {
        QTemporaryDir settings;
        Harness h(settingsIn(settings.path()));
        h.start();
        const QSettings read(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorni"), QStringLiteral("Vorni"));
        QCOMPARE(read.childGroups().contains(QStringLiteral("Checker")), false);
    }

    // Whether the pane is shown, its height and live checking outlast the window.
    void remembered()
    {
        QTemporaryDir settings;
        int height = 0;
        {
            Harness h(settingsIn(settings.path()));
            h.start();
            showActive(h.window());
            QVERIFY(checkAndWait(h));
            h.window().click(QStringLiteral("mnuCheckLive"));
            CheckerPane *pane = controllerOf(h).pane();
            h.window().resizeDocks({pane}, {230}, Qt::Vertical);
            QTRY_COMPARE(pane->height(), 230);
            height = pane->height();
        }
        {
            Harness h(settingsIn(settings.path()));
            h.start();
            CheckerController &c = controllerOf(h);
            QVERIFY(c.isShown());
            QVERIFY(c.isLive());
            QVERIFY(h.window().action(QStringLiteral("mnuCheckLive"))->isChecked());
            showActive(h.window());
            QTRY_COMPARE(c.pane()->height(), height);
            // Closed with its own button: hidden next time too.
            c.pane()->close();
            QVERIFY(!c.isShown());
            h.window().click(QStringLiteral("mnuCheckLive"));
            h.window().hide();
        }
        {
            Harness h(settingsIn(settings.path()));
            h.start();
            QVERIFY(!controllerOf(h).isShown());
            QVERIFY(!controllerOf(h).pane());
            QVERIFY(!controllerOf(h).isLive());
        }
    }
};

QTEST_MAIN(CheckerPaneTest)
#include "test_checkerpane.moc"
