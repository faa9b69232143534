// CsvLineToCells against the plain reading of its state table, and the shape of its
// output: "<td>" + cell + "</td>" CR LF, again and again, with the cells' characters
// taken in order from the line.

#include "csvreference.h"
#include "fuzztext.h"
#include "markup/markupmodule.h"

using namespace vorni;
using namespace vorni::fuzz;

namespace {

// True when sub can be had from text by leaving characters out.
bool isSubsequence(const QString &sub, const QString &text)
{
    qsizetype j = 0;
    for (qsizetype i = 0; i < text.size() && j < sub.size(); ++i)
        if (text[i] == sub[j])
            ++j;
    return j == sub.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString line = consumeText(in, 4096);
    const QString cells = MarkupModule::CsvLineToCells(line);
    const QString story = QStringLiteral("line: ") + visible(line) + QStringLiteral("\ncells: ") + visible(cells);

    FUZZ_CHECK(cells == referenceCells(line), story + QStringLiteral("\nexpected: ") + visible(referenceCells(line)));

    // Without '<' or '>' in the line the output parses back unambiguously.
    if (!line.contains(QLatin1Char('<')) && !line.contains(QLatin1Char('>'))) {
        const QString open = QStringLiteral("<td>");
        const QString close = QStringLiteral("</td>\r\n");
        QString joined;
        qsizetype at = 0;
        qsizetype count = 0;
        while (at < cells.size()) {
            FUZZ_CHECK(cells.sliced(at).startsWith(open), story);
            const qsizetype end = cells.indexOf(close, at + open.size());
            FUZZ_CHECK(end >= 0, story);
            const QString cell = cells.mid(at + open.size(), end - at - open.size());
            FUZZ_CHECK(!cell.contains(QLatin1Char('<')), story);
            joined += cell;
            at = end + close.size();
            ++count;
        }
        FUZZ_CHECK(isSubsequence(joined, line), story);
        FUZZ_CHECK(count <= line.count(QLatin1Char(',')) + 1, story);
        if (line.isEmpty())
            FUZZ_CHECK(cells.isEmpty(), story);
    }
    return 0;
}
