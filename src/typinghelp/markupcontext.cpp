#include "typinghelp/markupcontext.h"

#include "typinghelp/htmlnames.h"

#include <QList>
#include <QVarLengthArray>
#include <algorithm>
#include <initializer_list>

namespace vorni {

namespace {

using S = TagScanState;
using P = MarkupPlace;

template <typename Stop>
qsizetype runTo(QStringView t, qsizetype i, Stop stop)
{
    while (i < t.size() && !stop(t[i]))
        ++i;
    return i;
}

// The comment that starts at from (just past "<!--") and is not closed: its state by
// the dashes it ends with, as the scanner counts them.
S openCommentState(QStringView t, qsizetype from)
{
    qsizetype dashes = 0;
    for (qsizetype i = t.size() - 1; i >= from && t[i] == u'-'; --i)
        ++dashes;
    return dashes == 0 ? S::Comment : dashes == 1 ? S::CommentDash : S::CommentDashDash;
}

// Where the content of a raw or plain text element that starts at from ends: the "<"
// of its end tag, or -1 when the text ends first.
qsizetype rawTextEnd(QStringView t, qsizetype from, QStringView name)
{
    for (qsizetype at = t.indexOf(u"</", from); at >= 0; at = t.indexOf(u"</", at + 2)) {
        const qsizetype after = at + 2 + name.size();
        if (after > t.size() || !sameNames(t.mid(at + 2, name.size()), name))
            continue;
        if (after == t.size() || isHtmlSpace(t[after]) || t[after] == u'/' || t[after] == u'>')
            return at;
    }
    return -1;
}

MarkupContext ended(P place, S state)
{
    MarkupContext c;
    c.place = place;
    c.state = state;
    return c;
}

// The tag whose name starts at nameAt ("<" at lt); i is moved past it. Returns true
// when it is complete; otherwise fills end with where the text ends inside it.
bool readTag(QStringView t, qsizetype lt, qsizetype nameAt, bool isEnd, qsizetype &i, TagEvent &tag,
             MarkupContext &end)
{
    const qsizetype n = t.size();
    qsizetype k = runTo(t, nameAt, [](QChar x) { return isHtmlSpace(x) || x == u'>' || x == u'/'; });
    const QStringView name = t.sliced(nameAt, k - nameAt);
    const auto inside = [&](P startPlace, S state) {
        end = ended(isEnd ? P::EndTag : startPlace, state);
        end.element = name.toString();
    };
    if (k == n) {
        end = ended(isEnd ? P::EndTagName : P::ElementName, S::TagName);
        end.prefix = name.toString();
        if (!isEnd)
            end.element = end.prefix;
        return false;
    }
    QVarLengthArray<QStringView, 8> attributes;
    S s = S::InTag;
    qsizetype slashAt = -1;
    qsizetype from = 0; // start of the attribute name or value being read
    QStringView attribute;
    while (k < n) {
        const QChar c = t[k];
        switch (s) {
        case S::InTag:
            if (isHtmlSpace(c)) {
                ++k;
            } else if (c == u'>') {
                tag = TagEvent{name, isEnd, slashAt == k - 1 && slashAt >= 0, lt, k + 1};
                i = k + 1;
                return true;
            } else if (c == u'/') {
                slashAt = k++;
            } else if (c == u'=') {
                attribute = {};
                ++k;
                s = S::BeforeValue;
            } else {
                from = k;
                s = S::AttrName;
            }
            break;
        case S::AttrName:
            k = runTo(t, k, [](QChar x) { return isHtmlSpace(x) || x == u'>' || x == u'/' || x == u'='; });
            attribute = t.sliced(from, k - from);
            if (k == n)
                break;
            attributes.append(attribute);
            if (t[k] == u'=') {
                ++k;
                s = S::BeforeValue;
            } else {
                s = isHtmlSpace(t[k]) ? S::AfterAttrName : S::InTag;
            }
            break;
        case S::AfterAttrName:
            if (isHtmlSpace(c)) {
                ++k;
            } else if (c == u'=') {
                ++k;
                s = S::BeforeValue;
            } else if (c == u'>' || c == u'/') {
                s = S::InTag;
            } else {
                from = k;
                s = S::AttrName;
            }
            break;
        case S::BeforeValue:
            if (isHtmlSpace(c)) {
                ++k;
            } else if (c == u'"' || c == u'\'') {
                s = c == u'"' ? S::ValueDq : S::ValueSq;
                from = ++k;
            } else if (c == u'>') {
                s = S::InTag;
            } else {
                from = k;
                s = S::ValueBare;
            }
            break;
        case S::ValueBare:
            k = runTo(t, k, [](QChar x) { return isHtmlSpace(x) || x == u'>'; });
            if (k < n)
                s = S::InTag;
            break;
        case S::ValueDq:
        case S::ValueSq: {
            const qsizetype q = t.indexOf(s == S::ValueDq ? u'"' : u'\'', k);
            if (q < 0) {
                k = n;
            } else {
                k = q + 1;
                s = S::InTag;
            }
            break;
        }
        default:
            Q_UNREACHABLE();
        }
    }
    // The text ends inside the tag.
    switch (s) {
    case S::InTag:
    case S::AfterAttrName:
        inside(P::Attributes, s);
        break;
    case S::AttrName:
        inside(P::AttributeName, s);
        end.prefix = attribute.toString();
        break;
    default: {
        inside(P::AttributeValue, s);
        end.attribute = attribute.toString();
        if (s == S::ValueDq || s == S::ValueSq)
            end.quote = s == S::ValueDq ? QLatin1Char('"') : QLatin1Char('\'');
        if (s != S::BeforeValue) {
            const QStringView value = t.sliced(from);
            qsizetype word = value.size();
            while (word > 0 && !isHtmlSpace(value[word - 1]))
                --word;
            end.prefix = value.sliced(word).toString();
        }
        break;
    }
    }
    for (QStringView a : attributes)
        end.attributes << a.toString().toLower();
    return false;
}

} // namespace

MarkupContext walkMarkup(QStringView t, const std::function<bool(const TagEvent &)> &onTag)
{
    const HtmlNames &names = HtmlNames::instance();
    const qsizetype n = t.size();
    qsizetype i = 0;
    for (;;) {
        const qsizetype lt = t.indexOf(u'<', i);
        if (lt < 0)
            return ended(P::Text, S::Text);
        i = lt;
        if (lt + 1 == n)
            return ended(P::ElementName, S::Lt);
        const QChar c = t[lt + 1];
        bool isEnd = false;
        qsizetype nameAt = lt + 1;
        if (c == u'/') {
            if (lt + 2 == n)
                return ended(P::EndTagName, S::LtSlash);
            if (!isAsciiLetter(t[lt + 2])) {
                i = lt + 1;
                continue;
            }
            isEnd = true;
            nameAt = lt + 2;
        } else if (c == u'!' || c == u'?') {
            if (c == u'!' && t.sliced(lt + 2).startsWith(u"--")) {
                const qsizetype close = t.indexOf(u"-->", lt + 4);
                if (close < 0)
                    return ended(P::Comment, openCommentState(t, lt + 4));
                i = close + 3;
                continue;
            }
            if (c == u'!' && (lt + 2 == n || (lt + 3 == n && t[lt + 2] == u'-')))
                return ended(P::Declaration, lt + 2 == n ? S::Bang : S::BangDash);
            const qsizetype close = t.indexOf(u'>', lt + 2);
            if (close < 0)
                return ended(P::Declaration, S::Declaration);
            i = close + 1;
            continue;
        } else if (!isAsciiLetter(c)) {
            i = lt + 1;
            continue;
        }
        TagEvent tag;
        MarkupContext end;
        if (!readTag(t, lt, nameAt, isEnd, i, tag, end))
            return end;
        if (!onTag(tag))
            return ended(P::Text, S::Text);
        if (tag.end || tag.selfClosing)
            continue;
        if (!names.holdsNoTags(tag.name))
            continue;
        const qsizetype close = rawTextEnd(t, i, tag.name);
        if (close < 0) {
            MarkupContext inside = ended(names.isRaw(tag.name) ? P::RawText : P::PlainText, S::Text);
            inside.element = tag.name.toString();
            return inside;
        }
        i = close;
    }
}

namespace {

// What a start tag does to the elements open before it, as HTML's parser has it.
enum Role : quint8 {
    Phrasing = 1, // an open p below it is closed through it
    ClosesP = 2,  // closes an open p
    Implies = 4,  // closes an open one of its kind (li closes li, td closes td, ...)
};

struct Rule
{
    QStringView name;
    quint8 role;
};

quint8 role(QStringView name)
{
    static const QList<Rule> rules = [] {
        QList<Rule> r{
            {u"a", Phrasing}, {u"abbr", Phrasing}, {u"address", ClosesP}, {u"article", ClosesP},
            {u"aside", ClosesP}, {u"b", Phrasing}, {u"bdi", Phrasing}, {u"bdo", Phrasing}, {u"big", Phrasing},
            {u"blockquote", ClosesP}, {u"center", ClosesP}, {u"cite", Phrasing}, {u"code", Phrasing},
            {u"dd", ClosesP | Implies}, {u"details", ClosesP}, {u"dfn", Phrasing}, {u"dialog", ClosesP},
            {u"dir", ClosesP}, {u"div", ClosesP}, {u"dl", ClosesP}, {u"dt", ClosesP | Implies}, {u"em", Phrasing},
            {u"fieldset", ClosesP}, {u"figcaption", ClosesP}, {u"figure", ClosesP}, {u"font", Phrasing},
            {u"footer", ClosesP}, {u"form", ClosesP}, {u"h1", ClosesP}, {u"h2", ClosesP}, {u"h3", ClosesP},
            {u"h4", ClosesP}, {u"h5", ClosesP}, {u"h6", ClosesP}, {u"header", ClosesP}, {u"hgroup", ClosesP},
            {u"hr", ClosesP}, {u"i", Phrasing}, {u"kbd", Phrasing}, {u"li", ClosesP | Implies},
            {u"listing", ClosesP}, {u"main", ClosesP}, {u"mark", Phrasing}, {u"menu", ClosesP}, {u"nav", ClosesP},
            {u"nobr", Phrasing}, {u"ol", ClosesP}, {u"optgroup", Implies}, {u"option", Implies}, {u"p", ClosesP},
            {u"plaintext", ClosesP}, {u"pre", ClosesP}, {u"q", Phrasing}, {u"s", Phrasing}, {u"samp", Phrasing},
            {u"search", ClosesP}, {u"section", ClosesP}, {u"small", Phrasing}, {u"span", Phrasing},
            {u"strike", Phrasing}, {u"strong", Phrasing}, {u"sub", Phrasing}, {u"summary", ClosesP},
            {u"sup", Phrasing}, {u"table", ClosesP}, {u"tbody", Implies}, {u"td", Implies}, {u"tfoot", Implies},
            {u"th", Implies}, {u"thead", Implies}, {u"tr", Implies}, {u"tt", Phrasing}, {u"u", Phrasing},
            {u"ul", ClosesP}, {u"var", Phrasing}, {u"xmp", ClosesP},
        };
        std::sort(r.begin(), r.end(), [](const Rule &a, const Rule &b) { return a.name < b.name; });
        return r;
    }();
    const auto at = std::lower_bound(rules.begin(), rules.end(), name, [](const Rule &r, QStringView n) {
        return compareNames(r.name, n) < 0;
    });
    return at != rules.end() && sameNames(at->name, name) ? at->role : 0;
}

// The elements open so far, innermost last.
class OpenElements
{
public:
    void start(QStringView name)
    {
        const quint8 r = role(name);
        if (r & Implies)
            implyEnds(name);
        if ((r & ClosesP) && !m_open.isEmpty())
            closeParagraph();
        if (!HtmlNames::instance().isVoid(name))
            m_open << name;
    }

