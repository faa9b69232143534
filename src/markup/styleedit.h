#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vorni {

// Edits of the CSS a page already holds: the style attribute of a start tag and the
// rules of the style element in its head. Each function reads the page and says what
// to change as one replacement, so that the caller makes it one undo step and every
// character outside it keeps its bytes.

// length characters from position become text.
struct TextEdit
{
    qsizetype position = 0;
    qsizetype length = 0;
    QString text;
};

// One declaration, "color: #FF0000" as property "color" and value "#FF0000".
struct CssDeclaration
{
    QString property;
    QString value;
};

// A start tag in a page: from its "<" to just after its ">".
struct StartTag
{
    qsizetype position = 0;
    qsizetype end = 0;
};

// The first start tag "<name" (letter case ignored, a longer name such as "<bodyx" not
// counted) at or after from, outside comments; none when there is none or its ">" is
// missing. Quoted attribute values may hold ">".
std::optional<StartTag> findStartTag(QStringView page, QLatin1StringView name, qsizetype from = 0);

// A declaration list ("a: b; c: d") with each of set given its value, in place where
// the property is there already (the first of several; the others go) and at the end
// otherwise, and every declaration of a property in remove taken out. Properties are
// compared without regard to letter case; the other declarations stay as written.
// Written "a: b; c: d", without a last ";".
QString withDeclarations(QStringView declarations, const QList<CssDeclaration> &set, const QStringList &remove = {});

// The edit that gives the start tag's style attribute the declarations (see
// withDeclarations); a tag without one gets one right after its name. The attribute is
// written in double quotes, a double quote inside it as "&quot;".
TextEdit styleAttributeEdit(QStringView page, const StartTag &tag, const QList<CssDeclaration> &set,
                            const QStringList &remove = {});

// The edit that makes the rule "selector { declarations }" part of the page's style
// element: a rule for the same selector at the top level of the sheet gets the
// declarations (see withDeclarations), else a new rule goes in before the first rule
// for any of the selectors in later (so that an order such as :link, :visited, :active
// is kept), or at the end of the sheet. The sheet is the first style element of the
// head without a media attribute; without one, a new style element goes at the end of
// the head. Selectors compare without regard to letter case and white space. None when
// the page has no head to hold it: neither "</head" nor a body start tag.
std::optional<TextEdit> headRuleEdit(QStringView page, const QString &selector, const QList<CssDeclaration> &set,
                                     const QStringList &later = {});

// The edit that adds rules (whole CSS text, lines ended by CR LF) to the style element
// of the head as headRuleEdit finds or makes it, unless the sheet has a top-level rule
// for marker already: then an edit that changes nothing (no text, no length). None when
// the page has no head.
std::optional<TextEdit> headRulesOnceEdit(QStringView page, const QString &marker, const QString &rules);

} // namespace vorni
