#include "typinghelp/typingrules.h"

#include "typinghelp/htmlnames.h"

#include <QList>
#include <algorithm>

namespace vorni::typinghelp {

namespace {

using P = MarkupPlace;

bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A name typed in capitals is completed in capitals; any other in lower case.
bool inCapitals(QStringView model)
{
    bool letters = false;
    for (QChar c : model) {
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            return false;
        letters = letters || isLetter(c);
    }
    return letters;
}

} // namespace

QStringView lookBack(QStringView before, bool cut)
{
    if (!cut)
        return before;
    QStringView v = before;
    if (const qsizetype lineEnd = v.indexOf(u'\n'); lineEnd >= 0)
        v = v.sliced(lineEnd + 1);
    const qsizetype close = v.indexOf(u"-->");
    if (close >= 0) {
        const qsizetype open = v.indexOf(u"<!--");
        if (open < 0 || open > close)
            v = v.sliced(close + 3);
    }
    return v;
}

std::optional<QString> endTagOnSlash(QStringView before, QStringView after)
{
    if (!before.endsWith(u"</") || (!after.isEmpty() && (isLetter(after[0]) || after[0] == u'>')))
        return std::nullopt;
    const MarkupContext c = markupContext(before);
    if (c.place == P::EndTagName && c.prefix.isEmpty() && !c.open.isEmpty())
        return c.open.last() + QLatin1Char('>');
    if (c.place == P::PlainText)
        return c.element + QLatin1Char('>');
    return std::nullopt;
}

std::optional<QString> endTagOnGt(QStringView before, QStringView after, DocumentKind kind)
{
    const MarkupContext c = markupContext(before);
    if (c.endedTag.isEmpty() || c.endedSelfClosing)
        return std::nullopt;
    const bool content = c.place == P::Text
                         || ((c.place == P::RawText || c.place == P::PlainText) && sameName(c.element, c.endedTag));
    if (!content || HtmlNames::instance().isVoid(c.endedTag))
        return std::nullopt;
    if (kind == DocumentKind::Classic && (sameName(c.endedTag, u"p") || sameName(c.endedTag, u"li")))
        return std::nullopt;
    if (endTagAhead(after, c.endedTag))
        return std::nullopt;
    return QStringLiteral("</") + c.endedTag + QLatin1Char('>');
}

bool endTagAhead(QStringView after, QStringView element)
{
    const HtmlNames &names = HtmlNames::instance();
    if (names.isRaw(element) || names.isText(element)) {
        // Its content runs to its end tag, whatever it holds: the walk after its start
        // tag meets no tag before that one.
        const QString probe = QLatin1Char('<') + element.toString() + QLatin1Char('>') + after.toString();
        int tags = 0;
        bool found = false;
        walkMarkup(probe, [&](const TagEvent &tag) {
            found = ++tags == 2 && tag.end;
            return tags < 2;
        });
        return found;
    }
    QList<QStringView> inner;
    bool found = false;
    walkMarkup(after, [&](const TagEvent &tag) {
        if (!tag.end) {
            if (!tag.selfClosing && !names.isVoid(tag.name))
                inner << tag.name;
            return true;
        }
        for (qsizetype at = inner.size() - 1; at >= 0; --at) {
            if (sameName(inner[at], tag.name)) {
                inner.resize(at);
                return true;
            }
        }
        // An end tag of nothing opened ahead: the element's own, or an enclosing one's.
        found = sameName(tag.name, element);
        return false;
    });
    return found;
}

std::optional<Completion> completionAt(const MarkupContext &context, DocumentKind kind)
{
    const HtmlNames &names = HtmlNames::instance();
    Completion c;
    QStringList all;
    QString prefix;
    QString model;
    switch (context.place) {
    case P::ElementName:
        c.kind = Completion::Elements;
        all = names.elements(kind);
        prefix = context.prefix;
        model = prefix;
        break;
    case P::Attributes:
    case P::AttributeName:
        c.kind = Completion::Attributes;
        c.element = context.element;
        all = names.attributes(context.element, kind);
        all.removeIf([&](const QString &a) { return context.attributes.contains(a); });
        if (context.place == P::AttributeName)
            prefix = context.prefix;
        model = prefix.isEmpty() ? context.element : prefix;
        break;
    case P::AttributeValue:
        c.kind = Completion::Values;
        c.element = context.element;
        c.attribute = context.attribute;
        c.quote = context.quote;
        all = names.values(context.element, context.attribute, kind);
        prefix = context.prefix;
        break;
    default:
        return std::nullopt;
    }
    const bool capitals = c.kind != Completion::Values && inCapitals(model);
    for (const QString &entry : std::as_const(all)) {
        if (entry.startsWith(prefix, Qt::CaseInsensitive))
            c.entries << (capitals ? entry.toUpper() : entry);
    }
    if (c.entries.isEmpty() || (c.entries.size() == 1 && sameName(c.entries.first(), prefix)))
        return std::nullopt;
    c.typed = prefix.size();
    return c;
}

bool opensList(const MarkupContext &context, QChar typed)
{
    switch (context.place) {
    case P::ElementName:
        return isLetter(typed) && context.prefix.size() == 1;
    case P::Attributes:
        return typed == u' ';
    case P::AttributeValue:
        return context.prefix.isEmpty()
               && ((typed == u'=' && context.quote.isNull()) || (!context.quote.isNull() && typed == context.quote));
    default:
        return false;
    }
}

Insertion insertionFor(const Completion &completion, const QString &entry, QStringView after)
{
    switch (completion.kind) {
    case Completion::Elements:
        return {entry, entry.size(), false};
    case Completion::Attributes:
        if (HtmlNames::instance().isBoolean(entry) || after.startsWith(u'='))
            return {entry, entry.size(), false};
        return {entry + QStringLiteral("=\"\""), entry.size() + 2, true};
    case Completion::Values:
        if (!completion.quote.isNull()) {
            if (after.startsWith(completion.quote))
                return {entry, entry.size() + 1, false};
            return {entry + completion.quote, entry.size() + 1, false};
        }
        if (completion.typed > 0)
            return {entry, entry.size(), false};
        return {QLatin1Char('"') + entry + QLatin1Char('"'), entry.size() + 2, false};
    }
    return {};
}

} // namespace vorni::typinghelp
