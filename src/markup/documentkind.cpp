#include "markup/documentkind.h"

namespace vorni {

namespace {

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

qsizetype skipSpace(const QString &text, qsizetype i)
{
    while (i < text.size() && isSpace(text.at(i)))
        ++i;
    return i;
}

bool startsWithAt(const QString &text, qsizetype i, QLatin1StringView word)
{
    return QStringView(text).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

DocumentKind documentKind(const QString &text)
{
    qsizetype i = 0;
    if (i < text.size() && text.at(i) == QChar(0xFEFF))
        ++i;
    for (;;) {
        i = skipSpace(text, i);
        if (startsWithAt(text, i, QLatin1StringView("<!--"))) {
            const qsizetype end = text.indexOf(QLatin1StringView("-->"), i + 4);
            if (end < 0)
                return DocumentKind::Classic;
            i = end + 3;
        } else if (startsWithAt(text, i, QLatin1StringView("<?"))) {
            const qsizetype end = text.indexOf(u'>', i + 2);
            if (end < 0)
                return DocumentKind::Classic;
            i = end + 1;
        } else {
            break;
        }
    }
    if (!startsWithAt(text, i, QLatin1StringView("<!doctype")))
        return DocumentKind::Classic;
    i += 9;
    const qsizetype afterKeyword = i;
    i = skipSpace(text, i);
    if (i == afterKeyword || !startsWithAt(text, i, QLatin1StringView("html")))
        return DocumentKind::Classic;
    i = skipSpace(text, i + 4);
    if (i < text.size() && text.at(i) == u'>')
        return DocumentKind::Html5;
    if (!startsWithAt(text, i, QLatin1StringView("system")))
        return DocumentKind::Classic;
    i = skipSpace(text, i + 6);
    if (i >= text.size() || (text.at(i) != u'"' && text.at(i) != u'\''))
        return DocumentKind::Classic;
    const QChar quote = text.at(i);
    const qsizetype close = text.indexOf(quote, i + 1);
    if (close < 0 || QStringView(text).mid(i + 1, close - i - 1).compare(
                         QLatin1StringView("about:legacy-compat"), Qt::CaseInsensitive) != 0)
        return DocumentKind::Classic;
    i = skipSpace(text, close + 1);
    return i < text.size() && text.at(i) == u'>' ? DocumentKind::Html5 : DocumentKind::Classic;
}

bool isTextDocumentName(const QString &fileName)
{
    return fileName.endsWith(QLatin1StringView(".txt"), Qt::CaseInsensitive);
}

} // namespace vorni
