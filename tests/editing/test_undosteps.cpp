#include "../dialogs/dialogtest.h"
#include "editing/findform.h"
#include "harness.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QToolBar>
#include <QtTest>

using namespace vorni;
using namespace vorni::test;

namespace {

QByteArray phraseFile()
{
    QByteArray bytes = "<PHRASE>\r\n";
    for (int i = 1; i < 9; ++i)
        bytes += " \r\n";
    return bytes;
}

// Typing as the user does it: key strokes, or one commit of an input method.
void type(EditorControl &editor, const QString &how, const QString &text)
{
    if (how == QLatin1String("keys")) {
        QTest::keyClicks(&editor, text);
        return;
    }
    QInputMethodEvent preedit(text, {});
    QApplication::sendEvent(&editor, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(&editor, &commit);
}

QAction *toolbarButton(Quon3 &w, const QString &key)
{
    for (QAction *a : w.toolbar().actions()) {
        if (a->objectName() == key)
            return a;
    }
    return nullptr;
}

} // namespace

class UndoStepsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }

    // Typing, a command, typing again: three undo steps, undone one at a time.
    void commandIsItsOwnStep_data()
    {
        QTest::addColumn<QString>("typing");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("result");
        // The result of the command after the typing; "T" stands for what was typed.
        const QList<std::pair<QString, QString>> commands = {
            {"phrase by Ctrl+F1", "T<PHRASE>"},
            {"menu br", "T<br>\r\n"},
            {"menu bold on the typed text", "<b>T</b>"},
            {"toolbar paste", "TCLIP"},
            {"toolbar popup br", "T<br>\r\n"},
            {"list dialog OK, several writes", "T<ul>\r\n<li>a\r\n<li>b\r\n</ul>\r\n"},
            {"Replace All of the typed text", "R"},
        };
        for (const QString typing : {"keys", "input method"}) {
            for (const auto &[command, result] : commands)
                QTest::addRow("%s, %s", qPrintable(typing), qPrintable(command)) << typing << command << result;
        }
    }
    void commandIsItsOwnStep()
    {
        QFETCH(QString, typing);
        QFETCH(QString, command);
        QFETCH(QString, result);
        Harness h;
        h.writeFile(QStringLiteral("VorniP.Dat"), phraseFile());
        h.start();
        h.setText(QString());
        Quon3 &w = h.window();
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        EditorControl &editor = h.editor();
        editor.SetFocus();
        const QString first = typing == QLatin1String("keys") ? QStringLiteral("xyz") : QStringLiteral("あいう");

        type(editor, typing, first);
        QCOMPARE(editor.Text(), first);
        result.replace(QLatin1Char('T'), first);
        if (command.startsWith(QLatin1String("phrase"))) {
            QTest::keyClick(&w, Qt::Key_F1, Qt::ControlModifier);
        } else if (command == QLatin1String("menu br")) {
            w.action(QStringLiteral("mnuBr"))->trigger();
        } else if (command == QLatin1String("menu bold on the typed text")) {
            h.select(0, first.size());
            w.action(QStringLiteral("mnuBold"))->trigger();
        } else if (command == QLatin1String("toolbar paste")) {
            h.fakes().clipboard->content = QStringLiteral("CLIP");
            QAction *paste = toolbarButton(w, QStringLiteral("paste"));
            QVERIFY(paste);
            paste->trigger();
        } else if (command.startsWith(QLatin1String("list dialog"))) {
            h.fakes().modal->scripts << [](QDialog &d) {
                for (const char *entry : {"a", "b"}) {
                    control<QLineEdit>(d, QStringLiteral("Text1")).setText(QLatin1String(entry));
                    press(d, QStringLiteral("Command1"));
                }
                press(d, QStringLiteral("Command2(0)"));
            };
            w.action(QStringLiteral("mnuList"))->trigger();
            QVERIFY(!h.fakes().modal->leftOpen);
        } else if (command.startsWith(QLatin1String("Replace All"))) {
            // The selection is what the dialog searches for.
            h.select(0, first.size());
            w.action(QStringLiteral("mnuFind"))->trigger();
            FindForm *form = w.dialogs().find<FindForm>();
            QVERIFY(form);
            QTest::keyClicks(control<QComboBox>(*form, QStringLiteral("Combo1(1)")).lineEdit(), QStringLiteral("R"));
            press(*form, QStringLiteral("Command1(2)"));
            QCOMPARE(h.fakes().messages->texts(), QStringList{QStringLiteral("1個を置換しました")});
            form->hide();
        } else {
            h.fakes().popups->picks << QStringLiteral("mnuBr");
            QAction *separate = toolbarButton(w, QStringLiteral("separate"));
            QVERIFY(separate);
            separate->trigger();
        }
        QCOMPARE(editor.Text(), result);
        editor.SetFocus();
        type(editor, typing, QStringLiteral("q"));
        QCOMPARE(editor.Text(), result + QStringLiteral("q"));

        editor.Undo();
        QCOMPARE(editor.Text(), result);
        editor.Undo();
        QCOMPARE(editor.Text(), first);
        QVERIFY(editor.CanUndo());
        editor.Undo();
        QCOMPARE(editor.Text(), QString());
        QVERIFY(!editor.CanUndo());
    }

    // Ctrl+Z as the user presses it: only the phrase goes, then only the typing.
    void oneUndoRemovesOnlyThePhrase()
    {
        Harness h;
        h.writeFile(QStringLiteral("VorniP.Dat"), phraseFile());
        h.start();
        h.setText(QString());
        Quon3 &w = h.window();
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        h.editor().SetFocus();
        QTest::keyClicks(&h.editor(), QStringLiteral("xyz"));
        QTest::keyClick(&w, Qt::Key_F1, Qt::ControlModifier);
        QCOMPARE(h.editor().Text(), QStringLiteral("xyz<PHRASE>"));
        QTest::keyClick(&h.editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(h.editor().Text(), QStringLiteral("xyz"));
        w.action(QStringLiteral("mnuUndo"))->trigger();
        QCOMPARE(h.editor().Text(), QString());
    }

    // Successive writes of one command stay one step, and an empty write leaves no
    // step to undo.
    void writesOfOneCommandStayTogether()
    {
        Harness h;
        h.start();
        h.setText(QStringLiteral("abc"));
        EditorControl &editor = h.editor();
        const int steps = undoSteps(editor);
        editor.setSelStart(3);
        editor.setSelText(QString());
        QCOMPARE(undoSteps(editor), steps);
        {
            EditorControl::EditGroup group(editor);
            editor.setSelText(QStringLiteral("1"));
            editor.setSelText(QStringLiteral("2"));
        }
        editor.setSelText(QStringLiteral("3"));
        QCOMPARE(editor.Text(), QStringLiteral("abc123"));
        editor.Undo();
        QCOMPARE(editor.Text(), QStringLiteral("abc12"));
        editor.Undo();
        QCOMPARE(editor.Text(), QStringLiteral("abc"));
        QCOMPARE(undoSteps(editor), steps);
    }
};

QTEST_MAIN(UndoStepsTest)
#include "test_undosteps.moc"
