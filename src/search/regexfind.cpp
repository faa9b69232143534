#include "search/regexfind.h"

#include "search/textmatch.h"

#include <algorithm>

namespace vorni {

namespace {

// The contract's text has CR LF line ends; PCRE2 is told so, for ^, $ and '.'.
const QString kNewlines = QStringLiteral("(*CRLF)");

// A subject found valid needs no check at every match; an invalid one keeps PCRE2's,
// which then refuses to match at all.
QRegularExpression::MatchOptions checkedOnce(bool valid)
{
    return valid ? QRegularExpression::DontCheckSubjectStringMatchOption : QRegularExpression::NoMatchOption;
}

bool insideLineBreak(QStringView text, qsizetype pos)
{
    return pos > 0 && pos < text.size() && text[pos - 1] == QLatin1Char('\r') && text[pos] == QLatin1Char('\n');
}

} // namespace

RegexFind::RegexFind(const QString &pattern, bool matchCase, bool wholeWord) : m_wholeWord(wholeWord)
{
    QRegularExpression::PatternOptions options = QRegularExpression::MultilineOption
                                                 | QRegularExpression::UseUnicodePropertiesOption;
    if (!matchCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    m_re = QRegularExpression(kNewlines + pattern, options);
    if (pattern.isEmpty()) {
        m_error = Error{QStringLiteral("empty pattern"), 0};
    } else if (!m_re.isValid()) {
        const qsizetype at = std::clamp<qsizetype>(m_re.patternErrorOffset() - kNewlines.size(), 0, pattern.size());
        m_error = Error{m_re.errorString(), at};
    }
}

int RegexFind::groupCount() const
{
    return m_error ? 0 : m_re.captureCount();
}

RegexFind::Match RegexFind::next(QStringView text, qsizetype from, qsizetype to) const
{
    return first(text, from, to, QRegularExpression::NoMatchOption);
}

RegexFind::Match RegexFind::next(const Subject &subject, qsizetype from, qsizetype to) const
{
    return first(subject.m_text, from, to, checkedOnce(subject.m_valid));
}

RegexFind::Match RegexFind::last(QStringView text, qsizetype lo, qsizetype top, qsizetype to) const
{
    Match found;
    for (Match m = next(text, lo, to); m.found() && m.start <= top; m = next(text, m.start + 1, to))
        found = std::move(m);
    return found;
}

RegexFind::Match RegexFind::previous(const Subject &subject, qsizetype lo, qsizetype to) const
{
    const QRegularExpression::MatchOptions options = checkedOnce(subject.m_valid);
    Match found;
    for (Match m = first(subject.m_text, lo, to, options); m.found(); m = first(subject.m_text, m.end(), to, options))
        found = std::move(m);
    return found;
}

RegexFind::Match RegexFind::first(QStringView text, qsizetype from, qsizetype to,
                                  QRegularExpression::MatchOptions options) const
{
    if (m_error)
        return {};
    to = std::clamp<qsizetype>(to, 0, text.size());
    for (from = std::max<qsizetype>(from, 0); from <= to;) {
        QRegularExpressionMatch m = m_re.match(text, from, QRegularExpression::NormalMatch, options);
        if (!m.hasMatch())
            return {};
        const qsizetype start = m.capturedStart(0);
        const qsizetype end = m.capturedEnd(0);
        if (start >= to)
            return {};
        const bool taken = end > start && end <= to && !insideLineBreak(text, start) && !insideLineBreak(text, end)
                           && (!m_wholeWord || (isWordBoundaryAt(text, start) && isWordBoundaryAt(text, end)));
        if (taken)
            return {start, end - start, std::move(m)};
        from = start + 1;
    }
    return {};
}

RegexReplacement::RegexReplacement(const QString &text, int groupCount)
{
    QString literal;
    const auto flush = [&] {
        if (!literal.isEmpty())
            m_parts.append({std::exchange(literal, QString()), -1});
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            literal += c;
            continue;
        }
        const QChar e = text[i + 1];
        if (e >= QLatin1Char('0') && e <= QLatin1Char('9')) {
            const int group = e.unicode() - '0';
            if (group > groupCount && !m_error)
                m_error = RegexFind::Error{QStringLiteral("no group %1 in the pattern").arg(group), i};
            flush();
            m_parts.append({QString(), group});
        } else if (e == QLatin1Char('n')) {
            literal += QLatin1String("\r\n");
        } else if (e == QLatin1Char('t')) {
            literal += QLatin1Char('\t');
        } else if (e == QLatin1Char('\\')) {
            literal += QLatin1Char('\\');
        } else {
            literal += c;
            literal += e;
        }
        ++i;
    }
    flush();
}

QString RegexReplacement::expand(const RegexFind::Match &m) const
{
    QString out;
    for (const Part &p : m_parts) {
        if (p.group < 0)
            out += p.literal;
        else
            out += m.detail.capturedView(p.group);
    }
    return out;
}

} // namespace vorni
