#include "app/install.h"
#include "app/quon3.h"
#include "commands/selectionedit.h"

namespace vorni {

namespace {

// One of the five page colours: the attribute added to an existing body start tag,
// and the builder of a new body element where the text has none.
struct PageColour
{
    const char *item;
    const char *attribute;
    QString (*build)(const QString &text, qint32 colour);
};

const PageColour kPageColours[] = {
    {"mnuCBG", " bgcolor = ", MarkupModule::BodyBackgroundColor},
    {"mnuCText", " text = ", MarkupModule::BodyTextColor},
    {"mnuCLink", " link = ", MarkupModule::BodyLinkColor},
    {"mnuCALink", " alink = ", MarkupModule::BodyActiveLinkColor},
    {"mnuCVLink", " vlink = ", MarkupModule::BodyVisitedLinkColor},
};

const QString kBody = QStringLiteral("<body");

// The caller holds a CancelErrorScope: a cancel throws PickerCancelled and so ends the
// command before anything has changed.
qint32 pickColour(CommonDialog &picker)
{
    picker.ShowColor();
    return picker.Color;
}

// The new attribute goes right after the first "<body" of the whole text, written
// exactly so, wherever it stands (in a comment or a longer word too), in front of the
// tag's other attributes, a same-named one included.
void pageColour(Quon3 &w, const PageColour &row)
{
    CancelErrorScope scope(w.commonDialog());
    const qint32 colour = pickColour(w.commonDialog());
    EditorControl &editor = w.editor();
    const qsizetype at = editor.Text().indexOf(kBody, 0, Qt::CaseSensitive);
    if (at >= 0)
        insertAt(editor, at + kBody.size(), QLatin1String(row.attribute) + MarkupModule::ColorAttribute(colour));
    else
        replaceSelection(editor, row.build(editor.SelText(), colour));
}

// A selection that is a whole font element in the capitalised form gets the colour as
// one more attribute; anything else is wrapped in a new font element.
void fontColour(Quon3 &w)
{
    CancelErrorScope scope(w.commonDialog());
    const qint32 colour = pickColour(w.commonDialog());
    EditorControl &editor = w.editor();
    const QString selected = editor.SelText();
    if (selected.startsWith(QLatin1String("<Font Size")) && selected.endsWith(QLatin1String("</Font>"))) {
        insertAt(editor, editor.SelStart() + qsizetype(std::size("<Font") - 1),
                 QStringLiteral(" Color = ") + MarkupModule::ColorAttribute(colour));
    } else {
        replaceSelection(editor, MarkupModule::FontColorTag(selected, colour));
    }
}

} // namespace

void installColorCommands(Quon3 &w)
{
    for (const PageColour &row : kPageColours)
        w.setHandler(QLatin1String(row.item), [&w, &row] { pageColour(w, row); });
    w.setHandler(QStringLiteral("mnuFontColor"), [&w] { fontColour(w); });
}

} // namespace vorni
