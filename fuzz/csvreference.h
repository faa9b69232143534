#pragma once

// A second, deliberately plain reading of the CSV rules: the scanner's two flags and a
// 1-based walk with "the next character" being empty at the end of the line.

#include <QString>
#include <QStringList>
#include <cstdlib>

namespace vorni::fuzz {

inline QString referenceCells(const QString &line)
{
    QString out;
    QString cell;
    bool inQuotes = false;
    bool pendingQuote = false;
    const QString quote = QStringLiteral("\"");
    for (qsizetype pos = 1; pos <= line.size(); ++pos) {
        const QString ch = line.mid(pos - 1, 1);
        const QString next = line.mid(pos, 1);
        if (!inQuotes) {
            if (ch == quote) {
                inQuotes = true;
            } else if (ch == QLatin1String(",")) {
                out += QStringLiteral("<td>") + cell + QStringLiteral("</td>\r\n");
                cell = QString();
            } else {
                cell += ch;
            }
        } else if (!pendingQuote) {
            if (ch == quote && next == quote) {
                cell += quote;
                pendingQuote = true;
            } else if (ch == quote) {
                inQuotes = false;
            } else {
                cell += ch;
            }
        } else {
            // Pending: the character is the second quote of a doubled pair.
            if (ch != quote)
                std::abort();
            pendingQuote = false;
        }
    }
    if (!cell.isEmpty())
        out += QStringLiteral("<td>") + cell + QStringLiteral("</td>\r\n");
    return out;
}

// The lines of CSV text: a line ends at CR LF, a lone CR or a lone LF; a last line
// without a line end counts, an empty text has none.
inline QStringList referenceCsvLines(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (t.isEmpty())
        return {};
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t.split(QLatin1Char('\n'));
}

inline QString referenceTable(const QString &text, const QString &attributes, const QString &caption,
                              const QString &alignment)
{
    QString out = QStringLiteral("<table") + attributes + QStringLiteral(">\r\n");
    if (!caption.isEmpty()) {
        out += alignment.isEmpty() ? QStringLiteral("<caption>")
                                   : QStringLiteral("<caption align = \"") + alignment + QStringLiteral("\">");
        out += caption + QStringLiteral("</caption>\r\n");
    }
    for (const QString &line : referenceCsvLines(text))
        out += referenceCells(line) + QStringLiteral("<tr>\r\n");
    return out + QStringLiteral("</table>\r\n");
}

} // namespace vorni::fuzz
