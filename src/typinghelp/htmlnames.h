#pragma once

#include "markup/documentkind.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace vorni {

// Orders names as HTML compares them: ASCII letters in either case alike.
int compareNames(QStringView a, QStringView b);
inline bool sameNames(QStringView a, QStringView b)
{
    return a.size() == b.size() && compareNames(a, b) == 0;
}

// HTML's element and attribute names as the typing help offers them, read from the
// table htmlnames.txt (built in as a resource). Names are kept in lower case and
// looked up in any letter case. An Html5 page is offered the standard's names only;
// a Classic page those and the ones marked classic.
class HtmlNames
{
public:
    // The built-in table, read once.
    static const HtmlNames &instance();
    // A table from its text; each line it cannot read is named in errors ("line N: why").
    static HtmlNames parse(const QString &text, QStringList *errors = nullptr);

    // Whether the element is one of the table's (in either kind of page).
    bool knows(QStringView element) const;
    // Elements with no end tag: br, img, ...
    bool isVoid(QStringView element) const;
    // Elements whose content is no markup and runs to their end tag: script, style, ...
    bool isRaw(QStringView element) const;
    // Elements whose content is plain text running to their end tag: title, textarea.
    bool isText(QStringView element) const;
    // Either of the two: no tag starts inside the element.
    bool holdsNoTags(QStringView element) const;
    // Attributes written without a value: checked, disabled, ...
    bool isBoolean(QStringView attribute) const;

    // The element names for a kind of page, in alphabetical order.
    QStringList elements(DocumentKind kind) const;
    // The attributes of an element for a kind of page: its own in alphabetical order,
    // then the global ones (those of every element) in theirs. An element the page's
    // kind does not know gets the global ones only.
    QStringList attributes(QStringView element, DocumentKind kind) const;
    // The fixed values of an attribute of an element, in the table's order; empty for
    // an attribute of free values.
    QStringList values(QStringView element, QStringView attribute, DocumentKind kind) const;

private:
    struct Element
    {
        bool isVoid = false;
        bool raw = false;
        bool text = false;
        bool classic = false;
        QStringList own;
        QStringList classicOwn;
    };
    struct Values
    {
        QStringList values;
        bool classic = false;
    };
    const Element *element(QStringView name) const;
    Element &add(const QString &name, bool *known);

    // Sorted by name, looked up without a copy of the name: the walk over the text
    // asks for every tag it meets.
    QStringList m_names;
    QList<Element> m_elements;
    QStringList m_global;
    QStringList m_globalClassic;
    QStringList m_boolean;
    // "element attribute", "*" for any element.
    QHash<QString, Values> m_values;
};

} // namespace vorni
