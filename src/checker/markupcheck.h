#pragma once

#include "checker/finding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <utility>

namespace vorni {

// The rules a page's markup is checked by: an HTML5 page (markup/documentkind.h) as
// HTML5, any other by the doctype at its top or, without one, as HTML 4.01
// Transitional, so that an old page is not told its every font is gone from HTML5.
struct MarkupRules
{
    // As the pane's title names them: "HTML5", "HTML 4.01 Transitional", "XHTML 1.0 Strict".
    QString name;
    // Tidy's options by their configuration names, as the command-line tool takes
    // them too ("--doctype transitional"): the one place the checker's rules are set.
    QList<std::pair<QByteArray, QByteArray>> tidyOptions;
};

MarkupRules markupRules(const QString &text);

// Runs libtidy over text (handed over as UTF-8, nothing read or written on disk,
// nothing printed) and gives its findings with their positions in text; line and
// column are left for TextLines::placeAll. Tidy's summaries and its notes on the
// document as a whole ("looks like HTML5") are no findings. A finding whose key
// messages::kTidyFindingTexts has is in those words, any other in tidy's. When tidy
// cannot check the page, one error at position 0 says so. Once *cancel is set, tidy
// is handed the end of the text and the result means nothing.
QList<Finding> checkMarkup(const QString &text, const MarkupRules &rules, const std::atomic_bool *cancel = nullptr);

} // namespace vorni
