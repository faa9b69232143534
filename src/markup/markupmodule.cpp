#include "markup/markupmodule.h"

namespace vorni {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString wrap(const char *open, const QString &text, const char *close, bool lineEnd)
{
    QString s = QLatin1String(open) + text + QLatin1String(close);
    if (lineEnd)
        s += kCrLf;
    return s;
}

QString bodyWith(const char *attribute, const QString &text, qint32 colour)
{
    return MarkupModule::BodyOpen() + QLatin1String(attribute) + QLatin1String(" = ")
        + MarkupModule::ColorAttribute(colour) + MarkupModule::BodyClose(text);
}

} // namespace

QString MarkupModule::WrapBold(const QString &text) { return wrap("<b>", text, "</b>", false); }
QString MarkupModule::WrapUnderline(const QString &text) { return wrap("<u>", text, "</u>", true); }
QString MarkupModule::WrapItalic(const QString &text) { return wrap("<i>", text, "</i>", true); }
QString MarkupModule::WrapPre(const QString &text) { return wrap("<pre>", text, "</pre>", true); }
QString MarkupModule::WrapHtml(const QString &text) { return wrap("<html>", text, "</html>", true); }
QString MarkupModule::WrapTitle(const QString &text) { return wrap("<title>", text, "</title>", true); }
QString MarkupModule::WrapBlink(const QString &text) { return wrap("<blink>", text, "</blink>", true); }
QString MarkupModule::WrapCenter(const QString &text) { return wrap("<center>", text, "</center>", true); }
QString MarkupModule::WrapAddress(const QString &text) { return wrap("<address>", text, "</address>", true); }
QString MarkupModule::WrapComment(const QString &text) { return wrap("<!-- ", text, " -->", true); }
QString MarkupModule::HeadBlock() { return QStringLiteral("<head></head>") + kCrLf; }
QString MarkupModule::BodyOpen() { return QStringLiteral("<body "); }
QString MarkupModule::BodyClose(const QString &text) { return wrap(">", text, "</body>", true); }

QString MarkupModule::HeadingTag(qint16 level, const QString &text)
{
    if (level < 1 || level > 6)
        return QString();
    const QString n = QString::number(level);
    return QStringLiteral("<h") + n + QLatin1Char('>') + text + QStringLiteral("</h") + n + QLatin1Char('>');
}

QString MarkupModule::EscapeMark(const QString &mark)
{
    if (mark == QLatin1String("<"))
        return QStringLiteral("&lt;");
    if (mark == QLatin1String(">"))
        return QStringLiteral("&gt;");
    if (mark == QLatin1String("&"))
        return QStringLiteral("&amp;");
    if (mark == QLatin1String("\""))
        return QStringLiteral("&quot;");
    return QString();
}

QString MarkupModule::LineBreak(const std::optional<QString> &clear)
{
    if (!clear)
        return QStringLiteral("<br>") + kCrLf;
    const QString value = clear->toLower();
    if (value == QLatin1String("left") || value == QLatin1String("all") || value == QLatin1String("right"))
        return QStringLiteral("<br clear = \"") + value + QStringLiteral("\">") + kCrLf;
    return QString();
}

QString MarkupModule::Paragraph(const std::optional<QString> &text, const std::optional<QString> &alignment)
{
    if (!text || !alignment)
        return QStringLiteral("<p>") + kCrLf;
    const QString align = alignment->toLower();
    if (align != QLatin1String("left") && align != QLatin1String("center") && align != QLatin1String("right"))
        return QString();
    return QStringLiteral("<p align = \"") + align + QStringLiteral("\">") + *text + QStringLiteral("</p>") + kCrLf;
}

QString MarkupModule::HorizontalRule(const std::optional<QString> &attributes)
{
    if (!attributes)
        return QStringLiteral("<Hr>") + kCrLf;
    return QStringLiteral("<hr") + *attributes + QLatin1Char('>') + kCrLf;
}

QString MarkupModule::CharAt(const QString &text, int position)
{
    if (position < 1 || position > text.size())
        return QString();
    return QString(text[position - 1]);
}

