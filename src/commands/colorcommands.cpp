#include "app/install.h"
#include "app/quon3.h"
#include "commands/pagekind.h"
#include "commands/selectionedit.h"
#include "markup/html5markup.h"

namespace vorni {

namespace {

// One of the five page colours: the attribute added to an existing body start tag,
// and the builder of a new body element where the text has none.
// In an HTML5 page the body colours are declarations of the body's style attribute
// and the link colours rules of the head's style sheet.
struct PageColour
{
    const char *item;
    const char *attribute;
    QString (*build)(const QString &text, qint32 colour);
    const char *bodyProperty;
    const char *linkSelector;
};

const PageColour kPageColours[] = {
    {"mnuCBG", " bgcolor = ", MarkupModule::BodyBackgroundColor, "background-color", nullptr},
    {"mnuCText", " text = ", MarkupModule::BodyTextColor, "color", nullptr},
    {"mnuCLink", " link = ", MarkupModule::BodyLinkColor, nullptr, "a:link"},
    {"mnuCALink", " alink = ", MarkupModule::BodyActiveLinkColor, nullptr, "a:active"},
    {"mnuCVLink", " vlink = ", MarkupModule::BodyVisitedLinkColor, nullptr, "a:visited"},
};

// The link rules in the order in which each wins over the one before, as the body
// attributes did: an active link shows the active colour, visited or not.
const QStringList kLinkOrder{QStringLiteral("a:link"), QStringLiteral("a:visited"), QStringLiteral("a:active")};

const QString kBody = QStringLiteral("<body");

// The caller holds a CancelErrorScope: a cancel throws PickerCancelled and so ends the
// command before anything has changed.
qint32 pickColour(CommonDialog &picker)
{
    picker.ShowColor();
    return picker.Color;
}

void pageColour5(Quon3 &w, const PageColour &row, qint32 colour, const QString &text)
{
    EditorControl &editor = w.editor();
    const QList<CssDeclaration> declaration{{QStringLiteral("color"), html5::cssColour(colour)}};
    if (row.bodyProperty) {
        const QString property = QLatin1String(row.bodyProperty);
        if (const std::optional<StartTag> body = findStartTag(text, QLatin1StringView("body"))) {
            applyEdit(editor, styleAttributeEdit(text, *body, {{property, html5::cssColour(colour)}}));
            return;
        }
        replaceSelection(editor, html5::body(property + QStringLiteral(": ") + html5::cssColour(colour), editor.SelText()));
        return;
    }
    const QString selector = QLatin1String(row.linkSelector);
    const QStringList later = kLinkOrder.mid(kLinkOrder.indexOf(selector) + 1);
    if (const std::optional<TextEdit> edit = headRuleEdit(text, selector, declaration, later)) {
        applyEdit(editor, *edit);
        return;
    }
    // A page with neither head nor body: the rule goes in a style element of its own
    // in front of the selected text.
    replaceSelection(editor, QStringLiteral("<style>\r\n") + selector + QStringLiteral(" { color: ") + html5::cssColour(colour)
                                 + QStringLiteral("; }\r\n</style>\r\n") + editor.SelText());
}

// The new attribute goes right after the first "<body" of the whole text, written
// exactly so, wherever it stands (in a comment or a longer word too), in front of the
// tag's other attributes, a same-named one included.
void pageColour(Quon3 &w, const PageColour &row)
{
    CancelErrorScope scope(w.commonDialog());
    const qint32 colour = pickColour(w.commonDialog());
    EditorControl &editor = w.editor();
    const QString text = editor.Text();
    if (isHtml5Page(w, text)) {
        pageColour5(w, row, colour, text);
        return;
    }
    const qsizetype at = text.indexOf(kBody, 0, Qt::CaseSensitive);
    if (at >= 0)
        insertAt(editor, at + kBody.size(), QLatin1String(row.attribute) + MarkupModule::ColorAttribute(colour));
    else
        replaceSelection(editor, row.build(editor.SelText(), colour));
}

// Whether element, from its start to its end, is one span element: the span it starts
// with ends where it ends, other spans nested inside.
bool isOneSpan(QStringView element)
{
    if (!element.endsWith(QLatin1StringView("</span>"), Qt::CaseInsensitive))
        return false;
    const std::optional<StartTag> first = findStartTag(element, QLatin1StringView("span"));
    if (!first || first->position != 0)
        return false;
    int depth = 1;
    qsizetype at = first->end;
    for (;;) {
        const std::optional<StartTag> open = findStartTag(element, QLatin1StringView("span"), at);
        const qsizetype close = element.indexOf(QLatin1StringView("</span"), at, Qt::CaseInsensitive);
        if (close < 0)
            return false;
        if (open && open->position < close) {
            ++depth;
            at = open->end;
            continue;
        }
        if (--depth == 0)
            return close == element.size() - 7;
        at = close + 6;
    }
}

// A selection that is a whole span element (a line end after it aside) takes the
// colour into its style.
bool colourSpan5(EditorControl &editor, qint32 colour)
{
    const QString selected = editor.SelText();
    QStringView element(selected);
    while (element.endsWith(u'\n') || element.endsWith(u'\r'))
        element.chop(1);
    if (!isOneSpan(element))
        return false;
    const std::optional<StartTag> span = findStartTag(selected, QLatin1StringView("span"));
    TextEdit edit = styleAttributeEdit(selected, *span, {{QStringLiteral("color"), html5::cssColour(colour)}});
    edit.position += editor.SelStart();
    applyEdit(editor, edit);
    return true;
}

// A selection that is a whole font element in the capitalised form gets the colour as
// one more attribute; anything else is wrapped in a new font element.
void fontColour(Quon3 &w)
{
    CancelErrorScope scope(w.commonDialog());
    const qint32 colour = pickColour(w.commonDialog());
    EditorControl &editor = w.editor();
    if (isHtml5Page(w)) {
        if (!colourSpan5(editor, colour))
            replaceSelection(editor, html5::fontColour(editor.SelText(), colour));
        return;
    }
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
