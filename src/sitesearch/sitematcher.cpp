#include "sitesearch/sitematcher.h"

namespace vorni {

namespace {

// A search text typed with line breaks (pasted) looks for line breaks, whichever kind.
QString linesAs(const QString &text, QStringView lineBreak)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0x2028) || c == QChar(0x2029)) {
            out += lineBreak;
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

Qt::CaseSensitivity caseOf(const SiteQuery &q)
{
    return q.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

} // namespace

QString withCrLf(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 32 + 16);
    qsizetype from = 0;
    for (qsizetype i = text.indexOf(QLatin1Char('\n')); i >= 0; i = text.indexOf(QLatin1Char('\n'), from)) {
        out += text.sliced(from, i - from);
        out += QLatin1String("\r\n");
        from = i + 1;
    }
    out += text.sliced(from);
    return out;
}

SiteMatcher::SiteMatcher(const SiteQuery &query)
    : m_query(query),
      m_lf(linesAs(query.text, u"\n"), caseOf(query)),
      m_crlf(linesAs(query.text, u"\r\n"), caseOf(query))
{
    if (query.regex) {
        m_regex.emplace(query.text, query.matchCase, query.wholeWord);
        m_template.emplace(query.replacement, m_regex->groupCount());
    }
}

std::optional<RegexFind::Error> SiteMatcher::patternError() const
{
    return m_regex ? m_regex->error() : std::nullopt;
}

std::optional<RegexFind::Error> SiteMatcher::replacementError() const
{
    return m_template ? m_template->error() : std::nullopt;
}

template <class Visit>
void SiteMatcher::forEach(QStringView text, LineBreaks breaks, Visit visit) const
{
    if (m_query.text.isEmpty())
        return;
    if (m_regex) {
        Q_ASSERT(breaks == LineBreaks::CrLf);
        for (RegexFind::Match m = m_regex->next(text, 0, text.size()); m.found();
             m = m_regex->next(text, m.end(), text.size()))
            visit(m.start, m.length, &m);
        return;
    }
    const TextNeedle &needle = breaks == LineBreaks::Lf ? m_lf : m_crlf;
    const qsizetype n = needle.text.size();
    for (qsizetype i = needle.in(text, 0); i >= 0; ) {
        if (!m_query.wholeWord || (isWordBoundaryAt(text, i) && isWordBoundaryAt(text, i + n))) {
            visit(i, n, nullptr);
            i = needle.in(text, i + n);
        } else {
            i = needle.in(text, i + 1);
        }
    }
}

QList<SiteMatcher::Occurrence> SiteMatcher::find(QStringView text, LineBreaks breaks) const
{
    QList<Occurrence> found;
    forEach(text, breaks, [&](qsizetype start, qsizetype length, const RegexFind::Match *) {
        found.append({start, length, QString()});
    });
    return found;
}

QList<SiteMatcher::Occurrence> SiteMatcher::replacements(QStringView text, LineBreaks breaks) const
{
    QList<Occurrence> found;
    forEach(text, breaks, [&](qsizetype start, qsizetype length, const RegexFind::Match *m) {
        found.append({start, length, m ? m_template->expand(*m) : m_query.replacement});
    });
    return found;
}

QString SiteMatcher::replaced(QStringView text, LineBreaks breaks, qsizetype &count) const
{
    QString out;
    count = 0;
    qsizetype from = 0;
    forEach(text, breaks, [&](qsizetype start, qsizetype length, const RegexFind::Match *m) {
        if (count == 0)
            out.reserve(text.size() + text.size() / 16);
        out += text.sliced(from, start - from);
        out += m ? m_template->expand(*m) : m_query.replacement;
        from = start + length;
        ++count;
    });
    if (count == 0)
        return text.toString();
    out += text.sliced(from);
    return out;
}

} // namespace vorni
