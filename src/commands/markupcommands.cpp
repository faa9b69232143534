#include "app/install.h"
#include "app/quon3.h"
#include "base/messages.h"
#include "commands/selectionedit.h"

namespace vorni {

namespace {

using Wrap = QString (*)(const QString &);

void wrapSelection(Quon3 &w, Wrap wrap)
{
    EditorControl &editor = w.editor();
    replaceSelection(editor, wrap(editor.SelText()));
}

QString alignLeft(const QString &text)
{
    return MarkupModule::Paragraph(text, QStringLiteral("left"));
}

QString alignRight(const QString &text)
{
    return MarkupModule::Paragraph(text, QStringLiteral("right"));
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
    replaceSelection(w.editor(), MarkupModule::WrapTitle(answer));
}

} // namespace

void installMarkupCommands(Quon3 &w)
{
    const struct
    {
        const char *item;
        Wrap wrap;
    } wrapping[] = {
        {"mnuCenter", MarkupModule::WrapCenter},
        {"mnuLeft", alignLeft},
        {"mnuRight", alignRight},
        {"mnuBlink", MarkupModule::WrapBlink},
        {"mnuBold", MarkupModule::WrapBold},
        {"mnuItalic", MarkupModule::WrapItalic},
        {"mnuUnderLine", MarkupModule::WrapUnderline},
        {"mnuComment", MarkupModule::WrapComment},
        {"mnuHTML", MarkupModule::WrapHtml},
        {"mnuPre", MarkupModule::WrapPre},
        {"mnuMarquee", marquee},
    };
    for (const auto &c : wrapping)
        w.setHandler(QLatin1String(c.item), [&w, wrap = c.wrap] { wrapSelection(w, wrap); });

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
