#pragma once

#include "checker/finding.h"
#include "file/textformat.h"

#include <QList>
#include <QString>
#include <atomic>

namespace vorni {

// What a check is given: a copy of everything it reads, so that it can run on another
// thread while the user goes on typing.
struct CheckRequest
{
    // The editor's text (CR LF line ends, positions as the editor counts them).
    QString text;
    // The document's encoding, which its charset declaration must name.
    TextEncoding encoding = TextEncoding::Cp932;
    // The saved page's file; "" for a page never saved, whose references are not
    // checked since they have no folder to be found in.
    QString pagePath;
};

struct CheckReport
{
    // The markup the page was checked as: "HTML5", "HTML 4.01 Transitional", ...
    QString rules;
    // In text order, each with its line and column.
    QList<Finding> findings;

    qsizetype count(FindingKind kind) const;
};

// Checks a page: its markup (through libtidy, see markupcheck.h), its references to
// local files and its charset declaration. Touches nothing but the files it looks
// for, writes nothing and prints nothing. Once *cancel is set it ends soon, and the
// report means nothing.
CheckReport checkPage(const CheckRequest &request, const std::atomic_bool *cancel = nullptr);

} // namespace vorni
