#include "checker/checker.h"

#include "checker/markupcheck.h"
#include "checker/referencecheck.h"
#include "checker/textlines.h"

#include <QFileInfo>
#include <algorithm>
#include <future>

namespace vorni {

qsizetype CheckReport::count(FindingKind kind) const
{
    return std::count_if(findings.cbegin(), findings.cend(), [kind](const Finding &f) { return f.kind == kind; });
}

CheckReport checkPage(const CheckRequest &request, const std::atomic_bool *cancel)
{
    CheckReport report;
    const MarkupRules rules = markupRules(request.text);
    report.rules = rules.name;
    // The page's own scan beside tidy's, on a thread of its own: the user waits for
    // the longer of the two only.
    std::future<QList<Finding>> references = std::async(std::launch::async, [&request, cancel] {
        QList<Finding> found;
        if (!request.pagePath.isEmpty())
            found = checkLocalReferences(request.text, QFileInfo(request.pagePath).absolutePath(), cancel);
        if (const auto charset = checkCharsetDeclaration(request.text, request.encoding))
            found << *charset;
        return found;
    });
    report.findings = checkMarkup(request.text, rules, cancel);
    report.findings << references.get();
    TextLines(request.text).placeAll(report.findings);
    return report;
}

} // namespace vorni
