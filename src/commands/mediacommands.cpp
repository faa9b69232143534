#include "app/install.h"
#include "app/quon3.h"
#include "commands/pagekind.h"
#include "commands/selectionedit.h"
#include "markup/html5markup.h"

namespace vorni {

namespace {

// The picture types of the image dialog, all together first, then one by one.
const QString kImageFilter = QStringLiteral(
    "ｲﾒｰｼﾞﾌｧｲﾙ (*.gif;*.jpg;*.jpeg;*.png;*.webp;*.svg)|*.gif;*.jpg;*.jpeg;*.png;*.webp;*.svg"
    "|GIFﾌｧｲﾙ (*.gif)|*.gif|JPEGﾌｧｲﾙ (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNGﾌｧｲﾙ (*.png)|*.png"
    "|WebPﾌｧｲﾙ (*.webp)|*.webp|SVGﾌｧｲﾙ (*.svg)|*.svg");
const QString kSoundFilter = QStringLiteral("MIDIﾌｧｲﾙ (*.mid)|*.mid");
// No browser plays MIDI in an audio element; these it plays.
const QString kAudioFilter = QStringLiteral(
    "ｻｳﾝﾄﾞﾌｧｲﾙ (*.mp3;*.m4a;*.ogg;*.opus;*.wav;*.flac)|*.mp3;*.m4a;*.ogg;*.opus;*.wav;*.flac");

// The chosen file as the page refers to it from its own folder. FileName is not
// cleared first: the picker offers the name chosen last in any file dialog. The caller
// holds a CancelErrorScope, so a cancel throws.
QString pickReference(Quon3 &w, const QString &filter)
{
    CommonDialog &picker = w.commonDialog();
    picker.Filter = filter;
    picker.ShowOpen();
    return referenceTo(w, picker.FileName);
}

// Classic: a new, empty body element at the selection, whatever the document already
// holds. HTML5: the picture in the body's style, scrolling with the page unless fixed.
void backgroundImage(Quon3 &w, bool fixed)
{
    CancelErrorScope scope(w.commonDialog());
    const QString reference = pickReference(w, kImageFilter);
    EditorControl &editor = w.editor();
    const QString text = editor.Text();
    if (!isHtml5Page(w, text)) {
        replaceSelection(editor, MarkupModule::BodyBackgroundImage(reference, fixed));
        return;
    }
    QList<CssDeclaration> set{{QStringLiteral("background-image"), html5::cssUrl(reference)}};
    QStringList remove;
    if (fixed)
        set.append({QStringLiteral("background-attachment"), QStringLiteral("fixed")});
    else
        remove << QStringLiteral("background-attachment");
    if (const std::optional<StartTag> body = findStartTag(text, QLatin1StringView("body")))
        applyEdit(editor, styleAttributeEdit(text, *body, set, remove));
    else
        replaceSelection(editor, html5::body(withDeclarations({}, set), editor.SelText()));
}

void backgroundSound(Quon3 &w)
{
    CancelErrorScope scope(w.commonDialog());
    if (!isHtml5Page(w)) {
        replaceSelection(w.editor(), MarkupModule::BackgroundSound(pickReference(w, kSoundFilter)));
        return;
    }
    replaceSelection(w.editor(), html5::sound(pickReference(w, kAudioFilter)));
}

} // namespace

void installMediaCommands(Quon3 &w)
{
    w.setHandler(QStringLiteral("mnuBGNormal"), [&w] { backgroundImage(w, false); });
    w.setHandler(QStringLiteral("mnuBGFixed"), [&w] { backgroundImage(w, true); });
    w.setHandler(QStringLiteral("mnuSound"), [&w] { backgroundSound(w); });
}

} // namespace vorni
