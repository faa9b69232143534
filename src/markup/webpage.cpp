#include "file/charset.h"
#include "markup/markupmodule.h"

#include <QUrl>

#include <algorithm>

namespace vorni {

namespace {

// Where the start tag "<name" begins at or after from, letter case ignored; a longer
// name such as "<header" does not count. -1 when there is none.
qsizetype findStartTag(const QString &page, QLatin1String name, qsizetype from = 0)
{
    const QString open = QLatin1Char('<') + name;
    for (qsizetype at = page.indexOf(open, from, Qt::CaseInsensitive); at >= 0;
         at = page.indexOf(open, at + 1, Qt::CaseInsensitive)) {
        const qsizetype after = at + open.size();
        if (after == page.size())
            return -1;
        const QChar c = page.at(after);
        if (c == QLatin1Char('>') || c == QLatin1Char('/') || c.isSpace())
            return at;
    }
    return -1;
}

} // namespace

QString MarkupModule::CharsetName(TextEncoding encoding)
{
    return charsetName(encoding);
}

QString MarkupModule::CharsetDeclaration(TextEncoding encoding)
{
    return QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") + CharsetName(encoding)
        + QStringLiteral("\">\r\n");
}

QString MarkupModule::WithBaseHref(const QString &page, const QString &folder)
{
    // Only a base with an address of its own stands in the way; one that names just
    // a target leaves the address to ours.
    for (qsizetype at = findStartTag(page, QLatin1String("base")); at >= 0;
         at = findStartTag(page, QLatin1String("base"), at + 1)) {
        const qsizetype close = page.indexOf(QLatin1Char('>'), at);
        const QStringView tag = QStringView(page).mid(at, close < 0 ? -1 : close - at);
        if (tag.contains(QLatin1String("href"), Qt::CaseInsensitive))
            return page;
    }
    QString url = QUrl::fromLocalFile(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'))
                      .toString(QUrl::FullyEncoded);
    const QString base = QStringLiteral("<base href=\"") + url.toHtmlEscaped() + QStringLiteral("\">");
    // Just after the end of the tag that starts at start, or -1.
    const auto after = [&page](qsizetype start) {
        const qsizetype close = start < 0 ? -1 : page.indexOf(QLatin1Char('>'), start);
        return close < 0 ? qsizetype(-1) : close + 1;
    };
    qsizetype at = after(findStartTag(page, QLatin1String("head")));
    if (at < 0) {
        // Anything before the doctype would put the browser in quirks mode.
        at = std::max<qsizetype>(0, after(page.indexOf(QLatin1String("<!doctype"), 0, Qt::CaseInsensitive)));
        at = std::max(at, after(findStartTag(page, QLatin1String("html"), at)));
    }
    return QString(page).insert(at, base);
}

} // namespace vorni
