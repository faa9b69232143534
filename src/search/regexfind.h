#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <optional>

namespace vorni {

// Regular-expression search, one engine for the editor's Find and the search in a
// folder, so that both find the same occurrences in the same text.
//
// The text searched is the editor contract's: every line break is CR LF. The pattern
// is Perl's as QRegularExpression (PCRE2) reads it, with these fixed:
//   - ^ and $ match at the start and end of every line, . matches no line break, and
//     a line break is matched by \R, \r\n or \s (not by \n alone: that is half of one);
//   - \w, \d, \b and the POSIX classes know every script (Unicode properties);
//   - case is ignored unless matchCase;
//   - with wholeWord an occurrence must begin and end at a word boundary by the plain
//     search's rule (isWordBoundaryAt, search/textmatch.h).
// An empty match, or one that would begin or end between the CR and the LF of a line
// break, is no occurrence; the search goes on from the next position.
// A RegexFind is not to be shared between threads: make one for each.
class RegexFind
{
public:
    // A refused pattern or replacement: the reason, and where it was seen, in
    // characters of the text the user typed, from 0.
    struct Error
    {
        QString message;
        qsizetype offset = 0;
    };

    RegexFind(const QString &pattern, bool matchCase, bool wholeWord);

    bool isValid() const { return !m_error; }
    const std::optional<Error> &error() const { return m_error; }
    // The pattern's capturing groups.
    int groupCount() const;

    struct Match
    {
        qsizetype start = -1;
        qsizetype length = 0;
        QRegularExpressionMatch detail;
        bool found() const { return start >= 0; }
        qsizetype end() const { return start + length; }
    };

    // A text searched again and again (a document's): checked once for what PCRE2
    // would otherwise check at every search, reading the text to its end each time
    // (a lone surrogate, which no search matches around). It views text, which must
    // outlive it unchanged.
    class Subject
    {
    public:
        explicit Subject(QStringView text) : m_text(text), m_valid(text.isValidUtf16()) {}
        QStringView text() const { return m_text; }

    private:
        friend class RegexFind;
        QStringView m_text;
        bool m_valid;
    };

    // The first occurrence that begins at or after from and ends by to (both clamped
    // to the text). The pattern sees the whole text, so lookarounds and anchors look
    // past the range. Nothing for an invalid pattern.
    Match next(QStringView text, qsizetype from, qsizetype to) const;
    Match next(const Subject &subject, qsizetype from, qsizetype to) const;
    // The last occurrence that begins between lo and top and ends by to.
    Match last(QStringView text, qsizetype lo, qsizetype top, qsizetype to) const;
    // The last of the occurrences found one after another from lo (each search going
    // on where the one before ended, as a replacement of all of them does) that ends
    // by to: an upward search finds what a downward one would, in reverse order.
    Match previous(const Subject &subject, qsizetype lo, qsizetype to) const;

private:
    Match first(QStringView text, qsizetype from, qsizetype to, QRegularExpression::MatchOptions options) const;

    QRegularExpression m_re;
    bool m_wholeWord = false;
    std::optional<Error> m_error;
};

// The replacement text of a regular-expression replace: \1 to \9 stand for the text of
// that group (empty where it took no part in the match), \0 for the whole occurrence,
// \n for a line break (CR LF, the contract's), \t for a tab and \\ for one backslash;
// a backslash before anything else stands for itself. A group the pattern does not
// have is refused, with the position of its backslash.
class RegexReplacement
{
public:
    RegexReplacement(const QString &text, int groupCount);

    bool isValid() const { return !m_error; }
    const std::optional<RegexFind::Error> &error() const { return m_error; }
    // The text that replaces the occurrence m (found by the RegexFind this was made for).
    QString expand(const RegexFind::Match &m) const;

private:
    struct Part
    {
        QString literal;
        int group = -1; // -1: the literal
    };
    QList<Part> m_parts;
    std::optional<RegexFind::Error> m_error;
};

} // namespace vorni
