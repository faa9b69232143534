#include "highlight/tagscanner.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorni {

namespace {

// The next place of c from from on, or -1. Straight to Qt's vectorised search: the
// walk down a long page calls this about once a tag, where indexOf's own checks cost
// more than the search.
qsizetype find(QStringView t, char16_t c, qsizetype from)
{
    const char16_t *end = t.utf16() + t.size();
    const char16_t *at = QtPrivate::qustrchr(t.sliced(from), c);
    return at == end ? -1 : at - t.utf16();
}

// The next place of a or b from from on, or -1: eight characters at a compare where
// the processor allows, for the walk through the inside of tags.
qsizetype findEither(QStringView t, char16_t a, char16_t b, qsizetype from)
{
    const char16_t *begin = t.utf16();
    const char16_t *p = begin + from;
    const char16_t *end = begin + t.size();
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi16(short(a));
    const __m128i wantB = _mm_set1_epi16(short(b));
    for (; end - p >= 8; p += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, wantA), _mm_cmpeq_epi16(v, wantB)));
        if (hits)
            return (p - begin) + (__builtin_ctz(unsigned(hits)) >> 1);
    }
#endif
    for (; p < end; ++p) {
        if (*p == a || *p == b)
            return p - begin;
    }
    return -1;
}

using S = TagScanState;
using K = TagSpanKind;

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return isDigit(c) || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Appends spans, merging one kind's neighbours, or does nothing when not asked for them.
struct Spans
{
    QList<TagSpan> *out;
    void add(int from, int to, K kind) const
    {
        if (!out || to <= from)
            return;
        if (!out->isEmpty()) {
            TagSpan &last = out->last();
            if (last.kind == kind && last.start + last.length == from) {
                last.length += to - from;
                return;
            }
        }
        out->append(TagSpan{from, to - from, kind});
    }
};

// The end of the character reference starting at the "&" at i, or -1 when none starts
// there. Only complete references count: name or number, then ";".
int charRefEnd(QStringView t, int i)
{
    const int n = int(t.size());
    int j = i + 1;
    if (j < n && t[j] == u'#') {
        ++j;
        const bool hex = j < n && (t[j] == u'x' || t[j] == u'X');
        if (hex)
            ++j;
        const int digits = j;
        while (j < n && (hex ? isHexDigit(t[j]) : isDigit(t[j])))
            ++j;
        if (j == digits)
            return -1;
    } else {
        if (j >= n || !isAsciiLetter(t[j]))
            return -1;
        while (j < n && (isAsciiLetter(t[j]) || isDigit(t[j])))
            ++j;
    }
    return j < n && t[j] == u';' ? j + 1 : -1;
}

// A line break is white space to every state that white space ends.
S atLineBreak(S s)
{
    switch (s) {
    case S::Lt:
    case S::LtSlash:
        return S::Text;
    case S::TagName:
    case S::ValueBare:
        return S::InTag;
    case S::AttrName:
        return S::AfterAttrName;
    case S::Bang:
    case S::BangDash:
        return S::Declaration;
    case S::CommentDash:
    case S::CommentDashDash:
        return S::Comment;
    default:
        return s;
    }
}

// The "<" at i in text: what it opens, coloured, with i moved past what was decided.
S openTag(QStringView t, int &i, bool lineEnds, const Spans &spans)
{
    const int n = int(t.size());
    const int rest = n - i;
    if (rest == 1) {
        if (lineEnds) {
            ++i;
            return S::Text;
        }
        // The next piece decides; most often it is a tag.
        spans.add(i, n, K::Tag);
        i = n;
        return S::Lt;
    }
    const QChar c = t[i + 1];
    if (isAsciiLetter(c)) {
        spans.add(i, i + 1, K::Tag);
        ++i;
        return S::TagName;
    }
    if (c == u'/') {
        if (rest == 2 && !lineEnds) {
            spans.add(i, n, K::Tag);
            i = n;
            return S::LtSlash;
        }
        if (rest > 2 && isAsciiLetter(t[i + 2])) {
            spans.add(i, i + 2, K::Tag);
            i += 2;
            return S::TagName;
        }
        ++i;
        return S::Text;
    }
    if (c == u'!') {
        if (rest >= 4 && t[i + 2] == u'-' && t[i + 3] == u'-') {
            spans.add(i, i + 4, K::Comment);
            i += 4;
            return S::Comment;
        }
        const bool cut = rest == 2 || (rest == 3 && t[i + 2] == u'-');
        if (cut && !lineEnds) {
            spans.add(i, n, K::Doctype);
            const S s = rest == 2 ? S::Bang : S::BangDash;
            i = n;
            return s;
        }
        spans.add(i, i + 2, K::Doctype);
        i += 2;
        return S::Declaration;
    }
    if (c == u'?') {
        spans.add(i, i + 2, K::Doctype);
        i += 2;
        return S::Declaration;
    }
    ++i; // "<" in text: "a < b", "<3", "<あ"
    return S::Text;
}

