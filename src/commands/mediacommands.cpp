#include "app/install.h"
#include "app/quon3.h"
#include "commands/selectionedit.h"

namespace vorni {

namespace {

// The picture types of the image dialog, all together first, then one by one.
const QString kImageFilter = QStringLiteral(
    "ｲﾒｰｼﾞﾌｧｲﾙ (*.gif;*.jpg;*.jpeg;*.png;*.webp;*.svg)|*.gif;*.jpg;*.jpeg;*.png;*.webp;*.svg"
    "|GIFﾌｧｲﾙ (*.gif)|*.gif|JPEGﾌｧｲﾙ (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNGﾌｧｲﾙ (*.png)|*.png"
    "|WebPﾌｧｲﾙ (*.webp)|*.webp|SVGﾌｧｲﾙ (*.svg)|*.svg");
const QString kSoundFilter = QStringLiteral("MIDIﾌｧｲﾙ (*.mid)|*.mid");

// The chosen file's name without its folder, so that the page refers to it relative
// to its own folder. FileName is not cleared first: the picker offers the name chosen
// last in any file dialog. The caller holds a CancelErrorScope, so a cancel throws.
QString pickFileTitle(CommonDialog &picker, const QString &filter)
{
    picker.Filter = filter;
    picker.ShowOpen();
    return picker.FileTitle;
}

// A new, empty body element at the selection, whatever the document already holds.
void backgroundImage(Quon3 &w, bool fixed)
{
    CancelErrorScope scope(w.commonDialog());
    const QString title = pickFileTitle(w.commonDialog(), kImageFilter);
    replaceSelection(w.editor(), MarkupModule::BodyBackgroundImage(title, fixed));
}

void backgroundSound(Quon3 &w)
{
    CancelErrorScope scope(w.commonDialog());
    const QString title = pickFileTitle(w.commonDialog(), kSoundFilter);
    replaceSelection(w.editor(), MarkupModule::BackgroundSound(title));
}

} // namespace

void installMediaCommands(Quon3 &w)
{
    w.setHandler(QStringLiteral("mnuBGNormal"), [&w] { backgroundImage(w, false); });
    w.setHandler(QStringLiteral("mnuBGFixed"), [&w] { backgroundImage(w, true); });
    w.setHandler(QStringLiteral("mnuSound"), [&w] { backgroundSound(w); });
}

} // namespace vorni