    void end(QStringView name)
    {
        for (qsizetype at = m_open.size() - 1; at >= 0; --at) {
            if (sameNames(m_open[at], name)) {
                m_open.resize(at);
                return;
            }
        }
        // The end of a script or style sheet begun before the walk: what came before
        // it was its content, not markup.
        const HtmlNames &names = HtmlNames::instance();
        if (names.holdsNoTags(name))
            m_open.clear();
        // Any other end tag of nothing open is a stray one, as browsers take it.
    }

    QStringList names() const
    {
        QStringList out;
        out.reserve(m_open.size());
        for (QStringView n : m_open)
            out << n.toString();
        return out;
    }

private:
    static bool is(QStringView name, std::initializer_list<QStringView> any)
    {
        return std::any_of(any.begin(), any.end(), [&](QStringView a) { return sameNames(name, a); });
    }

    void implyEnds(QStringView name)
    {
        if (is(name, {u"li"}))
            closeUpTo({u"li"}, {u"ul", u"ol", u"menu", u"dir", u"table"});
        else if (is(name, {u"dt", u"dd"}))
            closeUpTo({u"dt", u"dd"}, {u"dl", u"table"});
        else if (is(name, {u"td", u"th"}))
            closeUpTo({u"td", u"th"}, {u"tr", u"table"});
        else if (is(name, {u"tr"}))
            closeUpTo({u"tr"}, {u"table", u"thead", u"tbody", u"tfoot"});
        else if (is(name, {u"thead", u"tbody", u"tfoot"}))
            closeUpTo({u"thead", u"tbody", u"tfoot"}, {u"table"});
        else if (is(name, {u"option"}))
            closeUpTo({u"option"}, {u"select", u"datalist", u"optgroup"});
        else
            closeUpTo({u"option", u"optgroup"}, {u"select", u"datalist"});
    }

