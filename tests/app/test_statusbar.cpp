#include "app/statusline.h"
#include "harness.h"
#include "base/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QStatusBar>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

QString field(Quon3 &w, const char *name)
{
    // A label that is not found gives a marker with its name, so the failed comparison says which
    // one is absent.
    QLabel *label = w.statusBar()->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// The four fields as one line, once the last change is shown (within a frame).
QString fields(Quon3 &w)
{
    QCoreApplication::processEvents();
    const StatusLine *status = w.statusBar()->findChild<StatusLine *>();
    if (!status)
        return QStringLiteral("<not shown>");
    // The refresh is a timer of the event loop: wait for it however long it takes.
    while (status->pending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return field(w, "staPosition") + QLatin1Char('|') + field(w, "staEncoding") + QLatin1Char('|')
           + field(w, "staLineEnd") + QLatin1Char('|') + field(w, "staModified");
}

} // namespace

class StatusBarTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // A document, a caret position in it (editor positions, CR LF two), and what the
    // fields say. "" as file: the template of a new HTML document.
    void fieldsFollowDocumentAndCaret_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qsizetype>("caret");
        QTest::addColumn<QString>("expected");
        const QByteArray cp932 = "\x93\xfa\x96\x7b\r\nab"; // 日本 CR LF ab
        QTest::newRow("template, start") << QByteArray() << qsizetype(0) << "1 行、1 列|Shift-JIS|CR LF|";
        QTest::newRow("template, second line") << QByteArray() << qsizetype(8) << "2 行、1 列|Shift-JIS|CR LF|";
        QTest::newRow("template, inside a line") << QByteArray() << qsizetype(11) << "2 行、4 列|Shift-JIS|CR LF|";
        QTest::newRow("template, end after the last break") << QByteArray() << qsizetype(35)
                                                             << "5 行、1 列|Shift-JIS|CR LF|";
        QTest::newRow("CP932, after two kanji") << cp932 << qsizetype(2) << "1 行、3 列|Shift-JIS|CR LF|";
        QTest::newRow("CP932, last line") << cp932 << qsizetype(5) << "2 行、2 列|Shift-JIS|CR LF|";
        QTest::newRow("UTF-8, a pair counts one") << QByteArray("a\xF0\x9F\x98\x80" "b") << qsizetype(3)
                                                  << "1 行、3 列|UTF-8|CR LF|";
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF\xE3\x81\x82x\r\ny") << qsizetype(2)
                                        << "1 行、3 列|UTF-8 (BOM付き)|CR LF|";
    }
    void fieldsFollowDocumentAndCaret()
    {
        QFETCH(QByteArray, file);
        QFETCH(qsizetype, caret);
        QFETCH(QString, expected);
        Harness h;
        if (file.isEmpty()) {
            h.start();
        } else {
            h.writeFile(QStringLiteral("doc.htm"), file);
            h.start(h.path(QStringLiteral("doc.htm")));
        }
        QCOMPARE(fields(h.window()).section(QLatin1Char('|'), 1), expected.section(QLatin1Char('|'), 1));
        h.editor().setSelStart(caret);
        QCOMPARE(fields(h.window()), expected);
        // The caret end of a selection is the one shown, whichever way it was made.
        h.editor().selectFlat(0, h.editor().textDocument().toFlat(caret));
        QCOMPARE(fields(h.window()), expected);
    }

    // 「変更あり」 stands exactly while the document has unsaved changes.
    void modifiedFollowsTheFlag()
    {
        Harness h;
        h.writeFile(QStringLiteral("doc.htm"), "abc\r\n");
        h.start(h.path(QStringLiteral("doc.htm")));
        Quon3 &w = h.window();
        QCOMPARE(fields(w), QStringLiteral("1 行、1 列|Shift-JIS|CR LF|"));
        h.editor().setSelStart(3);
        // Inserted after abc, it leaves the caret behind the x on the new second line, so position
        // and flag change in one step.
        h.editor().setSelText(QStringLiteral("\r\nx"));
        QCOMPARE(fields(w), QStringLiteral("2 行、2 列|Shift-JIS|CR LF|変更あり"));
        w.click(QStringLiteral("mnuSave"));
        QCOMPARE(fields(w), QStringLiteral("2 行、2 列|Shift-JIS|CR LF|"));
        h.editor().setSelText(QStringLiteral("y"));
        QCOMPARE(fields(w).section(QLatin1Char('|'), 3), QStringLiteral("変更あり"));
        // Undo goes back to the text as saved, so the flag clears although the first edit is still
        // in the document.
        w.click(QStringLiteral("mnuUndo"));
        QCOMPARE(fields(w), QStringLiteral("2 行、2 列|Shift-JIS|CR LF|"));
        // A new text document: no changes, back at the start.
        w.click(QStringLiteral("mnuNewTEXT"));
        QCOMPARE(fields(w), QStringLiteral("1 行、1 列|Shift-JIS|CR LF|"));
    }

    // The window caption is not touched by the bar.
    void captionStaysAsItIs()
    {
        Harness h;
        h.start();
        h.editor().setSelText(QStringLiteral("x"));
        // Gives the bar the chance to react to the edit; without it the caption would be checked
        // too early to prove anything.
        QCoreApplication::processEvents();
        QCOMPARE(h.window().windowTitle(), QStringLiteral("Vorni - NoName.htm"));
    }

    // The encoding and line-end fields follow every way the document comes to another
    // file or encoding.
    void fieldsFollowFileChanges_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("choice"); // in the encoding dialog the action shows
        QTest::addColumn<QString>("expected");
        const QByteArray lf = "<p>\x93\xfa\x96\x7b</p>\n<p>b</p>\n"; // CP932, LF
        QTest::newRow("changed to UTF-8") << lf << "change" << 1 << "1 行、1 列|UTF-8|LF|変更あり";
        QTest::newRow("changed to UTF-8 with BOM") << lf << "change" << 2 << "1 行、1 列|UTF-8 (BOM付き)|LF|変更あり";
        QTest::newRow("changed to EUC-JP, then Save As") << lf << "change, save as" << 3 << "1 行、1 列|EUC-JP|LF|";
        QTest::newRow("reopened as EUC-JP") << QByteArray("<p>\xc6\xfc\xcb\xdc</p>\r\n") << "reopen" << 2
                                            << "1 行、1 列|EUC-JP|CR LF|";
        QTest::newRow("CR file dropped") << QByteArray("a\rb\r") << "drop" << -1 << "1 行、1 列|Shift-JIS|CR|";
        QTest::newRow("LF file opened") << QByteArray("a\nb\n") << "open" << -1 << "1 行、1 列|Shift-JIS|LF|";
        QTest::newRow("new HTML after an LF file") << lf << "new" << -1 << "1 行、1 列|Shift-JIS|CR LF|";
    }
    void fieldsFollowFileChanges()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, action);
        QFETCH(int, choice);
        QFETCH(QString, expected);
        Harness h;
        // Open and drop bring in other.htm over a plain CR LF page; the rest act on file itself.
        const bool bringsIn = action == QLatin1String("open") || action == QLatin1String("drop");
        h.writeFile(QStringLiteral("first.htm"), bringsIn ? QByteArray("x\r\n") : file);
        h.writeFile(QStringLiteral("other.htm"), file);
        h.start(h.path(QStringLiteral("first.htm")));
        Quon3 &w = h.window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        fields(w);
        if (choice >= 0) {
            h.fakes().modal->scripts << [choice](QDialog &d) {
                d.findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentIndex(choice);
                d.findChild<QPushButton *>(QStringLiteral("Command1(0)"))->click();
            };
        }
        if (action.startsWith(QLatin1String("change"))) {
            w.click(QStringLiteral("mnuChangeEncoding"));
            if (action.endsWith(QLatin1String("save as"))) {
                h.fakes().pickers->files << h.path(QStringLiteral("saved.htm"));
                w.click(QStringLiteral("mnuSaveAs"));
            }
        } else if (action == QLatin1String("reopen")) {
            w.click(QStringLiteral("mnuReopenEncoding"));
        } else if (action == QLatin1String("open")) {
            h.fakes().pickers->files << h.path(QStringLiteral("other.htm"));
            w.click(QStringLiteral("mnuOpen"));
        } else if (action == QLatin1String("new")) {
            w.click(QStringLiteral("mnuNewHTML"));
        } else {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(h.path(QStringLiteral("other.htm")))});
            const QPoint at = w.rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&w, &enter);
            QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&w, &dropped);
            QCoreApplication::processEvents();
        }
        QCOMPARE(h.fakes().messages->texts(), QStringList());
        h.editor().setSelStart(0);
        QCOMPARE(fields(w), expected);
        w.close();
    }

    // A status text that the bar cuts off at the window's size is there whole in the
    // bar's tooltip; one that fits, or none, leaves no tooltip.
    void cutStatusTextIsInTheTooltip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width"); // of the window; 0: the default
        QTest::addColumn<bool>("cut");
        const QString charset = messages::charsetRewritten(QStringLiteral("Shift_JIS"));
        const QString lineEnds = messages::mixedLineEnds(QStringLiteral("CR LF"));
        QTest::newRow("charset declaration, default size") << charset << 0 << true;
        QTest::newRow("mixed line ends, default size") << lineEnds << 0 << true;
        QTest::newRow("charset declaration, wide window") << charset << 1800 << false;
        QTest::newRow("a short text") << QStringLiteral("保存しました") << 0 << false;
    }
    void cutStatusTextIsInTheTooltip()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, cut);
        Harness h;
        h.start();
        Quon3 &w = h.window();
        if (width > 0)
            w.resize(width, w.height());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStatusBar *bar = w.statusBar();
        const QLabel *first = bar->findChild<QLabel *>(QStringLiteral("staPosition"));
        // The bar writes its text left of its fields.
        QCOMPARE(bar->fontMetrics().horizontalAdvance(text) > first->x(), cut);

        w.showStatus(text);
        QCOMPARE(bar->currentMessage(), text);
        QCOMPARE(bar->toolTip(), cut ? text : QString());
        // Made wide enough, the window shows it all and the tooltip goes.
        if (cut) {
            w.resize(1800, w.height());
            QTRY_COMPARE(bar->toolTip(), QString());
            w.resize(699, w.height());
            QTRY_COMPARE(bar->toolTip(), text);
        }
        bar->clearMessage();
        QCOMPARE(bar->toolTip(), QString());
        w.hide();
    }
};

QTEST_MAIN(StatusBarTest)
#include "test_statusbar.moc"
