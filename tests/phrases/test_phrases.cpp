#include "file/linelist.h"
#include "harness.h"
#include "phrases/pieceform.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

// A line-list file: every line ended by CR LF.
QByteArray lines(const QStringList &entries)
{
    QByteArray bytes;
    for (const QString &e : entries)
        bytes += e.toUtf8() + "\r\n";
    return bytes;
}

QStringList blanks(int n)
{
    return QStringList(n, QStringLiteral(" "));
}

QStringList numbered(int n)
{
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << QStringLiteral("p%1").arg(i);
    return l;
}

// Caption and state of mnuPiece(0) to (8), "caption on" or "caption off".
QStringList phraseMenu(Quon3 &w)
{
    QStringList items;
    for (int i = 0; i < 9; ++i) {
        const QAction *a = w.action(QStringLiteral("mnuPiece(%1)").arg(i));
        items << a->text() + (a->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off"));
    }
    return items;
}

QStringList rebuiltMenu(const QStringList &slotTexts)
{
    QStringList items;
    for (int i = 0; i < 9; ++i) {
        const QString n = QString::number(i + 1);
        const QString p = slotTexts.value(i);
        items << (isEmptyPhrase(p) ? QStringLiteral("\"\" (%1) off").arg(n) : QStringLiteral("\"%1\" (%2) on").arg(p, n));
    }
    return items;
}

// The registration dialog as the user sees it.
struct PieceControls
{
    explicit PieceControls(QDialog &d)
        : dialog(d),
          text(d.findChild<QLineEdit *>(QStringLiteral("Text1"))),
          list(d.findChild<QListWidget *>(QStringLiteral("List1"))),
          registerButton(d.findChild<QPushButton *>(QStringLiteral("Command1"))),
          deleteButton(d.findChild<QPushButton *>(QStringLiteral("Command3"))),
          ok(d.findChild<QPushButton *>(QStringLiteral("Command2(0)"))),
          cancel(d.findChild<QPushButton *>(QStringLiteral("Command2(1)")))
    {
        complete = text && list && registerButton && deleteButton && ok && cancel;
    }

    QStringList entries() const
    {
        QStringList l;
        for (int i = 0; i < list->count(); ++i)
            l << list->item(i)->text();
        return l;
    }

    void choose(int row)
    {
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }

    void type(const QString &s)
    {
        text->clear();
        // Key events carry Latin-1 only; other text arrives as an input method would put it.
        bool latin1 = true;
        for (QChar ch : s)
            latin1 = latin1 && ch.unicode() < 0x80;
        if (latin1)
            QTest::keyClicks(text, s);
        else
            text->insert(s);
    }

    // Steps: "choose:N", "type:TEXT", "register", "enter", "delete".
    void play(const QStringList &steps)
    {
        for (const QString &step : steps) {
            if (step.startsWith(QLatin1String("choose:")))
                choose(step.mid(7).toInt());
            else if (step.startsWith(QLatin1String("type:")))
                type(step.mid(5));
            else if (step == QLatin1String("register"))
                registerButton->click();
            else if (step == QLatin1String("enter"))
                QTest::keyClick(text, Qt::Key_Return);
            else if (step == QLatin1String("delete"))
                deleteButton->click();
            else
                qFatal("unknown step %s", qPrintable(step));
        }
    }

    QDialog &dialog;
    QLineEdit *text;
    QListWidget *list;
    QPushButton *registerButton;
    QPushButton *deleteButton;
    QPushButton *ok;
    QPushButton *cancel;
    bool complete = false;
};

// What a script saw of the dialog before it closed it.
struct Seen
{
    bool complete = false;
    QStringList entries;
    int chosen = -2;
    QString text;
    bool visible = false;
};

void note(Seen &seen, PieceControls &c)
{
    seen.complete = c.complete;
    if (!c.complete)
        return;
    seen.entries = c.entries();
    seen.chosen = c.list->currentRow();
    seen.text = c.text->text();
    seen.visible = c.dialog.isVisible();
}

// One registration: the script plays steps, notes the dialog, then presses a button.
enum class Close { Ok, Cancel, CloseBox };

void runRegistration(Harness &h, const QStringList &steps, Close close, Seen *seen = nullptr)
{
    h.fakes().modal->scripts << [=](QDialog &d) {
        PieceControls c(d);
        if (!c.complete) {
            if (seen)
                seen->complete = false;
            return;
        }
        c.play(steps);
        if (seen)
            note(*seen, c);
        switch (close) {
        case Close::Ok: c.ok->click(); break;
        case Close::Cancel: c.cancel->click(); break;
        case Close::CloseBox: d.close(); break;
        }
    };
    h.window().click(QStringLiteral("mnuRegistPiece"));
}

void showActive(QWidget &w)
{
    w.show();
    QApplication::setActiveWindow(&w);
}

} // namespace

class PhrasesTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    void menuShowsSlots_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QStringList>("menu");
        QStringList design;
        for (int i = 1; i <= 9; ++i)
            design << QStringLiteral("\"\"(&%1) off").arg(i);
        const QStringList abcXyz = QStringList{"abc", " ", "xyz"} + blanks(6);
        QTest::newRow("abc, blank, xyz") << lines(abcXyz) << true << rebuiltMenu(abcXyz);
        QTest::newRow("no phrase file") << QByteArray() << false << design;
        QTest::newRow("empty phrase file") << QByteArray() << true << design;
        QTest::newRow("fewer than nine lines") << lines({"abc"}) << true << rebuiltMenu({"abc"});
        QTest::newRow("more than nine lines") << lines(numbered(11)) << true << rebuiltMenu(numbered(9));
    }
    void menuShowsSlots()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, withFile);
        QFETCH(QStringList, menu);
        Harness h;
        if (withFile)
            h.writeFile(QStringLiteral("VorniP.Dat"), file);
        h.start();
        QCOMPARE(phraseMenu(h.window()), menu);
    }

    void typingPhrase_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("byShortcut");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        QTest::newRow("Ctrl+F3 inserts at the caret") << 2 << true << 2 << 0 << "12xyz345" << 5;
        QTest::newRow("Ctrl+F1 replaces the selection") << 0 << true << 1 << 3 << "1abc5" << 4;
        QTest::newRow("Ctrl+F2 on an empty slot types nothing") << 1 << true << 1 << 3 << "12345" << 1;
        QTest::newRow("Ctrl+F9 on an empty slot types nothing") << 8 << true << 0 << 0 << "12345" << 0;
        QTest::newRow("submenu item 3") << 2 << false << 5 << 0 << "12345xyz" << 8;
        QTest::newRow("empty slot from the menu keeps the selection") << 1 << false << 1 << 3 << "12345" << 1;
    }
    void typingPhrase()
    {
        QFETCH(int, slot);
        QFETCH(bool, byShortcut);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        Harness h;
        h.writeFile(QStringLiteral("VorniP.Dat"), lines(QStringList{"abc", " ", "xyz"} + blanks(6)));
        h.start();
        h.setText(QStringLiteral("12345"));
        h.select(selStart, selLength);
        if (byShortcut) {
            showActive(h.window());
            QVERIFY(QTest::qWaitForWindowActive(&h.window()));
            h.editor().SetFocus();
            QTest::keyClick(&h.window(), Qt::Key(Qt::Key_F1 + slot), Qt::ControlModifier);
        } else {
            h.window().click(QStringLiteral("mnuPiece(%1)").arg(slot));
        }
        QCOMPARE(h.editor().Text(), expected);
        QCOMPARE(h.editor().SelStart(), qsizetype(caret));
        if (expected != QLatin1String("12345")) {
            QVERIFY(h.window().IsModified());
            // One phrase, one undo step.
            h.editor().Undo();
            QCOMPARE(h.editor().Text(), QStringLiteral("12345"));
        } else {
            QCOMPARE(h.editor().SelLength(), qsizetype(selLength));
            QVERIFY(!h.window().IsModified());
        }
    }

    void dialogStartsFromPhrases_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("text");
        QTest::newRow("no phrase file") << QByteArray() << blanks(9) << " ";
        QTest::newRow("fewer lines are filled up") << lines({"abc", "def"}) << (QStringList{"abc", "def"} + blanks(7)) << "abc";
        QTest::newRow("more lines are all listed") << lines(numbered(11)) << numbered(11) << "p1";
    }
    void dialogStartsFromPhrases()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, entries);
        QFETCH(QString, text);
        Harness h;
        if (!file.isEmpty())
            h.writeFile(QStringLiteral("VorniP.Dat"), file);
        h.start();
        Seen seen;
        runRegistration(h, {}, Close::Cancel, &seen);
        QVERIFY(seen.complete);
        QCOMPARE(seen.entries, entries);
        QCOMPARE(seen.chosen, 0);
        QCOMPARE(seen.text, text);
        QCOMPARE(h.fakes().modal->runs, 1);
        QVERIFY(!h.fakes().modal->leftOpen);
        QVERIFY(h.window().dialogs().exists(DialogId::PieceForm));
    }

    // Edits inside the dialog, ended with Cancel: the main list and the file stay.
    void editingSlots_data()
    {
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("text");
        const QStringList abcXyz = QStringList{"abc", " ", "xyz"} + blanks(6);
        QTest::newRow("register fills the chosen slot and moves on")
            << QStringList() << QStringList{"type:p", "register"} << (QStringList{"p"} + blanks(8)) << 1 << " ";
        QTest::newRow("the next slot's text shows") << abcXyz << QStringList{"choose:1", "type:q", "register"}
                                                    << (QStringList{"abc", "q", "xyz"} + blanks(6)) << 2 << "xyz";
        QTest::newRow("register at slot 8 keeps the choice")
            << QStringList() << QStringList{"choose:8", "type:abc", "register"} << (blanks(8) + QStringList{"abc"}) << 8 << "abc";
        QTest::newRow("one space registers nothing")
            << abcXyz << QStringList{"type: ", "register"} << abcXyz << 0 << " ";
        QTest::newRow("an empty entry registers nothing") << abcXyz << QStringList{"type:", "enter"} << abcXyz << 0 << "";
        QTest::newRow("Enter registers and is swallowed")
            << QStringList() << QStringList{"type:a", "enter"} << (QStringList{"a"} + blanks(8)) << 1 << " ";
        QStringList nine;
        QStringList nineSteps;
        for (char c = 'a'; c <= 'i'; ++c) {
            nine << QString(QLatin1Char(c));
            nineSteps << QStringLiteral("type:%1").arg(QLatin1Char(c)) << QStringLiteral("enter");
        }
        QTest::newRow("nine Enters fill every slot") << QStringList() << nineSteps << nine << 8 << "i";
        QTest::newRow("delete moves the later phrases up")
            << abcXyz << QStringList{"delete"} << (QStringList{" ", "xyz"} + blanks(7)) << 0 << "";
        QTest::newRow("delete in the middle") << numbered(9) << QStringList{"choose:3", "delete"}
                                              << (QStringList{"p1", "p2", "p3", "p5", "p6", "p7", "p8", "p9", " "}) << 3 << "";
        QTest::newRow("delete at slot 8") << numbered(9) << QStringList{"choose:8", "delete"} << (numbered(8) + blanks(1)) << 8
                                          << "";
        QTest::newRow("longer list: register at slot 8")
            << numbered(11) << QStringList{"choose:8", "type:x", "register"}
            << (numbered(8) + QStringList{"x", "p10", "p11"}) << 8 << "x";
        QTest::newRow("longer list: delete keeps the lines past nine")
            << numbered(11) << QStringList{"delete"}
            << (QStringList{"p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", " ", "p10", "p11"}) << 0 << "";
        QTest::newRow("longer list: a line past nine cannot be chosen")
            << numbered(11) << QStringList{"choose:10", "type:x", "register", "delete"}
            << (QStringList{"x", "p3", "p4", "p5", "p6", "p7", "p8", "p9", " ", "p10", "p11"}) << 1 << "";
    }
    void editingSlots()
    {
        QFETCH(QStringList, start);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, entries);
        QFETCH(int, chosen);
        QFETCH(QString, text);
        Harness h;
        if (!start.isEmpty())
            h.writeFile(QStringLiteral("VorniP.Dat"), lines(start));
        h.start();
        const QStringList before = h.window().phrases();
        const QStringList menuBefore = phraseMenu(h.window());
        Seen seen;
        runRegistration(h, steps, Close::Cancel, &seen);
        QVERIFY(seen.complete);
        QCOMPARE(seen.entries, entries);
        QCOMPARE(seen.chosen, chosen);
        QCOMPARE(seen.text, text);
        QVERIFY(seen.visible);
        QCOMPARE(h.window().phrases(), before);
        QCOMPARE(phraseMenu(h.window()), menuBefore);
        QCOMPARE(h.readFile(QStringLiteral("VorniP.Dat")), start.isEmpty() ? QByteArray() : lines(start));
    }

    void okCommitsSlots_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("phrases");
        QTest::addColumn<QByteArray>("file");
        const QStringList abcXyz = QStringList{"abc", " ", "xyz"} + blanks(6);
        QTest::newRow("no phrase file") << QByteArray() << QStringList{"type:abc", "register"}
                                        << (QStringList{"abc"} + blanks(8))
                                        << QByteArray("abc\r\n \r\n \r\n \r\n \r\n \r\n \r\n \r\n \r\n");
        QTest::newRow("delete slot 0") << lines(abcXyz) << QStringList{"delete"} << (QStringList{" ", "xyz"} + blanks(7))
                                       << QByteArray(" \r\nxyz\r\n \r\n \r\n \r\n \r\n \r\n \r\n \r\n");
        QTest::newRow("fewer lines") << lines({"abc"}) << QStringList{"choose:2", "type:q", "register"}
                                     << (QStringList{"abc", " ", "q"} + blanks(6)) << lines(QStringList{"abc", " ", "q"} + blanks(6));
        QTest::newRow("Japanese phrase is written in CP932")
            << QByteArray() << QStringList{"type:日本語", "register"} << (QStringList{"日本語"} + blanks(8))
            << (QByteArray("\x93\xfa\x96\x7b\x8c\xea\r\n") + lines(blanks(8)));
        QTest::newRow("longer list keeps the lines past nine")
            << lines(numbered(11)) << QStringList{"choose:8", "type:x", "register"}
            << (numbered(8) + QStringList{"x", "p10", "p11"}) << lines(numbered(8) + QStringList{"x", "p10", "p11"});
        QTest::newRow("nothing edited") << QByteArray() << QStringList() << blanks(9) << lines(blanks(9));
    }
    void okCommitsSlots()
    {
        QFETCH(QByteArray, start);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, phrases);
        QFETCH(QByteArray, file);
        Harness h;
        if (!start.isEmpty())
            h.writeFile(QStringLiteral("VorniP.Dat"), start);
        h.start();
        runRegistration(h, steps, Close::Ok);
        QCOMPARE(h.window().phrases(), phrases);
        QCOMPARE(h.readFile(QStringLiteral("VorniP.Dat")), file);
        QCOMPARE(phraseMenu(h.window()), rebuiltMenu(phrases));
        QVERIFY(!h.window().dialogs().exists(DialogId::PieceForm));
        QVERIFY(h.fakes().messages->shown.isEmpty());

        // The next showing is built anew from what was committed.
        Seen seen;
        runRegistration(h, {}, Close::Cancel, &seen);
        QCOMPARE(seen.entries, phrases);
        QCOMPARE(seen.chosen, 0);
    }

    void cancelKeepsEditsForTheNextOk()
    {
        Harness h;
        h.start();
        runRegistration(h, {"type:p1", "register"}, Close::Cancel);
        QVERIFY(h.window().phrases().isEmpty());
        QVERIFY(!QFile::exists(h.path(QStringLiteral("VorniP.Dat"))));

        Seen seen;
        runRegistration(h, {"type:p2", "register"}, Close::Ok, &seen);
        // Shown again as it was left: p1 registered, slot 1 chosen.
        QCOMPARE(seen.entries, QStringList({"p1", "p2"}) + blanks(7));
        QCOMPARE(h.readFile(QStringLiteral("VorniP.Dat")), lines(QStringList{"p1", "p2"} + blanks(7)));
        QCOMPARE(phraseMenu(h.window()).mid(0, 3),
                 QStringList({"\"p1\" (1) on", "\"p2\" (2) on", "\"\" (3) off"}));
    }

    void closeBoxDropsEdits()
    {
        Harness h;
        h.writeFile(QStringLiteral("VorniP.Dat"), lines({"abc"}));
        h.start();
        runRegistration(h, {"type:p1", "register"}, Close::CloseBox);
        QCOMPARE(h.window().phrases(), QStringList{"abc"});
        QCOMPARE(h.readFile(QStringLiteral("VorniP.Dat")), lines({"abc"}));
        QVERIFY(!h.window().dialogs().exists(DialogId::PieceForm));

        Seen seen;
        runRegistration(h, {}, Close::Cancel, &seen);
        QCOMPARE(seen.entries, QStringList{"abc"} + blanks(8));
        QCOMPARE(seen.text, QStringLiteral("abc"));
    }

    // A phrase file that cannot be written is reported; the phrases stay registered.
    void failedWriteKeepsPhrases_data()
    {
        QTest::addColumn<bool>("folderInTheWay");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("a folder named VorniP.Dat") << true << "abc";
    }
    void failedWriteKeepsPhrases()
    {
        QFETCH(bool, folderInTheWay);
        QFETCH(QString, phrase);
        Harness h;
        if (folderInTheWay)
            QVERIFY(QDir(h.folder()).mkdir(QStringLiteral("VorniP.Dat")));
        h.start();
        h.fakes().modal->scripts << [phrase](QDialog &d) {
            PieceControls c(d);
            if (!c.complete)
                return;
            c.text->setText(phrase);
            c.registerButton->click();
            c.ok->click();
        };
        h.window().click(QStringLiteral("mnuRegistPiece"));
        QCOMPARE(h.window().phrases(), QStringList{phrase} + blanks(8));
        QCOMPARE(phraseMenu(h.window()).first(), QStringLiteral("\"%1\" (1) on").arg(phrase));
        QCOMPARE(h.fakes().messages->shown.size(), 1);
        QCOMPARE(h.fakes().messages->shown.first().icon, MsgIcon::Exclamation);
        QVERIFY(!QFileInfo(h.path(QStringLiteral("VorniP.Dat"))).isFile());
        QVERIFY(!h.window().dialogs().exists(DialogId::PieceForm));
    }

    // Shift-JIS cannot hold every phrase; the file then keeps it in UTF-8 rather than
    // losing it, and reads back the same.
    void phraseOutsideCp932IsKept()
    {
        const QString phrase = QStringLiteral("a\U0001F600");
        Harness h;
        h.start();
        h.fakes().modal->scripts << [phrase](QDialog &d) {
            PieceControls c(d);
            if (!c.complete)
                return;
            c.text->setText(phrase);
            c.registerButton->click();
            c.ok->click();
        };
        h.window().click(QStringLiteral("mnuRegistPiece"));
        QVERIFY(h.fakes().messages->shown.isEmpty());
        QStringList reread;
        LoadLineList(h.path(QStringLiteral("VorniP.Dat")), reread);
        QCOMPARE(reread, QStringList{phrase} + blanks(8));
    }

    void listHandsTheFocusToTheEntryField()
    {
        Harness h;
        h.writeFile(QStringLiteral("VorniP.Dat"), lines({"abc", "def"}));
        h.start();
        bool active = false, focusedAfterTab = false, focusedAfterClick = false;
        QString textAfterClick;
        h.fakes().modal->scripts << [&](QDialog &d) {
            PieceControls c(d);
            if (!c.complete)
                return;
            showActive(d);
            active = QTest::qWaitForWindowActive(&d);
            c.list->setFocus(Qt::TabFocusReason);
            focusedAfterTab = c.text->hasFocus();
            c.deleteButton->setFocus();
            c.choose(1);
            focusedAfterClick = c.text->hasFocus();
            textAfterClick = c.text->text();
            c.cancel->click();
        };
        h.window().click(QStringLiteral("mnuRegistPiece"));
        QVERIFY(active);
        QVERIFY(focusedAfterTab);
        QVERIFY(focusedAfterClick);
        QCOMPARE(textAfterClick, QStringLiteral("def"));
    }
    // An empty slot shows its blank selected; what the user types replaces it, however
    // the caret came into the field.
    void typingIntoAnEmptySlot_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("registered");
        QTest::newRow("typed straight away") << 0 << "" << "abc" << "abc";
        QTest::newRow("after a click into the field") << 0 << "click" << "abc" << "abc";
        QTest::newRow("after Home") << 0 << "Home" << "abc" << "abc";
        QTest::newRow("after End") << 0 << "End" << "abc" << "abc";
        QTest::newRow("input method after a click") << 0 << "click" << "よろしく" << "よろしく";
        QTest::newRow("input method straight away") << 0 << "" << "よろしく" << "よろしく";
        QTest::newRow("a blank the user typed stays") << 0 << "End" << " abc" << " abc";
        QTest::newRow("slot chosen by a click") << 1 << "click" << "xyz" << "xyz";
        QTest::newRow("slot chosen by a click, then Home") << 2 << "Home" << "xyz" << "xyz";
    }
    void typingIntoAnEmptySlot()
    {
        QFETCH(int, slot);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, registered);
        Harness h;
        h.start();
        bool active = false;
        QString shown, selected;
        h.fakes().modal->scripts << [&](QDialog &d) {
            PieceControls c(d);
            if (!c.complete)
                return;
            showActive(d);
            active = QTest::qWaitForWindowActive(&d);
            if (slot > 0)
                c.choose(slot);
            shown = c.text->text();
            selected = c.text->selectedText();
            if (before == QLatin1String("click"))
                QTest::mouseClick(c.text, Qt::LeftButton, {}, QPoint(c.text->width() - 4, c.text->height() / 2));
            else if (before == QLatin1String("Home"))
                QTest::keyClick(c.text, Qt::Key_Home);
            else if (before == QLatin1String("End"))
                QTest::keyClick(c.text, Qt::Key_End);
            if (typed.front().unicode() < 0x80) {
                QTest::keyClicks(c.text, typed);
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(typed);
                QApplication::sendEvent(c.text, &commit);
            }
            QTest::keyClick(c.text, Qt::Key_Return);
            c.ok->click();
        };
        h.window().click(QStringLiteral("mnuRegistPiece"));
        QVERIFY(active);
        QCOMPARE(shown, QStringLiteral(" "));
        QCOMPARE(selected, QStringLiteral(" "));
        QStringList expected = blanks(9);
        expected[slot] = registered;
        QCOMPARE(h.window().phrases(), expected);
        // The file is CP932: its first line starts with 0x20 only for a blank typed.
        const QByteArray file = h.readFile(QStringLiteral("VorniP.Dat"));
        QCOMPARE(file.split('\n').value(slot).startsWith(' '), registered.startsWith(QLatin1Char(' ')));
    }
};

QTEST_MAIN(PhrasesTest)
#include "test_phrases.moc"