    // Closes the innermost element named in which, unless a boundary comes first.
    void closeUpTo(std::initializer_list<QStringView> which, std::initializer_list<QStringView> boundary)
    {
        for (qsizetype at = m_open.size() - 1; at >= 0; --at) {
            if (is(m_open[at], which)) {
                m_open.resize(at);
                return;
            }
            if (is(m_open[at], boundary))
                return;
        }
    }

    // An open p below only phrasing elements closes, with them.
    void closeParagraph()
    {
        for (qsizetype at = m_open.size() - 1; at >= 0; --at) {
            if (sameNames(m_open[at], u"p")) {
                m_open.resize(at);
                return;
            }
            if (!(role(m_open[at]) & Phrasing))
                return;
        }
    }

    QList<QStringView> m_open;
};

} // namespace

MarkupContext markupContext(QStringView text)
{
    OpenElements open;
    QStringView ended;
    bool selfClosing = false;
    MarkupContext c = walkMarkup(text, [&](const TagEvent &tag) {
        if (tag.end)
            open.end(tag.name);
        else if (!tag.selfClosing)
            open.start(tag.name);
        if (tag.to == text.size() && !tag.end) {
            ended = tag.name;
            selfClosing = tag.selfClosing;
        }
        return true;
    });
    c.open = open.names();
    if (!ended.isNull()) {
        c.endedTag = ended.toString();
        c.endedSelfClosing = selfClosing;
    }
    return c;
}

} // namespace vorni
