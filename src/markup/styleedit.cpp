#include "markup/styleedit.h"

namespace vorni {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Where needle stands at or after from outside comments, letter case ignored; -1 when
// it does not.
qsizetype findOutsideComments(QStringView page, QStringView needle, qsizetype from)
{
    for (qsizetype at = from;;) {
        const qsizetype found = page.indexOf(needle, at, Qt::CaseInsensitive);
        if (found < 0)
            return -1;
        const qsizetype comment = page.indexOf(QLatin1StringView("<!--"), at);
        if (comment < 0 || comment >= found)
            return found;
        const qsizetype close = page.indexOf(QLatin1StringView("-->"), comment + 4);
        if (close < 0)
            return -1;
        at = close + 3;
    }
}

struct Attribute
{
    qsizetype nameStart = 0;
    qsizetype nameEnd = 0;
    qsizetype valueStart = -1; // -1: an attribute without a value
    qsizetype valueEnd = -1;
    qsizetype end = 0;
};

// The attributes of the start tag whose name ends at i, as the HTML tokenizer reads
// them, and the position just after the tag's ">"; false when the text ends first.
bool readAttributes(QStringView page, qsizetype i, QList<Attribute> *attributes, qsizetype *tagEnd)
{
    const qsizetype n = page.size();
    for (;;) {
        while (i < n && (isSpace(page.at(i)) || page.at(i) == u'/'))
            ++i;
        if (i >= n)
            return false;
        if (page.at(i) == u'>') {
            *tagEnd = i + 1;
            return true;
        }
        Attribute a;
        a.nameStart = i;
        ++i; // a name may start with "=" or a quote
        while (i < n && !isSpace(page.at(i)) && page.at(i) != u'/' && page.at(i) != u'>' && page.at(i) != u'=')
            ++i;
        a.nameEnd = i;
        qsizetype j = i;
        while (j < n && isSpace(page.at(j)))
            ++j;
        if (j < n && page.at(j) == u'=') {
            ++j;
            while (j < n && isSpace(page.at(j)))
                ++j;
            if (j >= n)
                return false;
            const QChar quote = page.at(j);
            if (quote == u'"' || quote == u'\'') {
                const qsizetype close = page.indexOf(quote, j + 1);
                if (close < 0)
                    return false;
                a.valueStart = j + 1;
                a.valueEnd = close;
                i = close + 1;
            } else {
                a.valueStart = j;
                while (j < n && !isSpace(page.at(j)) && page.at(j) != u'>')
                    ++j;
                a.valueEnd = j;
                i = j;
            }
        }
        a.end = i;
        attributes->append(a);
    }
}

qsizetype nameEnd(QStringView page, qsizetype position)
{
    qsizetype i = position + 1;
    while (i < page.size() && !isSpace(page.at(i)) && page.at(i) != u'/' && page.at(i) != u'>')
        ++i;
    return i;
}

QList<Attribute> attributesOf(QStringView page, const StartTag &tag)
{
    QList<Attribute> attributes;
    qsizetype end = 0;
    readAttributes(page.first(tag.end), nameEnd(page, tag.position), &attributes, &end);
    return attributes;
}

const Attribute *findAttribute(QStringView page, const QList<Attribute> &attributes, QLatin1StringView name)
{
    for (const Attribute &a : attributes) {
        if (page.sliced(a.nameStart, a.nameEnd - a.nameStart).compare(name, Qt::CaseInsensitive) == 0)
            return &a;
    }
    return nullptr;
}

// The declarations of a list, split at the ";" outside strings and brackets.
QList<QStringView> splitDeclarations(QStringView list)
{
    QList<QStringView> parts;
    qsizetype start = 0;
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list.at(i);
        if (!quote.isNull()) {
            if (c == u'\\')
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            depth = std::max(0, depth - 1);
        } else if (c == u';' && depth == 0) {
            parts << list.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << list.sliced(start);
    return parts;
}

QString normalisedSelector(QStringView selector)
{
    QString s;
    for (QChar c : selector) {
        if (!isSpace(c))
            s += c.toLower();
    }
    return s;
}

struct CssRule
{
    QString selector; // normalised
    qsizetype selectorStart = 0;
    qsizetype open = 0;  // the "{"
    qsizetype close = 0; // the "}"
};

// The rules at the top level of a style sheet; comments, strings and the "<!--" and
// "-->" that old pages wrap their sheets in are no part of any selector.
QList<CssRule> topLevelRules(QStringView sheet)
{
    QList<CssRule> rules;
    const qsizetype n = sheet.size();
    int depth = 0;
    qsizetype selectorStart = -1;
    qsizetype open = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sheet.at(i);
        if (c == u'/' && i + 1 < n && sheet.at(i + 1) == u'*') {
            const qsizetype close = sheet.indexOf(QLatin1StringView("*/"), i + 2);
            i = close < 0 ? n : close + 1;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            while (j < n && sheet.at(j) != c && sheet.at(j) != u'\n')
                j += sheet.at(j) == u'\\' ? 2 : 1;
            i = j;
            continue;
        }
        if (depth == 0) {
            if (sheet.sliced(i).startsWith(QLatin1StringView("<!--"))) {
                i += 3;
            } else if (sheet.sliced(i).startsWith(QLatin1StringView("-->"))) {
                i += 2;
            } else if (c == u'{') {
                depth = 1;
                open = i;
                if (selectorStart < 0)
                    selectorStart = i;
            } else if (c == u';' || c == u'}') {
                selectorStart = -1;
            } else if (!isSpace(c) && selectorStart < 0) {
                selectorStart = i;
            }
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            rules << CssRule{normalisedSelector(sheet.sliced(selectorStart, open - selectorStart)), selectorStart, open, i};
            selectorStart = -1;
        }
    }
    return rules;
}

// The style element that new rules join, or where a new one goes.
struct Sheet
{
    bool found = false;
    qsizetype contentStart = 0;
    qsizetype contentEnd = 0;
    qsizetype anchor = 0; // where a new style element goes when none was found
};

std::optional<Sheet> findSheet(QStringView page)
{
    const std::optional<StartTag> head = findStartTag(page, QLatin1StringView("head"));
    const qsizetype headStart = head ? head->end : 0;
    qsizetype headEnd = findOutsideComments(page, u"</head", headStart);
    if (headEnd < 0) {
        const std::optional<StartTag> body = findStartTag(page, QLatin1StringView("body"), headStart);
        if (!body)
            return std::nullopt;
        headEnd = body->position;
    }
    Sheet sheet;
    sheet.anchor = headEnd;
    for (std::optional<StartTag> style = findStartTag(page, QLatin1StringView("style"), headStart);
         style && style->position < headEnd; style = findStartTag(page, QLatin1StringView("style"), style->end)) {
        if (findAttribute(page, attributesOf(page, *style), QLatin1StringView("media")))
            continue;
        const qsizetype end = page.indexOf(QLatin1StringView("</style"), style->end, Qt::CaseInsensitive);
        if (end < 0)
            break;
        sheet.found = true;
        sheet.contentStart = style->end;
        sheet.contentEnd = end;
        break;
    }
    return sheet;
}

bool followsLineBreak(QStringView page, qsizetype position)
{
    return position == 0 || page.at(position - 1) == u'\n' || page.at(position - 1) == u'\r';
}

// The rules put at the end of the sheet, or in a new style element at the end of the head.
TextEdit appendRules(QStringView page, const Sheet &sheet, const QString &rules)
{
    if (sheet.found) {
        const QString before = followsLineBreak(page, sheet.contentEnd) ? QString() : kCrLf;
        return TextEdit{sheet.contentEnd, 0, before + rules};
    }
    const QString before = followsLineBreak(page, sheet.anchor) ? QString() : kCrLf;
    return TextEdit{sheet.anchor, 0, before + QStringLiteral("<style>\r\n") + rules + QStringLiteral("</style>\r\n")};
}

} // namespace

