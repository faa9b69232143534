#include "app/install.h"
#include "app/quon3.h"
#include "app/recentfiles.h"
#include "file/linelist.h"
#include "phrases/pieceform.h"

namespace vorni {

namespace {

// mnuPiece(slot), Ctrl+F(slot + 1): the phrase replaces the selection. An empty slot
// types nothing, so it never wipes a selection.
void typePhrase(Quon3 &w, int slot)
{
    const QStringList &phrases = w.phrases();
    if (slot >= phrases.size() || isEmptyPhrase(phrases[slot]))
        return;
    w.editor().setSelText(phrases[slot]);
}

// mnuRegistPiece "短文登録(&R)".
void registerPhrases(Quon3 &w)
{
    w.platform().modal->runModal(w.dialogs().ensure<PieceForm>(w));
    // Its close box destroys it; that counts as a Cancel.
    const PieceForm *form = w.dialogs().find<PieceForm>();
    if (!form || !form->IsConfirmed())
        return;

    // The nine slots go back in place, created where the main list is shorter; lines
    // past the ninth stay after them as the phrase file had them.
    const QStringList entries = form->entries();
    QStringList &phrases = w.phrases();
    for (int i = 0; i < PieceForm::kSlots; ++i) {
        // A line that could not be read stays as it was while its slot is left empty.
        if (i < phrases.size() && isUndecodedLine(phrases[i]) && isEmptyPhrase(entries[i]))
            continue;
        if (i < phrases.size())
            phrases[i] = entries[i];
        else
            phrases.append(entries[i]);
    }
    w.dialogs().destroy(DialogId::PieceForm);
    RefreshPhraseMenu(w);
    try {
        SaveLineList(w.programFile(QStringLiteral("VorniP.Dat")), phrases);
    } catch (const FileError &e) {
        // The phrases stay registered for this run.
        w.reportListWriteFailure(e);
    }
}

} // namespace

void installPhraseCommands(Quon3 &w)
{
    w.setHandler(QStringLiteral("mnuRegistPiece"), [&w] { registerPhrases(w); });
    for (int i = 0; i < PieceForm::kSlots; ++i)
        w.setHandler(QStringLiteral("mnuPiece(%1)").arg(i), [&w, i] { typePhrase(w, i); });
}

} // namespace vorni
