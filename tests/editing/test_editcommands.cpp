#include "harness.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

const QStringList kFollowSelection{QStringLiteral("mnuCopy"), QStringLiteral("mnuCut"), QStringLiteral("mnuDel")};

bool enabled(Harness &h, const QString &name)
{
    return h.window().action(name)->isEnabled();
}

// The enabled states of the items the Edit menu's rules touch, in menu order.
QString states(Harness &h)
{
    QString s;
    for (const char *name : {"mnuUndo", "mnuCopy", "mnuCut", "mnuPaste", "mnuDel", "mnuAllSelect", "mnuFind"})
        s += QStringLiteral("%1=%2 ").arg(QLatin1String(name)).arg(enabled(h, QLatin1String(name)) ? 1 : 0);
    return s.trimmed();
}

} // namespace

class EditCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void statesAtStart()
    {
        Harness h;
        h.start();
        h.fakes().clipboard->content = QStringLiteral("x");
        QCOMPARE(states(h), QStringLiteral("mnuUndo=1 mnuCopy=0 mnuCut=0 mnuPaste=1 mnuDel=0 mnuAllSelect=1 mnuFind=1"));
        // Opening right after start: the template's load left nothing to undo.
        emit h.window().menu(QStringLiteral("mnuEdit"))->aboutToShow();
        QCOMPARE(states(h), QStringLiteral("mnuUndo=0 mnuCopy=0 mnuCut=0 mnuPaste=1 mnuDel=0 mnuAllSelect=1 mnuFind=1"));
    }

    void selectionChangeFollowsSelection()
    {
        Harness h;
        h.start();
        h.setText(QStringLiteral("abc\r\ndef"));
        h.select(1, 5);
        for (const QString &name : kFollowSelection)
            QVERIFY2(enabled(h, name), qPrintable(name));
        h.editor().setSelStart(2);
        for (const QString &name : kFollowSelection)
            QVERIFY2(!enabled(h, name), qPrintable(name));
        // A selection made with the keyboard, not only through the contract.
        QTest::keyClick(&h.editor(), Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(enabled(h, QStringLiteral("mnuCopy")));
    }

    void openingSetsStates_data()
    {
        QTest::addColumn<bool>("clipboardText");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("byCtrlB");
        for (bool byCtrlB : {false, true}) {
            const char *how = byCtrlB ? "Ctrl+B" : "menu bar";
            QTest::addRow("%s: nothing", how) << false << false << false << byCtrlB;
            QTest::addRow("%s: clipboard text", how) << true << false << false << byCtrlB;
            QTest::addRow("%s: selection", how) << false << true << false << byCtrlB;
            QTest::addRow("%s: after an edit", how) << false << false << true << byCtrlB;
            QTest::addRow("%s: everything", how) << true << true << true << byCtrlB;
        }
    }
    void openingSetsStates()
    {
        QFETCH(bool, clipboardText);
        QFETCH(bool, selected);
        QFETCH(bool, edited);
        QFETCH(bool, byCtrlB);
        Harness h;
        h.start();
        // A text with no undo record.
        h.editor().textDocument().setText(QStringLiteral("abc"));
        if (edited) {
            h.editor().setSelStart(3);
            h.editor().setSelText(QStringLiteral("d"));
        }
        if (selected)
            h.select(0, 2);
        else
            h.editor().setSelStart(1);
        if (clipboardText)
            h.fakes().clipboard->content = QStringLiteral("clip");
        // Stale states, the opposite of what the opening must give.
        for (const char *name : {"mnuCopy", "mnuCut", "mnuDel"})
            h.window().action(QLatin1String(name))->setEnabled(!selected);
        h.window().action(QStringLiteral("mnuPaste"))->setEnabled(!clipboardText);
        h.window().action(QStringLiteral("mnuUndo"))->setEnabled(!edited);
        h.window().action(QStringLiteral("mnuAllSelect"))->setEnabled(false);

        if (byCtrlB)
            QTest::keyClick(&h.editor(), Qt::Key_B, Qt::ControlModifier);
        else
            emit h.window().menu(QStringLiteral("mnuEdit"))->aboutToShow();

        QCOMPARE(h.fakes().popups->popped, byCtrlB ? QStringList{QStringLiteral("mnuEdit")} : QStringList());
        for (const QString &name : kFollowSelection)
            QCOMPARE(enabled(h, name), selected);
        QCOMPARE(enabled(h, QStringLiteral("mnuPaste")), clipboardText);
        QCOMPARE(enabled(h, QStringLiteral("mnuUndo")), edited);
        QVERIFY(!enabled(h, QStringLiteral("mnuAllSelect"))); // not the opening's business
        QCOMPARE(h.editor().Text(), edited ? QStringLiteral("abcd") : QStringLiteral("abc"));
    }

    void otherKeysPopNothing()
    {
        Harness h;
        h.start();
        h.setText(QStringLiteral("abc"));
        QTest::keyClick(&h.editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&h.editor(), Qt::Key_X);
        QTest::keyClick(&h.editor(), Qt::Key_N, Qt::ControlModifier);
        QVERIFY(h.fakes().popups->popped.isEmpty());
    }

    void commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QVariant>("clipboard"); // invalid: no text on the clipboard
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<QVariant>("expectedClipboard");
        QTest::addColumn<int>("expectedStart");
        QTest::addColumn<int>("expectedLength");

        const QVariant none;
        const QVariant old(QStringLiteral("old"));
        QTest::newRow("copy a selection across a line end")
            << "mnuCopy" << "ab\r\ncd" << 1 << 4 << old << "ab\r\ncd" << QVariant(QStringLiteral("b\r\nc")) << 1 << 4;
        QTest::newRow("copy with nothing selected") << "mnuCopy" << "abc" << 1 << 0 << old << "abc" << old << 1 << 0;
        QTest::newRow("copy onto an empty clipboard, nothing selected") << "mnuCopy" << "abc" << 1 << 0 << none << "abc" << none << 1 << 0;
        QTest::newRow("cut") << "mnuCut" << "abcd" << 1 << 2 << none << "ad" << QVariant(QStringLiteral("bc")) << 1 << 0;
        QTest::newRow("cut with nothing selected") << "mnuCut" << "abcd" << 2 << 0 << old << "abcd" << old << 2 << 0;
        QTest::newRow("paste over the selection")
            << "mnuPaste" << "abcd" << 1 << 2 << QVariant(QStringLiteral("X\r\nY")) << "aX\r\nYd" << QVariant(QStringLiteral("X\r\nY")) << 5 << 0;
        QTest::newRow("paste at the caret") << "mnuPaste" << "ab" << 1 << 0 << old << "aoldb" << old << 4 << 0;
        QTest::newRow("paste an empty clipboard") << "mnuPaste" << "abcd" << 1 << 2 << QVariant(QString()) << "abcd" << QVariant(QString()) << 1 << 2;
        QTest::newRow("paste without text on the clipboard") << "mnuPaste" << "abcd" << 1 << 2 << none << "abcd" << none << 1 << 2;
        QTest::newRow("delete") << "mnuDel" << "ab\r\ncd" << 1 << 4 << old << "ad" << old << 1 << 0;
        QTest::newRow("delete with nothing selected") << "mnuDel" << "abcd" << 2 << 0 << old << "abcd" << old << 2 << 0;
        QTest::newRow("select all") << "mnuAllSelect" << "ab\r\ncd\r\n" << 3 << 0 << none << "ab\r\ncd\r\n" << none << 0 << 8;
        QTest::newRow("select all of nothing") << "mnuAllSelect" << "" << 0 << 0 << none << "" << none << 0 << 0;
    }
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QVariant, clipboard);
        QFETCH(QString, expectedText);
        QFETCH(QVariant, expectedClipboard);
        QFETCH(int, expectedStart);
        QFETCH(int, expectedLength);
        Harness h;
        h.start();
        h.setText(text);
        h.select(selStart, selLength);
        if (clipboard.isValid())
            h.fakes().clipboard->content = clipboard.toString();
        // The toolbar runs these whatever the menu's states: click() does the same.
        h.window().click(command);
        QCOMPARE(h.editor().Text(), expectedText);
        QCOMPARE(h.fakes().clipboard->content.has_value(), expectedClipboard.isValid());
        if (expectedClipboard.isValid())
            QCOMPARE(*h.fakes().clipboard->content, expectedClipboard.toString());
        QCOMPARE(h.editor().SelStart(), qsizetype(expectedStart));
        QCOMPARE(h.editor().SelLength(), qsizetype(expectedLength));
        QCOMPARE(h.window().IsModified(), text != expectedText);
    }

    void undoRevertsTheLastEdit()
    {
        Harness h;
        h.start();
        h.setText(QStringLiteral("abc"));
        h.select(1, 1);
        h.fakes().clipboard->content = QStringLiteral("XYZ");
        h.window().click(QStringLiteral("mnuPaste"));
        QCOMPARE(h.editor().Text(), QStringLiteral("aXYZc"));
        h.window().click(QStringLiteral("mnuUndo"));
        QCOMPARE(h.editor().Text(), QStringLiteral("abc"));
    }

    // The editor's own paste keys and drops take data from the window system, which
    // may hold nothing or no text at all.
    void ownPasteOfNothingChangesNothing_data()
    {
        QTest::addColumn<QString>("format"); // "" for empty data
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("byDrop");
        QTest::addColumn<QString>("expected");
        for (bool byDrop : {false, true}) {
            const char *how = byDrop ? "drop" : "Ctrl+V";
            QTest::addRow("%s: empty data", how) << QString() << QString() << byDrop << "abcd";
            QTest::addRow("%s: empty text", how) << "text/plain" << QString() << byDrop << "abcd";
            QTest::addRow("%s: no text", how) << "image/png" << "\x89PNG" << byDrop << "abcd";
            // The same way in with text does arrive, so the rows above say something.
            QTest::addRow("%s: text", how) << "text/plain" << "Z" << byDrop << (byDrop ? "Zabcd" : "aZd");
        }
    }
    void ownPasteOfNothingChangesNothing()
    {
        QFETCH(QString, format);
        QFETCH(QString, content);
        QFETCH(bool, byDrop);
        QFETCH(QString, expected);
        Harness h;
        h.start();
        h.setText(QStringLiteral("abcd"));
        h.select(1, 2);
        auto *data = new QMimeData;
        if (!format.isEmpty())
            data->setData(format, content.toUtf8());
        if (byDrop) {
            // Dropped at the text's top left, ahead of the selection, which a drop does not replace.
            h.editor().resize(200, 100);
            QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(h.editor().viewport(), &enter);
            QDropEvent drop(QPointF(3, 3), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(h.editor().viewport(), &drop);
            delete data;
        } else {
            QGuiApplication::clipboard()->setMimeData(data); // the clipboard owns it
            QTest::keyClick(&h.editor(), Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(h.editor().Text(), expected);
        QCOMPARE(h.window().IsModified(), expected != QLatin1String("abcd"));
    }
};

QTEST_MAIN(EditCommandsTest)
#include "test_editcommands.moc"
