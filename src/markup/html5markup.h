#pragma once

#include "file/textformat.h"

#include <QSize>
#include <QString>

// The markup the commands write into an HTML5 page where the classic builders of
// MarkupModule write elements and attributes that HTML5 no longer has: the same look in
// a browser through CSS. Like those builders, every one is a function of its arguments;
// "" means there is nothing to insert, texts go in unchanged unless said otherwise, and
// an element that the classic form ends with CR LF ends with CR LF here too.
namespace vorni::html5 {

// Where a block, a rule or a picture stands.
enum class Alignment { None, Left, Right };

// "#RRGGBB" of a colour with red in its lowest byte.
QString cssColour(qint32 colour);
// The CSS keyword of a legacy font size 1 to 7: "x-small", "small", "medium", "large",
// "x-large", "xx-large", "xxx-large"; "" for any other.
QString fontSizeKeyword(int size);
// url('reference'), a quote, bracket or backslash in it escaped for the URL.
QString cssUrl(const QString &reference);

// <div style="text-align: center">text</div> CR LF.
QString centered(const QString &text);
// "left", "center" or "right" in any letter case: <p style="text-align: left">text</p>
// CR LF; "" for any other.
QString alignedParagraph(const QString &text, const QString &alignment);
// "left", "right" or "all" in any letter case: <br style="clear: left"> CR LF ("all"
// clears both sides); "" for any other.
QString clearingBreak(const QString &clear);
// A rule of thickness and width (percent) as the rule dialog gives them, 2 and 100
// being the defaults that need no CSS: a thickness above 2 is a height of 2 pixels
// less (the border makes up the rest), 1 a rule without its lower border; a width in
// percent; Left and Right by the side margins; noShade a solid grey rule.
QString horizontalRule(int thickness, int width, Alignment alignment, bool noShade);
// <span style="font-size: keyword">text</span> CR LF for a size 1 to 7, else "".
QString fontSize(const QString &text, int size);
// <span style="color: #RRGGBB">text</span> CR LF.
QString fontColour(const QString &text, qint32 colour);
// <img src="source" alt="alt" width="W" height="H"> with the size left out when it is
// not known, and for Left and Right a float 3 pixels apart from the text, as the align
// attribute gave; "" for an empty source. The alternative
// text is a plain text and is escaped for the attribute; no CR LF.
QString image(const QString &source, const QString &alt, QSize size, Alignment alignment);
// <a id="name">text</a> CR LF, also for an empty name.
QString jumpTarget(const QString &name, const QString &text);
// <audio src="sound" controls loop></audio> CR LF; "" for an empty file. A page may no
// longer start a sound by itself: the reader starts it.
QString sound(const QString &soundFile);
// <meta charset="name"> CR LF.
QString charsetDeclaration(TextEncoding encoding);
// <body style="declarations">text</body> CR LF: for a page without a body start tag.
QString body(const QString &declarations, const QString &text);

// Blinking and scrolling text: an element of a class whose animation the page's
// style sheet declares once (the rules below, under the marker selector). A reader who
// asked the system for less motion gets still text.
QString blinking(const QString &text);
QString scrolling(const QString &text);
extern const QString kBlinkMarker;
extern const QString kBlinkRules;
extern const QString kScrollMarker;
extern const QString kScrollRules;

// A table from CSV text as MarkupModule::CsvTextToTable reads it, in rows of their
// own (<tr> before the cells, </tr> after them) and without the empty rows that lines
// without cells make there. border: a frame round the table and each cell; alignment:
// Left and Right float the table as the align attribute did; a caption below the
// table when captionBelow.
QString csvTable(QStringView text, bool border, Alignment alignment, const QString &caption, bool captionBelow);
// Reads the file like a document (see MarkupModule::CsvFileToTable). Throws FileError.
QString csvFileTable(const QString &path, bool border, Alignment alignment, const QString &caption, bool captionBelow);

} // namespace vorni::html5
