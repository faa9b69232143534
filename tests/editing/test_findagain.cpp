/*
 * Tests the menu items for find next, find previous and redo by clicking them on a started main
 * window. The find items take their text and options from the find dialog's form, even while it is
 * hidden, and start from the editor's selection. When there is no form, or its search text is
 * empty, they show the dialog instead. The redo test follows the item's enabled state through
 * edits, undo and redo.
 */
#include "editing/findform.h"
#include "harness.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

class FindAgainTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each data row too, so a form or window left behind is caught where it arose.
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // F3 and Shift+F3 from a selection, with the dialog's text and options, the dialog
    // left hidden.
    void searchesFromTheCaret_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<qsizetype>("selStart");
        QTest::addColumn<qsizetype>("selLength");
        QTest::addColumn<QString>("item");
        QTest::addColumn<qsizetype>("found"); // -1: the end was reached
        // "ab Ab\r\nab ab": ab at 0, Ab at 3, ab at 7 and 10.
        QTest::newRow("next from the caret") << "ab" << false << qsizetype(1) << qsizetype(0) << "mnuFindNext" << qsizetype(3);
        // The search goes on from the end of the selection, at 5. Starting from its beginning
        // would find the selected Ab at 3 again.
        QTest::newRow("next after a found one") << "ab" << false << qsizetype(3) << qsizetype(2) << "mnuFindNext" << qsizetype(7);
        QTest::newRow("next, match case") << "ab" << true << qsizetype(1) << qsizetype(0) << "mnuFindNext" << qsizetype(7);
        // The b at 4, the CR LF at 5 and 6 and the a at 7 make one occurrence.
        QTest::newRow("next across the line break") << "b\r\na" << false << qsizetype(0) << qsizetype(0) << "mnuFindNext" << qsizetype(4);
        // Nothing follows the selection, which ends at the text's end at 12. The search does not
        // wrap round to the start.
        QTest::newRow("next at the end") << "ab" << false << qsizetype(10) << qsizetype(2) << "mnuFindNext" << qsizetype(-1);
        // Going back starts from the beginning of the selection, 7. From its end, 9, the selected
        // occurrence itself would be found.
        QTest::newRow("previous before the selection") << "ab" << false << qsizetype(7) << qsizetype(2) << "mnuFindPrevious" << qsizetype(3);
        QTest::newRow("previous, match case") << "ab" << true << qsizetype(7) << qsizetype(2) << "mnuFindPrevious" << qsizetype(0);
        // The occurrence at 10 ends at 12, past the caret at 11, so the one at 7 is the nearest.
        QTest::newRow("previous from inside a word") << "ab" << false << qsizetype(11) << qsizetype(0) << "mnuFindPrevious" << qsizetype(7);
        QTest::newRow("previous at the start") << "ab" << false << qsizetype(0) << qsizetype(2) << "mnuFindPrevious" << qsizetype(-1);
    }
    void searchesFromTheCaret()
    {
        QFETCH(QString, search);
        QFETCH(bool, matchCase);
        QFETCH(qsizetype, selStart);
        QFETCH(qsizetype, selLength);
        QFETCH(QString, item);
        QFETCH(qsizetype, found);
        Harness h;
        h.start();
        h.setText(QStringLiteral("ab Ab\r\nab ab"));
        Quon3 &w = h.window();
        // Creates the form without showing it, which gives the menu items a search text to read
        // while the dialog stays hidden.
        FindForm &form = w.dialogs().ensure<FindForm>(w);
        form.setSearchText(search);
        form.findChild<QCheckBox *>(QStringLiteral("Check1(1)"))->setChecked(matchCase);
        h.select(selStart, selLength);
        w.click(item);
        QVERIFY(!form.isVisible());
        if (found < 0) {
            // Reaching the end gives one message and leaves the selection where it was.
            QCOMPARE(h.fakes().messages->texts(), QStringList{QStringLiteral("検索が終了しました")});
            QCOMPARE(h.editor().SelStart(), selStart);
            QCOMPARE(h.editor().SelLength(), selLength);
        } else {
            QVERIFY(h.fakes().messages->shown.isEmpty());
            QCOMPARE(h.editor().SelStart(), found);
            // Case is ignored here because the position above already tells which occurrence was
            // taken.
            QCOMPARE(h.editor().SelText().compare(search, Qt::CaseInsensitive), 0);
        }
    }

    // With no dialog, or no text in it, the keys open the dialog instead.
    void opensTheDialogWhenThereIsNothingToFind_data()
    {
        QTest::addColumn<bool>("dialogExists");
        QTest::addColumn<QString>("item");
        QTest::newRow("no dialog, next") << false << "mnuFindNext";
        QTest::newRow("no dialog, previous") << false << "mnuFindPrevious";
        // The form exists but holds no text, which has to count the same as having no dialog.
        QTest::newRow("empty search text") << true << "mnuFindNext";
    }
    void opensTheDialogWhenThereIsNothingToFind()
    {
        QFETCH(bool, dialogExists);
        QFETCH(QString, item);
        Harness h;
        h.start();
        h.setText(QStringLiteral("abc"));
        Quon3 &w = h.window();
        if (dialogExists)
            w.dialogs().ensure<FindForm>(w);
        w.click(item);
        // Looks the form up after the click, since in the first two rows it is the click that
        // creates it.
        FindForm *form = w.dialogs().find<FindForm>();
        QVERIFY(form);
        QVERIFY(form->isVisible());
        // Opening the dialog must not run a search, so nothing is selected and no message appears.
        QCOMPARE(h.editor().SelLength(), qsizetype(0));
        QVERIFY(h.fakes().messages->shown.isEmpty());
        form->hide();
    }

    // やり直し follows what the editor can redo.
    void redoFollowsTheUndoRecord()
    {
        Harness h;
        h.start();
        h.setText(QString());
        Quon3 &w = h.window();
        QAction *redo = w.action(QStringLiteral("mnuRedo"));
        QVERIFY(!redo->isEnabled());
        // An edit by itself gives undo something to do, not redo.
        h.editor().setSelText(QStringLiteral("one"));
        QVERIFY(!redo->isEnabled());
        w.click(QStringLiteral("mnuUndo"));
        QCOMPARE(h.editor().Text(), QString());
        QVERIFY(redo->isEnabled());
        w.click(QStringLiteral("mnuRedo"));
        QCOMPARE(h.editor().Text(), QStringLiteral("one"));
        // Redoing the only undone edit leaves nothing more to redo, so the item goes back to
        // disabled.
        QVERIFY(!redo->isEnabled());
        w.click(QStringLiteral("mnuUndo"));
        h.editor().setSelText(QStringLiteral("two")); // a new edit drops what could be redone
        QVERIFY(!redo->isEnabled());
        // Clicking the disabled item must do nothing; the undone edit must not come back over the
        // new one.
        w.click(QStringLiteral("mnuRedo"));
        QCOMPARE(h.editor().Text(), QStringLiteral("two"));
    }
};

// The moc include below has to stay, as the test class with its slots is declared in this source
// file.
QTEST_MAIN(FindAgainTest)
#include "test_findagain.moc"
