#pragma once

#include <QList>
#include <QStringView>

namespace vorni {

// HTML's own white space; a full-width space is text, even inside a tag.
inline bool isHtmlSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f';
}

// The letters a tag name may start with.
inline bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// What a coloured stretch of HTML source is.
enum class TagSpanKind : quint8 {
    Tag,            // "<", "</", the element name, "/", ">"
    AttributeName,
    AttributeValue, // with its quotes
    Comment,        // "<!--" to "-->"
    CharRef,        // "&amp;", "&#12354;", "&#x3042;"
    Doctype,        // "<!DOCTYPE ...>" and the other "<!" and "<?" declarations
};

struct TagSpan
{
    int start = 0;
    int length = 0;
    TagSpanKind kind = TagSpanKind::Tag;
    bool operator==(const TagSpan &) const = default;
};

// Where the scanner stands between two pieces of text: inside a tag, a value, a
// comment... Small enough to keep one per line. Text is the state at the document's
// start.
enum class TagScanState : quint8 {
    Text,
    Lt,          // "<" ended the piece
    LtSlash,     // "</" ended the piece
    TagName,
    InTag,       // between attributes
    AttrName,
    AfterAttrName,
    BeforeValue, // after "="
    ValueDq,
    ValueSq,
    ValueBare,
    Bang,        // "<!" ended the piece
    BangDash,    // "<!-" ended the piece
    Comment,
    CommentDash,
    CommentDashDash,
    Declaration,
};
constexpr int kTagScanStateCount = int(TagScanState::Declaration) + 1;

// Scans one piece of source text that starts in state, appends the spans it finds
// (positions within text, in order, none overlapping, adjacent ones of one kind
// merged) to spans when given, and returns the state at its end. lineEnds says that a
// line break follows the piece; without it the next piece continues the same line
// (a line shown in several pieces). A construct cut by a piece boundary keeps its
// state; only the colour of a "<" or "&" at such a boundary may be a guess. Never
// fails; any text is accepted. The returned state does not depend on spans.
TagScanState scanTags(QStringView text, TagScanState state, bool lineEnds, QList<TagSpan> *spans = nullptr);

} // namespace vorni
