#include "file/charset.h"

#include <QRegularExpression>

namespace vorni {

QString charsetName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Cp932: return QStringLiteral("Shift_JIS");
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: return QStringLiteral("UTF-8");
    case TextEncoding::EucJp: return QStringLiteral("EUC-JP");
    case TextEncoding::Iso2022Jp: return QStringLiteral("ISO-2022-JP");
    }
    return QString();
}

std::optional<TextEncoding> encodingOfCharset(QStringView name)
{
    const QString n = name.trimmed().toString().toLower().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    if (n == QLatin1String("shiftjis") || n == QLatin1String("sjis") || n == QLatin1String("xsjis")
        || n == QLatin1String("windows31j") || n == QLatin1String("cp932") || n == QLatin1String("ms932")
        || n == QLatin1String("mskanji") || n == QLatin1String("csshiftjis"))
        return TextEncoding::Cp932;
    if (n == QLatin1String("utf8"))
        return TextEncoding::Utf8;
    if (n == QLatin1String("eucjp") || n == QLatin1String("xeucjp") || n == QLatin1String("cseucpkdfmtjapanese"))
        return TextEncoding::EucJp;
    if (n == QLatin1String("iso2022jp") || n == QLatin1String("csiso2022jp"))
        return TextEncoding::Iso2022Jp;
    return std::nullopt;
}

namespace {

// The head of a page (up to "</head" or, without one, "<body") with its comments
// blanked out, so that nothing commented out counts; positions stay those of text.
QString headOutsideComments(QStringView text)
{
    const auto endIn = [](QStringView part) {
        qsizetype end = part.indexOf(QLatin1String("</head"), 0, Qt::CaseInsensitive);
        return end >= 0 ? end : part.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    };
    qsizetype end = endIn(text);
    QString head;
    for (qsizetype at = 0;;) {
        const qsizetype comment = text.indexOf(QLatin1String("<!--"), at);
        if (comment < 0 || (end >= 0 && end < comment)) {
            head += text.sliced(at, (end < 0 ? text.size() : end) - at);
            return head;
        }
        head += text.sliced(at, comment - at);
        const qsizetype close = text.indexOf(QLatin1String("-->"), comment + 4);
        at = close < 0 ? text.size() : close + 3;
        head += QString(at - comment, QLatin1Char(' '));
        if (end >= 0 && end < at) {
            // That end was commented out: the head goes on.
            const qsizetype next = endIn(text.sliced(at));
            end = next < 0 ? -1 : at + next;
        }
    }
}

} // namespace

std::optional<CharsetDeclaration> findCharsetDeclaration(QStringView text)
{
    const QString head = headOutsideComments(text);
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:\\-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression contentType(QStringLiteral("http-equiv\\s*=\\s*[\"']?\\s*content-type"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression direct(QStringLiteral("<meta\\s+([^>]*\\s)?charset\\s*="), QRegularExpression::CaseInsensitiveOption);
    for (auto it = meta.globalMatch(head); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString tag = m.captured();
        if (!direct.match(tag).hasMatch() && !contentType.match(tag).hasMatch())
            continue;
        const QRegularExpressionMatch c = charset.match(tag);
        if (!c.hasMatch())
            continue;
        return CharsetDeclaration{m.capturedStart() + c.capturedStart(1), c.capturedLength(1), c.captured(1)};
    }
    return std::nullopt;
}

} // namespace vorni
