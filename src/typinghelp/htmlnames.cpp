#include "typinghelp/htmlnames.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace vorni {

namespace {

QString lower(QStringView name)
{
    return name.toString().toLower();
}

void sortUnique(QStringList &list)
{
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

} // namespace

const HtmlNames &HtmlNames::instance()
{
    static const HtmlNames names = [] {
        QFile file(QStringLiteral(":/typinghelp/htmlnames.txt"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("The built-in table of HTML names is missing");
        return parse(QString::fromUtf8(file.readAll()));
    }();
    return names;
}

HtmlNames HtmlNames::parse(const QString &text, QStringList *errors)
{
    HtmlNames t;
    const auto fail = [errors](int line, const QString &why) {
        if (errors)
            *errors << QStringLiteral("line %1: %2").arg(line).arg(why);
    };
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            fail(n + 1, QStringLiteral("no ':'"));
            continue;
        }
        QStringList head = line.left(colon).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QStringList words = line.mid(colon + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString kind = head.takeFirst();
        const bool classic = head.removeAll(QStringLiteral("classic")) > 0;
        if (kind == QLatin1String("element")) {
            if (head.isEmpty()) {
                fail(n + 1, QStringLiteral("no element name"));
                continue;
            }
            bool known = false;
            Element &e = t.add(head.takeFirst(), &known);
            if (!known)
                e.classic = classic;
            for (const QString &flag : head) {
                if (flag == QLatin1String("void"))
                    e.isVoid = true;
                else if (flag == QLatin1String("raw"))
                    e.raw = true;
                else if (flag == QLatin1String("text"))
                    e.text = true;
                else
                    fail(n + 1, QStringLiteral("unknown flag %1").arg(flag));
            }
            (classic && known ? e.classicOwn : e.own) << words;
        } else if (kind == QLatin1String("global") && head.isEmpty()) {
            (classic ? t.m_globalClassic : t.m_global) << words;
        } else if (kind == QLatin1String("boolean") && head.isEmpty()) {
            t.m_boolean << words;
        } else if (kind == QLatin1String("values") && head.size() == 2) {
            Values &v = t.m_values[head[0] + QLatin1Char(' ') + head[1]];
            v.values = words;
            v.classic = classic;
        } else {
            fail(n + 1, QStringLiteral("cannot read \"%1\"").arg(line.left(colon).trimmed()));
        }
    }
    for (Element &e : t.m_elements) {
        sortUnique(e.own);
        sortUnique(e.classicOwn);
    }
    sortUnique(t.m_global);
    sortUnique(t.m_globalClassic);
    sortUnique(t.m_boolean);
    return t;
}

namespace {

bool before(const QString &a, QStringView b)
{
    return compareNames(a, b) < 0;
}

} // namespace

int compareNames(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z')
            y += u'a' - u'A';
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

HtmlNames::Element &HtmlNames::add(const QString &name, bool *known)
{
    const QString key = name.toLower();
    const auto at = std::lower_bound(m_names.begin(), m_names.end(), key);
    const qsizetype index = at - m_names.begin();
    *known = at != m_names.end() && *at == key;
    if (!*known) {
        m_names.insert(index, key);
        m_elements.insert(index, Element{});
    }
    return m_elements[index];
}

const HtmlNames::Element *HtmlNames::element(QStringView name) const
{
    const auto at = std::lower_bound(m_names.begin(), m_names.end(), name, before);
    if (at == m_names.end() || !sameNames(*at, name))
        return nullptr;
    return &m_elements[at - m_names.begin()];
}

bool HtmlNames::knows(QStringView name) const
{
    return element(name) != nullptr;
}

bool HtmlNames::isVoid(QStringView name) const
{
    const Element *e = element(name);
    return e && e->isVoid;
}

bool HtmlNames::isRaw(QStringView name) const
{
    const Element *e = element(name);
    return e && e->raw;
}

bool HtmlNames::isText(QStringView name) const
{
    const Element *e = element(name);
    return e && e->text;
}

bool HtmlNames::holdsNoTags(QStringView name) const
{
    const Element *e = element(name);
    return e && (e->raw || e->text);
}

bool HtmlNames::isBoolean(QStringView attribute) const
{
    return std::binary_search(m_boolean.begin(), m_boolean.end(), lower(attribute));
}

QStringList HtmlNames::elements(DocumentKind kind) const
{
    QStringList names;
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        if (kind == DocumentKind::Classic || !m_elements[i].classic)
            names << m_names[i];
    }
    return names;
}

QStringList HtmlNames::attributes(QStringView name, DocumentKind kind) const
{
    const bool classic = kind == DocumentKind::Classic;
    QStringList own;
    if (const Element *e = element(name); e && (classic || !e->classic)) {
        own = e->own;
        if (classic) {
            own << e->classicOwn;
            sortUnique(own);
        }
    }
    QStringList global = m_global;
    if (classic) {
        global << m_globalClassic;
        sortUnique(global);
    }
    // An attribute of both kinds is offered once, among the element's own.
    for (const QString &a : std::as_const(global)) {
        if (!std::binary_search(own.begin(), own.end(), a))
            own << a;
    }
    return own;
}

QStringList HtmlNames::values(QStringView name, QStringView attribute, DocumentKind kind) const
{
    const QString a = lower(attribute);
    // No values for an attribute the element does not have in this kind of page.
    if (const Element *e = element(name); e && !attributes(name, kind).contains(a))
        return {};
    // The element's own line first, then the one for every element.
    for (const QString &key : {lower(name) + QLatin1Char(' ') + a, QStringLiteral("* ") + a}) {
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            continue;
        if (it->classic && kind != DocumentKind::Classic)
            return {};
        return it->values;
    }
    return {};
}

} // namespace vorni