// Scans a run up to the next character in stops (or the end): its end.
template <typename Stop>
int runTo(QStringView t, int i, Stop stop)
{
    const int n = int(t.size());
    while (i < n && !stop(t[i]))
        ++i;
    return i;
}

} // namespace

TagScanState scanTags(QStringView t, TagScanState s, bool lineEnds, QList<TagSpan> *out)
{
    const Spans spans{out};
    const int n = int(t.size());
    int i = 0;
    // Between a tag's attributes only "=" (a value follows) and ">" (the tag ends)
    // leave them; without spans to give, the state skips to the next of the two.
    // Once neither is left in the piece, the rest is scanned as usual.
    bool tagStopsAhead = out == nullptr;
    while (i < n) {
        if (tagStopsAhead && (s == S::InTag || s == S::AttrName || s == S::AfterAttrName)) {
            const qsizetype j = findEither(t, u'=', u'>', i);
            if (j >= 0) {
                s = t[j] == u'>' ? S::Text : S::BeforeValue;
                i = int(j) + 1;
                continue;
            }
            tagStopsAhead = false;
        }
        const QChar c = t[i];
        switch (s) {
        case S::Text: {
            if (!out) {
                // Only a "<" changes the state: skip to it.
                const qsizetype j = find(t, u'<', i);
                if (j < 0) {
                    i = n;
                    break;
                }
                i = int(j);
            } else {
                i = runTo(t, i, [](QChar x) { return x == u'<' || x == u'&'; });
                if (i == n)
                    break;
                if (t[i] == u'&') {
                    const int end = charRefEnd(t, i);
                    if (end > 0) {
                        spans.add(i, end, K::CharRef);
                        i = end;
                    } else {
                        ++i;
                    }
                    break;
                }
            }
            s = openTag(t, i, lineEnds, spans);
            break;
        }
        case S::Lt:
            if (isAsciiLetter(c)) {
                s = S::TagName;
            } else if (c == u'/') {
                spans.add(i, i + 1, K::Tag);
                ++i;
                s = S::LtSlash;
            } else if (c == u'!') {
                spans.add(i, i + 1, K::Doctype);
                ++i;
                s = S::Bang;
            } else if (c == u'?') {
                spans.add(i, i + 1, K::Doctype);
                ++i;
                s = S::Declaration;
            } else {
                s = S::Text;
            }
            break;
        case S::LtSlash:
            s = isAsciiLetter(c) ? S::TagName : S::Text;
            break;
        case S::Bang:
            if (c == u'-') {
                if (i + 1 < n && t[i + 1] == u'-') {
                    spans.add(i, i + 2, K::Comment);
                    i += 2;
                    s = S::Comment;
                } else if (i + 1 == n && !lineEnds) {
                    spans.add(i, n, K::Doctype);
                    i = n;
                    s = S::BangDash;
                } else {
                    s = S::Declaration;
                }
            } else {
                s = S::Declaration;
            }
            break;
        case S::BangDash:
            if (c == u'-') {
                spans.add(i, i + 1, K::Comment);
                ++i;
                s = S::Comment;
            } else {
                s = S::Declaration;
            }
            break;
        case S::TagName: {
            const int j = runTo(t, i, [](QChar x) { return isHtmlSpace(x) || x == u'>' || x == u'/'; });
            spans.add(i, j, K::Tag);
            i = j;
            if (i < n) {
                if (t[i] == u'>') {
                    spans.add(i, i + 1, K::Tag);
                    ++i;
                    s = S::Text;
                } else {
                    s = S::InTag;
                }
            }
            break;
        }
        case S::InTag:
            if (isHtmlSpace(c)) {
                ++i;
            } else if (c == u'>') {
                spans.add(i, i + 1, K::Tag);
                ++i;
                s = S::Text;
            } else if (c == u'/') {
                spans.add(i, i + 1, K::Tag);
                ++i;
            } else if (c == u'=') {
                ++i;
                s = S::BeforeValue;
            } else {
                s = S::AttrName;
            }
            break;
        case S::AttrName: {
            const int j = runTo(t, i, [](QChar x) { return isHtmlSpace(x) || x == u'>' || x == u'/' || x == u'='; });
            spans.add(i, j, K::AttributeName);
            i = j;
            if (i < n) {
                if (t[i] == u'=') {
                    ++i;
                    s = S::BeforeValue;
                } else {
                    s = isHtmlSpace(t[i]) ? S::AfterAttrName : S::InTag;
                }
            }
            break;
        }
        case S::AfterAttrName:
            if (isHtmlSpace(c)) {
                ++i;
            } else if (c == u'=') {
                ++i;
                s = S::BeforeValue;
            } else {
                s = c == u'>' || c == u'/' ? S::InTag : S::AttrName;
            }
            break;
        case S::BeforeValue:
            if (isHtmlSpace(c)) {
                ++i;
            } else if (c == u'"' || c == u'\'') {
                spans.add(i, i + 1, K::AttributeValue);
                ++i;
                s = c == u'"' ? S::ValueDq : S::ValueSq;
            } else {
                s = c == u'>' ? S::InTag : S::ValueBare;
            }
            break;
        case S::ValueDq:
        case S::ValueSq:
        case S::ValueBare: {
            const char16_t quote = s == S::ValueDq ? u'"' : u'\'';
            const bool bare = s == S::ValueBare;
            const bool refs = out != nullptr;
            if (!refs && !bare) {
                // Only the closing quote ends a quoted value.
                const qsizetype q = find(t, quote, i);
                if (q < 0) {
                    i = n;
                    break;
                }
                i = int(q) + 1;
                s = S::InTag;
                break;
            }
            const int j = runTo(t, i, [=](QChar x) {
                if (refs && x == u'&')
                    return true;
                return bare ? isHtmlSpace(x) || x == u'>' : x.unicode() == quote;
            });
            spans.add(i, j, K::AttributeValue);
            i = j;
            if (i == n)
                break;
            if (t[i] == u'&') {
                const int end = charRefEnd(t, i);
                spans.add(i, end > 0 ? end : i + 1, end > 0 ? K::CharRef : K::AttributeValue);
                i = end > 0 ? end : i + 1;
            } else if (bare) {
                s = S::InTag;
            } else {
                spans.add(i, i + 1, K::AttributeValue);
                ++i;
                s = S::InTag;
            }
            break;
        }
        case S::Comment: {
            const qsizetype j = find(t, u'-', i);
            if (j < 0) {
                spans.add(i, n, K::Comment);
                i = n;
            } else {
                spans.add(i, int(j) + 1, K::Comment);
                i = int(j) + 1;
                s = S::CommentDash;
            }
            break;
        }
        case S::CommentDash:
            if (c == u'-') {
                spans.add(i, i + 1, K::Comment);
                ++i;
                s = S::CommentDashDash;
            } else {
                s = S::Comment;
            }
            break;
        case S::CommentDashDash:
            if (c == u'>' || c == u'-') {
                spans.add(i, i + 1, K::Comment);
                ++i;
                if (c == u'>')
                    s = S::Text;
            } else {
                s = S::Comment;
            }
            break;
        case S::Declaration: {
            const qsizetype j = find(t, u'>', i);
            const int end = j < 0 ? n : int(j) + 1;
            spans.add(i, end, K::Doctype);
            i = end;
            if (j >= 0)
                s = S::Text;
            break;
        }
        }
    }
    return lineEnds ? atLineBreak(s) : s;
}

} // namespace vorni
