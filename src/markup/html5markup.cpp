#include "markup/html5markup.h"

#include "file/charset.h"

#include <QStringList>

namespace vorni::html5 {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString styled(const char *element, const QString &declarations, const QString &text)
{
    const QString name = QLatin1String(element);
    return QLatin1Char('<') + name + QStringLiteral(" style=\"") + declarations + QStringLiteral("\">") + text
        + QStringLiteral("</") + name + QLatin1Char('>') + kCrLf;
}


} // namespace

const QString kBlinkMarker = QStringLiteral(".blink");
const QString kBlinkRules = QStringLiteral(
    ".blink { animation: blink 1s step-end infinite; }\r\n"
    "@keyframes blink { 50% { visibility: hidden; } }\r\n"
    "@media (prefers-reduced-motion: reduce) { .blink { animation: none; } }\r\n");
const QString kScrollMarker = QStringLiteral(".marquee");
const QString kScrollRules = QStringLiteral(
    ".marquee { overflow: hidden; white-space: nowrap; }\r\n"
    ".marquee > span { display: inline-block; padding-left: 100%; animation: marquee 10s linear infinite; }\r\n"
    "@keyframes marquee { to { transform: translateX(-100%); } }\r\n"
    "@media (prefers-reduced-motion: reduce) { .marquee > span { padding-left: 0; animation: none; } }\r\n");

QString cssColour(qint32 colour)
{
    auto hex2 = [](int v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); };
    return QLatin1Char('#') + hex2(colour) + hex2(colour >> 8) + hex2(colour >> 16);
}

QString fontSizeKeyword(int size)
{
    static const char *const keywords[] = {"x-small", "small", "medium", "large", "x-large", "xx-large", "xxx-large"};
    if (size < 1 || size > 7)
        return QString();
    return QLatin1String(keywords[size - 1]);
}

QString cssUrl(const QString &reference)
{
    // The reference is a URL already, its own escapes included; only what would end the
    // quoted url() early is escaped further.
    QString escaped = reference;
    for (const auto &[c, code] : {std::pair{u'\'', "%27"}, {u'"', "%22"}, {u'(', "%28"}, {u')', "%29"}, {u'\\', "%5C"}})
        escaped.replace(QChar(c), QLatin1String(code));
    return QStringLiteral("url('") + escaped + QStringLiteral("')");
}

QString centered(const QString &text)
{
    return styled("div", QStringLiteral("text-align: center"), text);
}

QString alignedParagraph(const QString &text, const QString &alignment)
{
    const QString align = alignment.toLower();
    if (align != QLatin1String("left") && align != QLatin1String("center") && align != QLatin1String("right"))
        return QString();
    return styled("p", QStringLiteral("text-align: ") + align, text);
}

QString clearingBreak(const QString &clear)
{
    const QString value = clear.toLower();
    QString side;
    if (value == QLatin1String("left") || value == QLatin1String("right"))
        side = value;
    else if (value == QLatin1String("all"))
        side = QStringLiteral("both");
    else
        return QString();
    return QStringLiteral("<br style=\"clear: ") + side + QStringLiteral("\">") + kCrLf;
}

QString horizontalRule(int thickness, int width, Alignment alignment, bool noShade)
{
    QStringList style;
    if (thickness > 2)
        style << QStringLiteral("height: %1px").arg(thickness - 2);
    else if (thickness == 1)
        style << QStringLiteral("border-bottom-width: 0");
    if (width != 100)
        style << QStringLiteral("width: %1%").arg(width);
    if (alignment == Alignment::Left)
        style << QStringLiteral("margin-left: 0") << QStringLiteral("margin-right: auto");
    else if (alignment == Alignment::Right)
        style << QStringLiteral("margin-left: auto") << QStringLiteral("margin-right: 0");
    if (noShade)
        style << QStringLiteral("border-style: solid") << QStringLiteral("background-color: gray");
    if (style.isEmpty())
        return QStringLiteral("<hr>") + kCrLf;
    return QStringLiteral("<hr style=\"") + style.join(QStringLiteral("; ")) + QStringLiteral("\">") + kCrLf;
}

QString fontSize(const QString &text, int size)
{
    const QString keyword = fontSizeKeyword(size);
    if (keyword.isEmpty())
        return QString();
    return styled("span", QStringLiteral("font-size: ") + keyword, text);
}

QString fontColour(const QString &text, qint32 colour)
{
    return styled("span", QStringLiteral("color: ") + cssColour(colour), text);
}

QString image(const QString &source, const QString &alt, QSize size, Alignment alignment)
{
    if (source.isEmpty())
        return QString();
    QString tag = QStringLiteral("<img src=\"") + source + QStringLiteral("\" alt=\"") + alt.toHtmlEscaped() + QLatin1Char('"');
    if (size.isValid() && !size.isEmpty())
        tag += QStringLiteral(" width=\"%1\" height=\"%2\"").arg(size.width()).arg(size.height());
    // As browsers show an aligned picture: beside the text, a little apart from it.
    if (alignment == Alignment::Left)
        tag += QStringLiteral(" style=\"float: left; margin-right: 3px\"");
    else if (alignment == Alignment::Right)
        tag += QStringLiteral(" style=\"float: right; margin-left: 3px\"");
    return tag + QLatin1Char('>');
}

QString jumpTarget(const QString &name, const QString &text)
{
    return QStringLiteral("<a id=\"") + name + QStringLiteral("\">") + text + QStringLiteral("</a>") + kCrLf;
}

QString sound(const QString &soundFile)
{
    if (soundFile.isEmpty())
        return QString();
    return QStringLiteral("<audio src=\"") + soundFile + QStringLiteral("\" controls loop></audio>") + kCrLf;
}

QString charsetDeclaration(TextEncoding encoding)
{
    return QStringLiteral("<meta charset=\"") + charsetName(encoding) + QStringLiteral("\">") + kCrLf;
}

QString body(const QString &declarations, const QString &text)
{
    return styled("body", declarations, text);
}

QString blinking(const QString &text)
{
    return QStringLiteral("<span class=\"blink\">") + text + QStringLiteral("</span>") + kCrLf;
}

QString scrolling(const QString &text)
{
    return QStringLiteral("<div class=\"marquee\"><span>") + text + QStringLiteral("</span></div>") + kCrLf;
}

} // namespace vorni::html5
