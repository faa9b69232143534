#pragma once

#include "markup/documentkind.h"
#include "typinghelp/markupcontext.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// What the typing help does for a key, decided from the text around the caret alone.
namespace vorni::typinghelp {

// How much text around the caret is looked at, so that a key costs the same on a page
// of any size. The walk back that finds the open elements for "</" reads no further
// than kLookBack (an element opened further up is not closed); the one that finds the
// caret's place for the list and for ">", which runs on every space typed, no further
// than kPlaceLookBack, a few screens of text. The search for an end tag that is there
// already reads kLookAhead after the caret.
inline constexpr qsizetype kLookBack = 65536;
inline constexpr qsizetype kPlaceLookBack = 8192;
inline constexpr qsizetype kLookAhead = 65536;
// The top of the page that says its kind (documentKind).
inline constexpr qsizetype kKindPrefix = 8192;

// The part of before (the text before the caret) the walk starts from. When before is
// cut from a longer text (cut), its first, partial line is left out, and so is a
// comment it starts inside of ("-->" ahead of any "<!--").
QStringView lookBack(QStringView before, bool cut);

// After "</" is typed (before: the text up to and with it, as lookBack leaves it;
// after: the text after the caret): the end tag's rest, "p>", for the innermost open
// element, in the letter case of its start tag; in a title or text area, theirs.
// Nothing in a comment, a value, a script or style sheet, with nothing open, or where
// a name or ">" follows already.
std::optional<QString> endTagOnSlash(QStringView before, QStringView after);

// After the ">" of a start tag is typed (before: the text up to and with it): the end
// tag that goes after the caret, "</p>". Nothing for a void or self-closed element,
// when after holds its end tag already, and for p and li in a classic page, which
// leaves them open by habit (the next p or li closes them).
std::optional<QString> endTagOnGt(QStringView before, QStringView after, DocumentKind kind);

// Whether after, the text following an element's start tag, holds that element's end
// tag: a walk forward that meets it before the end of an enclosing element.
bool endTagAhead(QStringView after, QStringView element);

// What the list offers at a context, in the order shown.
struct Completion
{
    enum Kind { Elements, Attributes, Values };
    Kind kind = Elements;
    QStringList entries; // as they would be written, in the letter case of what was typed
    qsizetype typed = 0; // characters before the caret that an entry replaces
    QString element;     // Attributes, Values: the tag's element
    QString attribute;   // Values
    QChar quote;         // Values: the quote the value opened with, or null
};

// The list for a context: element names after "<", attributes inside a start tag,
// the values of an attribute with a fixed set of them after "=" or inside its value;
// only those beginning with what has been typed (in any letter case), attributes the
// tag has already left out. Nothing when nothing begins so, or when all that is left
// is exactly what has been typed.
std::optional<Completion> completionAt(const MarkupContext &context, DocumentKind kind);

// Whether typed, a character just typed, opens the list at the context it made: a
// letter after "<", a space inside a start tag, "=" after an attribute and the quote
// that opens its value.
bool opensList(const MarkupContext &context, QChar typed);

// What taking an entry writes in place of the typed part, and where the caret goes.
struct Insertion
{
    QString text;
    // From the start of text; past its end when the caret steps over a closing quote
    // that was there already.
    qsizetype caret = 0;
    // The caret stands where the list can go on (an attribute's empty value).
    bool offersMore = false;
};
Insertion insertionFor(const Completion &completion, const QString &entry, QStringView after);

} // namespace vorni::typinghelp
