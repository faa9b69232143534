#pragma once

#include <QList>
#include <QStringView>
#include <functional>

namespace vorni {

struct TagAttribute
{
    QStringView name;
    // Without its quotes; empty for an attribute without a value.
    QStringView value;
    // Where value starts in the text; -1 without a value.
    qsizetype valuePosition = -1;
};

struct StartTag
{
    QStringView name;
    qsizetype position = 0; // of its "<"
    QList<TagAttribute> attributes;
};

// Visits the start tags of an HTML text in order, as a browser's tokenizer finds them:
// none inside comments, declarations and end tags, nor in the content of script,
// style, textarea, title and xmp. Names keep their letter case. visit returns false
// to stop. Never fails; any text is accepted.
void forEachStartTag(QStringView text, const std::function<bool(const StartTag &)> &visit);

// An attribute's value with its character references (&amp;, &#38;, &#x26; and the
// other four of XML) read; any other reference is left as written.
QString attributeValue(QStringView value);

} // namespace vorni
