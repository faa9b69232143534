#include "app/install.h"
#include "app/quon3.h"

#include <QAction>
#include <QMenu>

namespace vorni {

namespace {

// Copy, cut and delete follow the selection. hasSelection() rather than SelText():
// this runs on every caret move, also with the whole of a large document selected.
void followSelection(Quon3 &w)
{
    const bool selected = w.editor().hasSelection();
    w.action(QStringLiteral("mnuCopy"))->setEnabled(selected);
    w.action(QStringLiteral("mnuCut"))->setEnabled(selected);
    w.action(QStringLiteral("mnuDel"))->setEnabled(selected);
}

// Every opening of the Edit menu, from the menu bar or popped up.
void refreshEditMenu(Quon3 &w)
{
    followSelection(w);
    w.action(QStringLiteral("mnuPaste"))->setEnabled(w.platform().clipboard->hasText());
    w.action(QStringLiteral("mnuUndo"))->setEnabled(w.editor().CanUndo());
    w.action(QStringLiteral("mnuRedo"))->setEnabled(w.editor().textDocument().canRedo());
}

} // namespace

void installEditCommands(Quon3 &w)
{
    EditorControl &editor = w.editor();

    w.setHandler(QStringLiteral("mnuUndo"), [&editor] { editor.Undo(); });
    w.setHandler(QStringLiteral("mnuRedo"), [&editor] { editor.Redo(); });
    QAction *redo = w.action(QStringLiteral("mnuRedo"));
    redo->setEnabled(editor.textDocument().canRedo());
    // Redo comes and goes with the text's changes (an edit drops it, an undo makes it).
    const auto followRedo = [&editor, redo] { redo->setEnabled(editor.textDocument().canRedo()); };
    QObject::connect(&editor.textDocument(), &Document::textChanged, redo, followRedo);
    QObject::connect(&editor.textDocument(), &Document::textReset, redo, followRedo);
    w.setHandler(QStringLiteral("mnuCopy"), [&w, &editor] {
        const QString text = editor.SelText();
        if (!text.isEmpty())
            w.platform().clipboard->setText(text);
    });
    w.setHandler(QStringLiteral("mnuCut"), [&w, &editor] {
        const QString text = editor.SelText();
        if (text.isEmpty())
            return;
        w.platform().clipboard->setText(text);
        editor.setSelText(QString());
    });
    w.setHandler(QStringLiteral("mnuPaste"), [&w, &editor] {
        const QString text = w.platform().clipboard->text();
        if (!text.isEmpty())
            editor.setSelText(text);
    });
    w.setHandler(QStringLiteral("mnuDel"), [&editor] { editor.setSelText(QString()); });
    w.setHandler(QStringLiteral("mnuAllSelect"), [&editor] {
        editor.setSelStart(0);
        editor.setSelLength(editor.TextLength());
    });

    QObject::connect(w.menu(QStringLiteral("mnuEdit")), &QMenu::aboutToShow, &w, [&w] { refreshEditMenu(w); });
    QObject::connect(&editor, &EditorControl::SelChange, &w, [&w] { followSelection(w); });
    QObject::connect(&editor, &EditorControl::KeyPress, &w, [&w](int code) {
        if (code == 2) // Ctrl+B
            w.platform().popups->popup(*w.menu(QStringLiteral("mnuEdit")));
    });
}

} // namespace vorni
