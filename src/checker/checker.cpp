#include "checker/checker.h"

#include "checker/markupcheck.h"
#include "checker/referencecheck.h"
#include "checker/textlines.h"

#include <QFileInfo>
#include <algorithm>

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
    report.findings = checkMarkup(request.text, rules, cancel);
    if (!request.pagePath.isEmpty())
        report.findings << checkLocalReferences(request.text, QFileInfo(request.pagePath).absolutePath(), cancel);
    if (const auto charset = checkCharsetDeclaration(request.text, request.encoding))
        report.findings << *charset;
    TextLines(request.text).placeAll(report.findings);
    return report;
}

} // namespace vorni
