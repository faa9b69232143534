#include "app/install.h"
#include "app/quon3.h"
#include "base/messages.h"
#include "commands/pagekind.h"
#include "commands/selectionedit.h"
#include "markup/html5markup.h"

namespace vorni {

namespace {

using Wrap = QString (*)(const QString &);

// A wrapping command: its classic element and, where HTML5 has no such element, the
// page's form, with the style rules it needs in the head (declared once).
struct Wrapping
{
    const char *item;
    Wrap classic;
    Wrap html5 = nullptr;
    const QString *marker = nullptr;
    const QString *rules = nullptr;
};

void wrapSelection(Quon3 &w, const Wrapping &row)
{
    EditorControl &editor = w.editor();
    const QString text = row.html5 ? editor.Text() : QString();
    if (!row.html5 || !isHtml5Page(w, text)) {
        replaceSelection(editor, row.classic(editor.SelText()));
        return;
    }
    const QString markup = row.html5(editor.SelText());
    if (!row.rules) {
        replaceSelection(editor, markup);
        return;
    }
    // A page without a head to hold the rules gets them right before the element.
    const QString marker = *row.marker;
    const QString rules = *row.rules;
    const std::optional<TextEdit> probe = headRulesOnceEdit(text, marker, rules);
    if (!probe) {
        replaceSelection(editor, QStringLiteral("<style>\r\n") + rules + QStringLiteral("</style>\r\n") + markup);
        return;
    }
    replaceSelectionThen(editor, markup, [&](const QString &text) { return headRulesOnceEdit(text, marker, rules); });
}

// Fixes the alignment argument so that Paragraph fits the one-argument Wrap type the table needs;
// alignRight does the same.
QString alignLeft(const QString &text)
{
    return MarkupModule::Paragraph(text, QStringLiteral("left"));
}

QString alignRight(const QString &text)
{
    return MarkupModule::Paragraph(text, QStringLiteral("right"));
}

QString alignLeft5(const QString &text)
{
    return html5::alignedParagraph(text, QStringLiteral("left"));
}

QString alignRight5(const QString &text)
{
    return html5::alignedParagraph(text, QStringLiteral("right"));
}

// The one element that has no builder of its own.
QString marquee(const QString &text)
{
    return QStringLiteral("<marquee>") + text + QStringLiteral("</marquee>\r\n");
}

void heading(Quon3 &w, qint16 level)
{
    EditorControl &editor = w.editor();
    replaceSelection(editor, MarkupModule::HeadingTag(level, editor.SelText()));
}

// A cancelled prompt answers "", which still inserts an empty title element.
void title(Quon3 &w)
{
    const QString answer = w.platform().prompt->ask(&w, messages::askPageTitle(),
                                                     QStringLiteral("Vorni"), QString());
    // The title comes from the prompt alone; text selected at that moment is replaced, not used.
    replaceSelection(w.editor(), MarkupModule::WrapTitle(answer));
}

} // namespace

void installMarkupCommands(Quon3 &w)
{
    static const Wrapping wrapping[] = {
        {"mnuCenter", MarkupModule::WrapCenter, html5::centered},
        {"mnuLeft", alignLeft, alignLeft5},
        {"mnuRight", alignRight, alignRight5},
        {"mnuBlink", MarkupModule::WrapBlink, html5::blinking, &html5::kBlinkMarker, &html5::kBlinkRules},
        {"mnuBold", MarkupModule::WrapBold},
        {"mnuItalic", MarkupModule::WrapItalic},
        {"mnuUnderLine", MarkupModule::WrapUnderline},
        {"mnuComment", MarkupModule::WrapComment},
        {"mnuHTML", MarkupModule::WrapHtml},
        {"mnuPre", MarkupModule::WrapPre},
        {"mnuMarquee", marquee, html5::scrolling, &html5::kScrollMarker, &html5::kScrollRules},
    };
    for (const Wrapping &row : wrapping)
        w.setHandler(QLatin1String(row.item), [&w, &row] { wrapSelection(w, row); });

    // These insert a fixed piece in place of the selection; the selected text is not read.
    const struct
    {
        const char *item;
        const char *mark;
    } marks[] = {{"mnu1", "<"}, {"mnu2", ">"}, {"mnu3", "&"}, {"mnu4", "\""}};
    for (const auto &m : marks) {
        const QString entity = MarkupModule::EscapeMark(QLatin1String(m.mark));
        w.setHandler(QLatin1String(m.item), [&w, entity] { replaceSelection(w.editor(), entity); });
    }
    w.setHandler(QStringLiteral("mnuBr"), [&w] { replaceSelection(w.editor(), MarkupModule::LineBreak()); });
    w.setHandler(QStringLiteral("mnuP"), [&w] { replaceSelection(w.editor(), MarkupModule::Paragraph()); });
    w.setHandler(QStringLiteral("mnuHead"), [&w] { replaceSelection(w.editor(), MarkupModule::HeadBlock()); });

    for (qint16 level = 1; level <= 6; ++level)
        w.setHandler(QStringLiteral("mnuH(%1)").arg(level), [&w, level] { heading(w, level); });

    w.setHandler(QStringLiteral("mnuTitle"), [&w] { title(w); });
}

} // namespace vorni