std::optional<StartTag> findStartTag(QStringView page, QLatin1StringView name, qsizetype from)
{
    const QString open = QLatin1Char('<') + name;
    for (qsizetype at = from;;) {
        const qsizetype found = findOutsideComments(page, open, at);
        if (found < 0)
            return std::nullopt;
        const qsizetype after = found + open.size();
        if (after >= page.size())
            return std::nullopt;
        const QChar c = page.at(after);
        if (c != u'>' && c != u'/' && !isSpace(c)) {
            at = found + 1;
            continue;
        }
        QList<Attribute> attributes;
        qsizetype end = 0;
        if (!readAttributes(page, after, &attributes, &end))
            return std::nullopt;
        return StartTag{found, end};
    }
}

QString withDeclarations(QStringView declarations, const QList<CssDeclaration> &set, const QStringList &remove)
{
    QStringList out;
    QList<bool> placed(set.size(), false);
    for (QStringView part : splitDeclarations(declarations)) {
        const QStringView trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        const qsizetype colon = trimmed.indexOf(u':');
        const QString property = (colon < 0 ? trimmed : trimmed.first(colon)).trimmed().toString().toLower();
        if (remove.contains(property, Qt::CaseInsensitive))
            continue;
        qsizetype match = -1;
        for (qsizetype k = 0; k < set.size(); ++k) {
            if (set[k].property.compare(property, Qt::CaseInsensitive) == 0)
                match = k;
        }
        if (match < 0) {
            out << trimmed.toString();
        } else if (!placed[match]) {
            out << set[match].property + QStringLiteral(": ") + set[match].value;
            placed[match] = true;
        }
    }
    for (qsizetype k = 0; k < set.size(); ++k) {
        if (!placed[k])
            out << set[k].property + QStringLiteral(": ") + set[k].value;
    }
    return out.join(QStringLiteral("; "));
}

