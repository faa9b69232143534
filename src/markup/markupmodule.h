#pragma once

#include "file/charset.h"
#include "file/textformat.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace vorni {

// The HTML builders. Every builder is a function of its arguments and returns a new
// string; "" means there is nothing to insert. Texts are inserted unchanged (never
// escaped or trimmed). An absent optional argument is not the same as an empty one.
// The one piece of state is BaseFontSize, read and written only by the font size and
// base font members. The forms an HTML5 page gets instead are in html5markup.h.
class MarkupModule
{
public:
    // Element builders.
    static QString WrapBold(const QString &text);
    static QString WrapUnderline(const QString &text);
    static QString WrapItalic(const QString &text);
    static QString WrapPre(const QString &text);
    static QString WrapHtml(const QString &text);
    static QString WrapTitle(const QString &text);
    static QString WrapBlink(const QString &text);
    static QString WrapCenter(const QString &text);
    static QString WrapAddress(const QString &text);
    static QString WrapComment(const QString &text);
    static QString HeadBlock();
    static QString BodyOpen();
    static QString BodyClose(const QString &text);
    // Level 1 to 6, else "".
    static QString HeadingTag(qint16 level, const QString &text);
    // "<", ">", "&" or "\"" exactly, else "".
    static QString EscapeMark(const QString &mark);
    static QString LineBreak(const std::optional<QString> &clear = std::nullopt);
    static QString Paragraph(const std::optional<QString> &text = std::nullopt,
                             const std::optional<QString> &alignment = std::nullopt);
    static QString HorizontalRule(const std::optional<QString> &attributes = std::nullopt);
    // The character at the 1-based position; "" one past the end and outside the text.
    static QString CharAt(const QString &text, int position);

    // Attribute and colour builders. A colour has red in the lowest byte.
    static QString ColorAttribute(qint32 colour);
    static QString BodyLinkColor(const QString &text, qint32 colour);
    static QString BodyTextColor(const QString &text, qint32 colour);
    static QString BodyVisitedLinkColor(const QString &text, qint32 colour);
    static QString BodyActiveLinkColor(const QString &text, qint32 colour);
    static QString BodyBackgroundColor(const QString &text, qint32 colour);
    static QString FontColorTag(const QString &text, qint32 colour);
    static QString ImageTag(const QString &fileName, const QString &attributes);
    static QString LinkTag(const QString &target, const QString &text);
    static QString AnchorName(const QString &name, const QString &text);
    static QString BackgroundSound(const QString &soundFile);
    static QString BodyBackgroundImage(const QString &imageFile, bool fixed);
    // The name a page gives for bytes kept in encoding: "Shift_JIS", "UTF-8" (with or
    // without a BOM), "EUC-JP" or "ISO-2022-JP".
    static QString CharsetName(TextEncoding encoding);
    // The charset declaration in the http-equiv form, which old and new browsers both
    // honour, with CR LF after it.
    static QString CharsetDeclaration(TextEncoding encoding);
    // The page with <base href="file:///folder/"> right after its <head> start tag
    // (without one, after its doctype and its <html> start tag, or at its very start
    // when it has neither), so that a copy kept elsewhere still finds the files beside
    // the original. A page whose own base element gives an address is returned as it
    // is. folder is an absolute local path.
    static QString WithBaseHref(const QString &page, const QString &folder);

    // Sizes 1 to 7. A relative sign is written only while the result stays in 1..7
    // against BaseFontSize (taken as 3 while no base font was written).
    QString FontSizeTag(const QString &text, qint16 size, const std::optional<QString> &sign = std::nullopt);
    // Sizes 1 to 7; sets BaseFontSize. The basefont element, which sets the size that
    // relative font sizes count from.
    QString BaseFontTag(qint16 size);
    qint16 BaseFontSize() const { return m_baseFontSize; }
    // The size, 1 to 7, that FontSizeTag's arguments stand for: a relative size that
    // FontSizeTag writes with its sign counted from BaseFontSize (taken as 3, and so
    // set, while no base font was written), any other as it is; 0 outside 1..7.
    qint16 FontSizeLevel(qint16 size, const std::optional<QString> &sign = std::nullopt);
    // Sets BaseFontSize for a base size written in another form; false, and nothing
    // set, outside 1..7.
    bool SetBaseFontSize(qint16 size);

    // CSV to table.
    static QString CsvLineToCells(QStringView line);
    // Reads the file like a document (CP932, else UTF-8). A line ends at CR LF, a lone
    // CR or a lone LF. Throws FileError when the file cannot be opened or decoded.
    static QString CsvFileToTable(const QString &path, const QString &tableAttributes,
                                  const QString &caption, const QString &captionAlignment);
    // The same conversion over text already decoded.
    static QString CsvTextToTable(QStringView text, const QString &tableAttributes,
                                  const QString &caption, const QString &captionAlignment);

private:
    qint16 m_baseFontSize = 0;
};

} // namespace vorni
