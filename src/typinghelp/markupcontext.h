#pragma once

#include "highlight/tagscanner.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

namespace vorni {

// Where the end of a stretch of HTML source stands.
enum class MarkupPlace : quint8 {
    Text,           // content between tags
    ElementName,    // after "<": a start tag's name, perhaps empty so far
    EndTagName,     // after "</": an end tag's name, perhaps empty so far
    EndTag,         // inside an end tag, past its name
    Attributes,     // inside a start tag where an attribute may begin
    AttributeName,  // an attribute's name being written
    AttributeValue, // after "=", or inside a value
    Comment,        // "<!--" to "-->"
    Declaration,    // "<!DOCTYPE ...>", "<?...>", or "<!" so far
    RawText,        // inside a script or style sheet: no markup until its end tag
    PlainText,      // inside a title or text area: plain text until its end tag
};

// One complete tag met by walkMarkup.
struct TagEvent
{
    QStringView name; // as written
    bool end = false;
    bool selfClosing = false; // "/>"
    qsizetype from = 0;       // its "<"
    qsizetype to = 0;         // just past its ">"
};

// What the end of a text says to the typing help.
struct MarkupContext
{
    MarkupPlace place = MarkupPlace::Text;
    // The tag scanner's state at the end, as scanTags would give it for the whole text
    // (tagscanner.h). The scanner knows no raw or plain text; there this is Text.
    TagScanState state = TagScanState::Text;
    // Tag places: the tag's element as written. RawText and PlainText: the element
    // whose content the end is in.
    QString element;
    // AttributeValue: the attribute's name as written.
    QString attribute;
    // AttributeValue: the quote the value opened with; null before a value or in one
    // written without quotes.
    QChar quote;
    // ElementName, EndTagName, AttributeName: the name so far. AttributeValue: the
    // value's last word so far (a value may be a list of words).
    QString prefix;
    // Tag places: the attributes the tag has so far, lower case, the one being written
    // not among them.
    QStringList attributes;
    // The elements open at the end, outermost first, as written. Only those whose
    // start tag lies within the text count; void and self-closed ones never stay open,
    // and an end tag closes its element and those opened inside it. A start tag closes
    // what HTML closes for it (an open li for the next li, a p for a block, ...).
    QStringList open;
    // When the text ends with the ">" of a start tag: its element as written, and
    // whether it ended with "/>".
    QString endedTag;
    bool endedSelfClosing = false;
};

// Walks text from its start, taken to be outside any tag, and calls onTag for every
// complete tag until onTag returns false. Comments, declarations and the content of
// raw and plain text elements hold no tags; quoted values may hold ">". Returns where
// the end stands (the open elements and the ended tag left empty). Linear in the
// text's length; any text is accepted.
MarkupContext walkMarkup(QStringView text, const std::function<bool(const TagEvent &)> &onTag);

// Where the end of text stands, the open elements and the ended tag included.
MarkupContext markupContext(QStringView text);

} // namespace vorni