TextEdit styleAttributeEdit(QStringView page, const StartTag &tag, const QList<CssDeclaration> &set,
                            const QStringList &remove)
{
    const QList<Attribute> attributes = attributesOf(page, tag);
    const Attribute *style = findAttribute(page, attributes, QLatin1StringView("style"));
    QStringView old;
    if (style && style->valueStart >= 0)
        old = page.sliced(style->valueStart, style->valueEnd - style->valueStart);
    QString value = withDeclarations(old, set, remove);
    value.replace(u'"', QStringLiteral("&quot;"));
    const QString attribute = QStringLiteral("style=\"") + value + QLatin1Char('"');
    if (style)
        return TextEdit{style->nameStart, style->end - style->nameStart, attribute};
    return TextEdit{nameEnd(page, tag.position), 0, QLatin1Char(' ') + attribute};
}

std::optional<TextEdit> headRuleEdit(QStringView page, const QString &selector, const QList<CssDeclaration> &set,
                                     const QStringList &later)
{
    const std::optional<Sheet> sheet = findSheet(page);
    if (!sheet)
        return std::nullopt;
    const QString rule = selector + QStringLiteral(" { ") + withDeclarations({}, set) + QStringLiteral("; }\r\n");
    if (!sheet->found)
        return appendRules(page, *sheet, rule);
    const QStringView content = page.sliced(sheet->contentStart, sheet->contentEnd - sheet->contentStart);
    const QString wanted = normalisedSelector(selector);
    QStringList after;
    for (const QString &s : later)
        after << normalisedSelector(s);
    const QList<CssRule> rules = topLevelRules(content);
    for (const CssRule &r : rules) {
        if (r.selector != wanted)
            continue;
        const QStringView inside = content.sliced(r.open + 1, r.close - r.open - 1);
        return TextEdit{sheet->contentStart + r.open, r.close - r.open + 1,
                        QStringLiteral("{ ") + withDeclarations(inside, set) + QStringLiteral("; }")};
    }
    for (const CssRule &r : rules) {
        if (after.contains(r.selector))
            return TextEdit{sheet->contentStart + r.selectorStart, 0, rule};
    }
    return appendRules(page, *sheet, rule);
}

std::optional<TextEdit> headRulesOnceEdit(QStringView page, const QString &marker, const QString &rules)
{
    const std::optional<Sheet> sheet = findSheet(page);
    if (!sheet)
        return std::nullopt;
    if (sheet->found) {
        const QString wanted = normalisedSelector(marker);
        const QStringView content = page.sliced(sheet->contentStart, sheet->contentEnd - sheet->contentStart);
        for (const CssRule &r : topLevelRules(content)) {
            if (r.selector == wanted)
                return TextEdit{};
        }
    }
    return appendRules(page, *sheet, rules);
}

} // namespace vorni