QString MarkupModule::ColorAttribute(qint32 colour)
{
    auto hex2 = [](int v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); };
    const int red = colour & 0xFF;
    const int green = (colour / 256) & 0xFF;
    const int blue = (colour / 65536) & 0xFF;
    return QStringLiteral("\"#") + hex2(red) + hex2(green) + hex2(blue) + QLatin1Char('"');
}

QString MarkupModule::BodyLinkColor(const QString &text, qint32 colour) { return bodyWith("link", text, colour); }
QString MarkupModule::BodyTextColor(const QString &text, qint32 colour) { return bodyWith("text", text, colour); }
QString MarkupModule::BodyVisitedLinkColor(const QString &text, qint32 colour) { return bodyWith("vlink", text, colour); }
QString MarkupModule::BodyActiveLinkColor(const QString &text, qint32 colour) { return bodyWith("alink", text, colour); }
QString MarkupModule::BodyBackgroundColor(const QString &text, qint32 colour) { return bodyWith("bgcolor", text, colour); }

QString MarkupModule::FontColorTag(const QString &text, qint32 colour)
{
    return QStringLiteral("<font color = ") + ColorAttribute(colour) + QLatin1Char('>') + text
        + QStringLiteral("</font>") + kCrLf;
}

QString MarkupModule::FontSizeTag(const QString &text, qint16 size, const std::optional<QString> &sign)
{
    if (size < 1 || size > 7)
        return QString();
    if (m_baseFontSize == 0)
        m_baseFontSize = 3;
    const int base = m_baseFontSize;
    QString start = QStringLiteral("<font size = ");
    if (sign && *sign == QLatin1String("-") && size < base)
        start += QLatin1Char('-');
    else if (sign && *sign == QLatin1String("+") && base + size < 8)
        start += QLatin1Char('+');
    return start + QString::number(size) + QLatin1Char('>') + text + QStringLiteral("</font>") + kCrLf;
}

QString MarkupModule::BaseFontTag(qint16 size)
{
    if (size < 1 || size > 7)
        return QString();
    m_baseFontSize = size;
    return QStringLiteral("<basefont size = ") + QString::number(size) + QLatin1Char('>') + kCrLf;
}

qint16 MarkupModule::FontSizeLevel(qint16 size, const std::optional<QString> &sign)
{
    if (size < 1 || size > 7)
        return 0;
    if (m_baseFontSize == 0)
        m_baseFontSize = 3;
    const qint16 base = m_baseFontSize;
    if (sign && *sign == QLatin1String("-") && size < base)
        return qint16(base - size);
    if (sign && *sign == QLatin1String("+") && base + size < 8)
        return qint16(base + size);
    return size;
}

bool MarkupModule::SetBaseFontSize(qint16 size)
{
    if (size < 1 || size > 7)
        return false;
    m_baseFontSize = size;
    return true;
}

QString MarkupModule::ImageTag(const QString &fileName, const QString &attributes)
{
    if (fileName.isEmpty())
        return QString();
    return QStringLiteral("<img src = \"") + fileName + QLatin1Char('"') + attributes + QLatin1Char('>');
}

QString MarkupModule::LinkTag(const QString &target, const QString &text)
{
    if (target.isEmpty())
        return QString();
    return QStringLiteral("<a href = \"") + target + QStringLiteral("\">") + text + QStringLiteral("</a>") + kCrLf;
}

QString MarkupModule::AnchorName(const QString &name, const QString &text)
{
    return QStringLiteral("<a name = \"") + name + QStringLiteral("\">") + text + QStringLiteral("</a>") + kCrLf;
}

QString MarkupModule::BackgroundSound(const QString &soundFile)
{
    if (soundFile.isEmpty())
        return QString();
    return QStringLiteral("<bgsound src = \"") + soundFile + QStringLiteral("\" loop = INFINITE>") + kCrLf;
}

QString MarkupModule::BodyBackgroundImage(const QString &imageFile, bool fixed)
{
    if (imageFile.isEmpty())
        return QString();
    QString s = QStringLiteral("<body background = \"") + imageFile + QLatin1Char('"');
    if (fixed)
        s += QStringLiteral(" bgproperty = \"fixed\"");
    return s + QStringLiteral("></body>") + kCrLf;
}

} // namespace vorni
