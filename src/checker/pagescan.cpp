#include "checker/pagescan.h"

namespace vorni {

namespace {

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Elements whose content is text up to their end tag, never tags.
bool holdsRawText(QStringView name)
{
    for (const char *raw : {"script", "style", "textarea", "title", "xmp"}) {
        if (name.compare(QLatin1StringView(raw), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

qsizetype skipPast(QStringView text, qsizetype from, QLatin1StringView close)
{
    const qsizetype at = text.indexOf(close, from);
    return at < 0 ? text.size() : at + close.size();
}

} // namespace

void forEachStartTag(QStringView text, const std::function<bool(const StartTag &)> &visit)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        i = text.indexOf(u'<', i);
        if (i < 0)
            return;
        const QStringView rest = text.mid(i);
        if (rest.startsWith(QLatin1StringView("<!--"))) {
            i = skipPast(text, i + 4, QLatin1StringView("-->"));
            continue;
        }
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?") || (rest.startsWith(u"</") && rest.size() > 2 && isAsciiLetter(rest[2]))) {
            i = skipPast(text, i + 2, QLatin1StringView(">"));
            continue;
        }
        if (rest.size() < 2 || !isAsciiLetter(rest[1])) {
            ++i;
            continue;
        }
        StartTag tag;
        tag.position = i;
        qsizetype p = i + 1;
        while (p < n && !isSpace(text[p]) && text[p] != u'/' && text[p] != u'>')
            ++p;
        tag.name = text.mid(i + 1, p - i - 1);
        for (;;) {
            while (p < n && (isSpace(text[p]) || text[p] == u'/'))
                ++p;
            if (p >= n || text[p] == u'>')
                break;
            TagAttribute a;
            const qsizetype nameStart = p;
            ++p; // a first "=" belongs to the name
            while (p < n && !isSpace(text[p]) && text[p] != u'/' && text[p] != u'>' && text[p] != u'=')
                ++p;
            a.name = text.mid(nameStart, p - nameStart);
            qsizetype q = p;
            while (q < n && isSpace(text[q]))
                ++q;
            if (q < n && text[q] == u'=') {
                ++q;
                while (q < n && isSpace(text[q]))
                    ++q;
                if (q < n && (text[q] == u'"' || text[q] == u'\'')) {
                    const qsizetype close = text.indexOf(text[q], q + 1);
                    const qsizetype end = close < 0 ? n : close;
                    a.valuePosition = q + 1;
                    a.value = text.mid(q + 1, end - q - 1);
                    p = close < 0 ? n : close + 1;
                } else {
                    qsizetype end = q;
                    while (end < n && !isSpace(text[end]) && text[end] != u'>')
                        ++end;
                    a.valuePosition = q;
                    a.value = text.mid(q, end - q);
                    p = end;
                }
            }
            tag.attributes << a;
        }
        i = p < n ? p + 1 : n;
        if (!visit(tag))
            return;
        if (holdsRawText(tag.name)) {
            // Up to its own end tag, "</script" in any letter case.
            qsizetype at = i;
            for (;;) {
                at = text.indexOf(QLatin1StringView("</"), at);
                if (at < 0) {
                    i = n;
                    break;
                }
                if (text.mid(at + 2, tag.name.size()).compare(tag.name, Qt::CaseInsensitive) == 0) {
                    i = at;
                    break;
                }
                at += 2;
            }
        }
    }
}

QString attributeValue(QStringView value)
{
    if (!value.contains(u'&'))
        return value.toString();
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'&') {
            out += value[i];
            continue;
        }
        // The longest reference read here is "&#x10FFFF;".
        const qsizetype found = value.mid(i + 1, 9).indexOf(u';');
        const qsizetype semicolon = found < 0 ? -1 : i + 1 + found;
        const QStringView name = semicolon < 0 ? QStringView() : value.mid(i + 1, semicolon - i - 1);
        char32_t code = 0;
        if (name.startsWith(u'#')) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
            const uint v = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            if (ok && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                code = v;
        } else if (name == u"amp") {
            code = '&';
        } else if (name == u"lt") {
            code = '<';
        } else if (name == u"gt") {
            code = '>';
        } else if (name == u"quot") {
            code = '"';
        } else if (name == u"apos") {
            code = '\'';
        }
        if (code == 0) {
            out += value[i];
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        i = semicolon;
    }
    return out;
}

} // namespace vorni
