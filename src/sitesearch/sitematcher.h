#pragma once

#include "search/regexfind.h"
#include "search/textmatch.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace vorni {

// What the user asks of a search in a folder.
struct SiteQuery
{
    QString text;
    QString replacement;
    bool matchCase = false;
    bool wholeWord = false;
    bool regex = false;
};

// How a text holds its line breaks: one '\n' each (a file read with its line ends
// normalised), or CR LF (the editor contract's).
enum class LineBreaks { Lf, CrLf };

// A query made ready to match: the plain rules of the editor's Find (TextNeedle, the
// whole-word boundary) or the shared regular expressions (RegexFind, which run over
// text with CR LF line breaks). Matches are left to right and never overlap: each
// search goes on after the occurrence before, as Find Next and Replace All do. Not to
// be shared between threads: make one for each.
class SiteMatcher
{
public:
    explicit SiteMatcher(const SiteQuery &query);

    // A regular expression or its replacement that is refused; nothing for plain text.
    std::optional<RegexFind::Error> patternError() const;
    std::optional<RegexFind::Error> replacementError() const;
    bool isValid() const { return !patternError() && !m_query.text.isEmpty(); }
    const SiteQuery &query() const { return m_query; }
    // Regular expressions see the contract's text: give them CR LF line breaks.
    LineBreaks wantedBreaks() const { return m_regex ? LineBreaks::CrLf : LineBreaks::Lf; }

    struct Occurrence
    {
        qsizetype start = 0;
        qsizetype length = 0;
        QString replacement; // filled by replacements() only
    };
    // Every occurrence in text, whose line breaks are as breaks says (for a regular
    // expression they must be CR LF).
    QList<Occurrence> find(QStringView text, LineBreaks breaks) const;
    // The same, each with the text that replaces it.
    QList<Occurrence> replacements(QStringView text, LineBreaks breaks) const;
    // The text with every occurrence replaced; their number in count.
    QString replaced(QStringView text, LineBreaks breaks, qsizetype &count) const;

private:
    template <class Visit>
    void forEach(QStringView text, LineBreaks breaks, Visit visit) const;

    SiteQuery m_query;
    TextNeedle m_lf;
    TextNeedle m_crlf;
    std::optional<RegexFind> m_regex;
    std::optional<RegexReplacement> m_template;
};

// The text with every '\n' as CR LF.
QString withCrLf(QStringView text);

} // namespace vorni
