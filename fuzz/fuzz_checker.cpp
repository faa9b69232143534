// checkPage on random bytes and on mutated pages, the way the pane calls it: every
// finding points inside the text at a character's start (never between a CR and its
// LF, never inside a surrogate pair), with the line and column of that position; the
// references and start tags the scan finds lie where it says.
//
// Input: one byte of flags (bit 0: line ends as the editor gives them, CR LF; bit 1:
// a saved page, whose references are looked for; bits 2-3: the document's encoding),
// then the page as UTF-8, or with bit 4 as raw UTF-16 units (lone surrogates and all).

#include "checker/checker.h"
#include "checker/pagescan.h"
#include "checker/referencecheck.h"
#include "fuzztext.h"

using namespace vorni;
using namespace vorni::fuzz;

namespace {

QString crLf(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += QLatin1String("\r\n");
        } else {
            out += text[i];
        }
    }
    return out;
}

// Line and column from the start, as the status line counts them: every CR LF, CR and
// LF ends a line; a low surrogate adds no column.
std::pair<qsizetype, qsizetype> walkTo(const QString &text, qsizetype pos)
{
    qsizetype line = 1;
    qsizetype column = 1;
    for (qsizetype i = 0; i < pos; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < pos && text[i + 1] == u'\n')
                ++i;
            ++line;
            column = 1;
        } else if (!c.isLowSurrogate()) {
            ++column;
        }
    }
    return {line, column};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QString text = (flags & 16) ? QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2)
                                : QString::fromUtf8(bytes);
    if (flags & 1)
        text = crLf(text);
    CheckRequest request;
    request.text = text;
    static constexpr TextEncoding kEncodings[] = {TextEncoding::Cp932, TextEncoding::Utf8, TextEncoding::EucJp,
                                                  TextEncoding::Iso2022Jp};
    request.encoding = kEncodings[(flags >> 2) & 3];
    // A folder that is not there: references are resolved and looked for, never found.
    if (flags & 2)
        request.pagePath = QStringLiteral("/nonexistent-vorni-fuzz/site/page.htm");
    const QString story = QStringLiteral("flags %1, text: ").arg(flags) + visible(text);

    const CheckReport report = checkPage(request);
    FUZZ_CHECK(!report.rules.isEmpty(), story);
    qsizetype last = 0;
    for (const Finding &f : report.findings) {
        const QString about = story + QStringLiteral("\nfinding at %1 (%2:%3) %4: %5")
                                          .arg(f.position).arg(f.line).arg(f.column).arg(f.code, f.message);
        FUZZ_CHECK(f.position >= 0 && f.position <= text.size(), about);
        FUZZ_CHECK(f.position >= last, about); // in text order
        last = f.position;
        if (f.position > 0 && f.position < text.size()) {
            FUZZ_CHECK(!(text[f.position - 1] == u'\r' && text[f.position] == u'\n'), about);
            FUZZ_CHECK(!(text[f.position - 1].isHighSurrogate() && text[f.position].isLowSurrogate()), about);
        }
        FUZZ_CHECK(walkTo(text, f.position) == std::make_pair(f.line, f.column), about);
        FUZZ_CHECK(!f.message.isEmpty() && !f.code.isEmpty(), about);
    }

    for (const PageReference &r : pageReferences(text)) {
        FUZZ_CHECK(r.position >= 0 && r.position <= text.size(), story);
        FUZZ_CHECK(QStringView(text).mid(r.position).startsWith(r.written), story + QStringLiteral("\nreference ") + visible(r.written));
    }
    qsizetype tagAt = -1;
    forEachStartTag(text, [&](const StartTag &tag) {
        FUZZ_CHECK(tag.position > tagAt && tag.position < text.size() && text[tag.position] == u'<', story);
        tagAt = tag.position;
        for (const TagAttribute &a : tag.attributes) {
            if (a.valuePosition >= 0)
                FUZZ_CHECK(a.valuePosition + a.value.size() <= text.size()
                               && QStringView(text).mid(a.valuePosition, a.value.size()) == a.value,
                           story);
        }
        return true;
    });
    return 0;
}
