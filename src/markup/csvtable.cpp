#include "markup/markupmodule.h"

#include "platform/textfile.h"

namespace vorni {

namespace {

void emitCell(QString &out, QStringView cell)
{
    out += QLatin1String("<td>");
    out += cell;
    out += QLatin1String("</td>\r\n");
}

// The scanner's three states: outside quotes, inside a quoted stretch, and just after
// the first quote of a doubled pair inside one.
void appendCells(QString &out, QStringView line, QString &cell)
{
    enum class State { Outside, Inside, Pending };
    State state = State::Outside;
    cell.clear();
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        const bool quote = c == QLatin1Char('"');
        switch (state) {
        case State::Outside:
            if (quote) {
                state = State::Inside;
            } else if (c == QLatin1Char(',')) {
                emitCell(out, cell);
                cell.clear();
            } else {
                cell += c;
            }
            break;
        case State::Inside:
            if (quote) {
                if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                    cell += c;
                    state = State::Pending;
                } else {
                    state = State::Outside;
                }
            } else {
                cell += c;
            }
            break;
        case State::Pending:
            // Always the second quote of the pair: dropped.
            state = State::Inside;
            break;
        }
    }
    if (!cell.isEmpty())
        emitCell(out, cell);
}

} // namespace

QString MarkupModule::CsvLineToCells(QStringView line)
{
    QString out;
    QString cell;
    appendCells(out, line, cell);
    return out;
}

QString MarkupModule::CsvTextToTable(QStringView text, const QString &tableAttributes,
                                     const QString &caption, const QString &captionAlignment)
{
    QString out;
    // Cells grow the text by their tags; reserving once keeps large files to one copy.
    out.reserve(text.size() + text.size() / 2 + 64);
    out += QLatin1String("<table") + tableAttributes + QLatin1String(">\r\n");
    if (!caption.isEmpty()) {
        if (!captionAlignment.isEmpty())
            out += QLatin1String("<caption align = \"") + captionAlignment + QLatin1String("\">");
        else
            out += QLatin1String("<caption>");
        out += caption + QLatin1String("</caption>\r\n");
    }
    QString cell;
    const qsizetype n = text.size();
    qsizetype begin = 0;
    while (begin < n) {
        qsizetype end = begin;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        appendCells(out, text.sliced(begin, end - begin), cell);
        out += QLatin1String("<tr>\r\n");
        if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n'))
            ++end;
        begin = end + 1;
    }
    out += QLatin1String("</table>\r\n");
    return out;
}

QString MarkupModule::CsvFileToTable(const QString &path, const QString &tableAttributes,
                                     const QString &caption, const QString &captionAlignment)
{
    const DecodedText file = readTextFile(path, false);
    return CsvTextToTable(file.text, tableAttributes, caption, captionAlignment);
}

} // namespace vorni
