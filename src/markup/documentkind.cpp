#include "markup/documentkind.h"

#include <algorithm>

namespace vorni {

namespace {

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Reads the text from the front and remembers how far it has looked.
class Scanner
{
public:
    explicit Scanner(QStringView text) : m_text(text) {}

    qsizetype reach() const { return m_reach; }
    bool atEnd(qsizetype i) { return !has(i); }
    QChar at(qsizetype i)
    {
        return has(i) ? m_text.at(i) : QChar();
    }
    qsizetype skipSpace(qsizetype i)
    {
        while (has(i) && isSpace(m_text.at(i)))
            ++i;
        return i;
    }
    bool startsWithAt(qsizetype i, QLatin1StringView word)
    {
        // Every character of the word is looked at, or the end of the text met.
        const qsizetype end = i + word.size();
        touch(std::min(end, m_text.size() + 1) - 1);
        return end <= m_text.size() && m_text.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
    }
    template <typename Needle>
    qsizetype indexOf(Needle needle, qsizetype from, qsizetype length, Qt::CaseSensitivity cs = Qt::CaseSensitive)
    {
        const qsizetype found = m_text.indexOf(needle, from, cs);
        touch(found < 0 ? m_text.size() : found + length - 1);
        return found;
    }

private:
    bool has(qsizetype i)
    {
        touch(i);
        return i < m_text.size();
    }
    void touch(qsizetype i) { m_reach = std::max(m_reach, std::min(i, m_text.size()) + 1); }

    QStringView m_text;
    qsizetype m_reach = 0;
};

DocumentKind scan(Scanner &s)
{
    qsizetype i = 0;
    if (s.at(i) == QChar(0xFEFF))
        ++i;
    for (;;) {
        i = s.skipSpace(i);
        if (s.startsWithAt(i, QLatin1StringView("<!--"))) {
            const qsizetype end = s.indexOf(QLatin1StringView("-->"), i + 4, 3);
            if (end < 0)
                return DocumentKind::Classic;
            i = end + 3;
        } else if (s.startsWithAt(i, QLatin1StringView("<?"))) {
            const qsizetype end = s.indexOf(u'>', i + 2, 1);
            if (end < 0)
                return DocumentKind::Classic;
            i = end + 1;
        } else {
            break;
        }
    }
    if (!s.startsWithAt(i, QLatin1StringView("<!doctype")))
        return DocumentKind::Classic;
    i += 9;
    const qsizetype afterKeyword = i;
    i = s.skipSpace(i);
    if (i == afterKeyword || !s.startsWithAt(i, QLatin1StringView("html")))
        return DocumentKind::Classic;
    i = s.skipSpace(i + 4);
    if (s.at(i) == u'>')
        return DocumentKind::Html5;
    if (!s.startsWithAt(i, QLatin1StringView("system")))
        return DocumentKind::Classic;
    i = s.skipSpace(i + 6);
    const QChar quote = s.at(i);
    if (quote != u'"' && quote != u'\'')
        return DocumentKind::Classic;
    const qsizetype close = s.indexOf(quote, i + 1, 1);
    if (close < 0)
        return DocumentKind::Classic;
    if (!s.startsWithAt(i + 1, QLatin1StringView("about:legacy-compat")) || close != i + 20)
        return DocumentKind::Classic;
    i = s.skipSpace(close + 1);
    return s.at(i) == u'>' ? DocumentKind::Html5 : DocumentKind::Classic;
}

} // namespace

DocumentKind documentKind(QStringView text, qsizetype *reach)
{
    // Past the top, the scan meets the end of what it may read: what follows there
    // cannot matter.
    const bool cut = text.size() > kDocumentKindTop;
    Scanner s(cut ? text.first(kDocumentKindTop) : text);
    const DocumentKind kind = scan(s);
    if (reach)
        *reach = cut ? std::min(s.reach(), kDocumentKindTop) : s.reach();
    return kind;
}

DocumentKind documentKind(QStringView text)
{
    return documentKind(text, nullptr);
}

bool isTextDocumentName(const QString &fileName)
{
    return fileName.endsWith(QLatin1StringView(".txt"), Qt::CaseInsensitive);
}

} // namespace vorni
