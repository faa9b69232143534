// decodeText and decodeTextAs against independent decoders: glibc's iconv for CP932,
// EUC-JP and ISO-2022-JP and a strict UTF-8 reader. Whatever reading is accepted must
// save back to the very bytes, line ends aside where a file mixed them; edited, to
// bytes that read back as the edited text; and in an encoding without shifts, one
// piece typed into it adds that piece's bytes and changes no other byte.

#include "codec/cp932.h"
#include "file/textformat.h"
#include "file/textreader.h"
#include "file/textwriter.h"
#include "fuzztext.h"

#include <algorithm>
#include <iconv.h>
#include <optional>

using namespace vorni;
using namespace vorni::fuzz;

namespace {

std::optional<QString> iconvCp932(const QByteArray &bytes)
{
    static iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == iconv_t(-1))
        std::abort();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray out(bytes.size() * 4 + 4, Qt::Uninitialized);
    char *inPtr = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
        return std::nullopt;
    const size_t written = size_t(out.size()) - outLeft;
    return QString(reinterpret_cast<const QChar *>(out.constData()), qsizetype(written / 2));
}

// RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    QString out;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar b = p[i];
        int extra;
        char32_t cp;
        char32_t min;
        if (b < 0x80) {
            out += QChar(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, min = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + extra >= n)
            return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const uchar c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        // QString::fromUcs4 would drop a leading U+FEFF; spell the units out.
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i += extra + 1;
    }
    return out;
}

QString normalised(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::optional<QString> iconvTo16(const char *from, const QByteArray &bytes)
{
    iconv_t cd = iconv_open("UTF-16LE", from);
    if (cd == iconv_t(-1))
        std::abort();
    QByteArray out(bytes.size() * 4 + 4, Qt::Uninitialized);
    char *inPtr = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1) || inLeft != 0)
        return std::nullopt;
    return QString(reinterpret_cast<const QChar *>(out.constData()), qsizetype((size_t(out.size()) - outLeft) / 2));
}

bool hasC1(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80 && c.unicode() <= 0x9F; });
}

// What an encoding makes of the bytes by a reader other than the program's.
std::optional<QString> reference(const QByteArray &bytes, TextEncoding encoding)
{
    static const QByteArray bom("\xEF\xBB\xBF", 3);
    switch (encoding) {
    case TextEncoding::Cp932: return iconvCp932(bytes);
    case TextEncoding::Utf8: return strictUtf8(bytes);
    case TextEncoding::Utf8Bom:
        return bytes.startsWith(bom) ? strictUtf8(QByteArrayView(bytes).sliced(3)) : std::nullopt;
    case TextEncoding::EucJp: {
        auto text = iconvTo16("EUC-JP", bytes);
        return text && !hasC1(*text) ? text : std::nullopt;
    }
    case TextEncoding::Iso2022Jp: {
        // An escape that glibc passes through as a character is no ISO-2022-JP.
        // Nor is an escape between the CR and the LF of a line end, which the editor
        // would merge into one line break.
        auto text = iconvTo16("ISO-2022-JP", bytes);
        if (!text || text->contains(QChar(0x1B)))
            return std::nullopt;
        return normalised(*text).count(QLatin1Char('\n')) == normalised(QString::fromLatin1(bytes)).count(QLatin1Char('\n')) ? text : std::nullopt;
    }
    }
    return std::nullopt;
}

// The file's bytes with every line end made the first one's kind.
QByteArray withLineEnd(const QByteArray &bytes, LineEnd lineEnd)
{
    const QByteArray eol = lineEnd == LineEnd::CrLf ? QByteArray("\r\n") : lineEnd == LineEnd::Lf ? QByteArray("\n") : QByteArray("\r");
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            out += eol;
        } else if (bytes[i] == '\n') {
            out += eol;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

void checkEdits(const QByteArray &bytes, const DecodedText &got, const QString &held, const QString &story);

// An accepted reading saves back to the same bytes (line ends aside where they were
// mixed), through the editor's form of the text: U+2029 between lines.
void checkRoundTrip(const QByteArray &bytes, const DecodedText &got, const QString &story)
{
    const QString &body = got.text;
    // The editor refuses a text holding its own line separator or frame marks.
    if (std::any_of(body.begin(), body.end(), [](QChar c) { return c.unicode() == 0x2029 || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1; }))
        return;
    QString held = normalised(body);
    held.replace(QLatin1Char('\n'), QChar(0x2029));
    QByteArray again;
    try {
        again = encodeDocument(held, got.encoding, got.lineEnd, got.original.get());
    } catch (const FileError &e) {
        fail("a decoded document encodes back", __FILE__, __LINE__, story + QStringLiteral("\n") + e.message());
    }
    const QByteArray expected = got.mixedLineEnds ? withLineEnd(bytes, got.lineEnd) : bytes;
    FUZZ_CHECK(again == expected, story + QStringLiteral("\nencoding %1\nagain: ").arg(int(got.encoding))
                                      + QString::fromLatin1(again.toHex(' ')));
    checkEdits(bytes, got, held, story);
}

// Numbers drawn from the bytes themselves, so that the fuzzer steers the edits too.
class Picks
{
public:
    explicit Picks(const QByteArray &bytes)
    {
        for (char c : bytes)
            m_state = (m_state ^ uchar(c)) * 0x100000001B3ULL;
    }
    qsizetype below(qsizetype n)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return n > 0 ? qsizetype(m_state % quint64(n)) : 0;
    }

private:
    quint64 m_state = 0xCBF29CE484222325ULL;
};

// What the user may type: characters with a second CP932 spelling, the two that JIS
// X 0201 Roman reads otherwise than ASCII, kanji, and some that not every encoding
// here holds.
QString typedPiece(Picks &picks)
{
    static const char16_t *const kPieces[] = {u"a", u" ", u"\\", u"~", u"漢", u"¥", u"\u7E8A", u"\u2252", u"\u2160",
                                              u"ｱ", u"a漢", u"\U0001F600"};
    return QString::fromUtf16(kPieces[picks.below(std::size(kPieces))]);
}

bool cannotEncode(const QString &held, TextEncoding encoding, LineEnd lineEnd)
{
    try {
        encodeDocument(held, encoding, lineEnd, nullptr);
    } catch (const FileError &) {
        return true;
    }
    return false;
}

// Saves edited (the editor's form of the text) and reads it back.
void checkSavedEdit(const QString &edited, const DecodedText &got, const QString &story)
{
    QByteArray saved;
    try {
        saved = encodeDocument(edited, got.encoding, got.lineEnd, got.original.get());
    } catch (const FileError &e) {
        // Refused only when the text holds what the encoding cannot.
        FUZZ_CHECK(e.kind() == FileError::Unencodable && cannotEncode(edited, got.encoding, got.lineEnd),
                   story + QStringLiteral("\nrefused: ") + e.message());
        return;
    }
    QString expected = edited;
    expected.replace(QChar(0x2029), QLatin1Char('\n'));
    // UTF-8 without a BOM that starts with U+FEFF reads as a BOM: the bytes are the same.
    if (got.encoding == TextEncoding::Utf8 && expected.startsWith(QChar(0xFEFF)))
        expected.remove(0, 1);
    std::optional<DecodedText> back;
    try {
        back = decodeTextAs(saved, got.encoding, QStringLiteral("p"), true);
    } catch (const FileError &) {
    }
    FUZZ_CHECK(back && back->text == expected,
               story + QStringLiteral("\nsaved: ") + QString::fromLatin1(saved.toHex(' ')) + QStringLiteral("\nreads ")
                   + (back ? visible(back->text) : QStringLiteral("as nothing")) + QStringLiteral("\nexpected ") + visible(expected));
}

// A few edits of the held text: pieces typed, characters deleted, Enter, a stretch
// copied elsewhere. Then one piece alone typed: in an encoding without shifts, the
// saved bytes are the file's with that piece's bytes inserted.
void checkEdits(const QByteArray &bytes, const DecodedText &got, const QString &held, const QString &story)
{
    Picks picks(bytes);
    QString edited = held;
    QString steps;
    for (qsizetype n = 1 + picks.below(4); n > 0; --n) {
        const qsizetype at = picks.below(edited.size() + 1);
        switch (picks.below(4)) {
        case 0: {
            const qsizetype length = picks.below(std::min<qsizetype>(8, edited.size() - at) + 1);
            edited.remove(at, length);
            steps += QStringLiteral(" delete %1+%2").arg(at).arg(length);
            break;
        }
        case 1:
            edited.insert(at, QChar(0x2029));
            steps += QStringLiteral(" Enter at %1").arg(at);
            break;
        case 2: {
            const QString piece = typedPiece(picks);
            edited.insert(at, piece);
            steps += QStringLiteral(" type %1 at %2").arg(visible(piece)).arg(at);
            break;
        }
        default: {
            const qsizetype from = picks.below(held.size() + 1);
            const QString piece = held.mid(from, picks.below(16));
            edited.insert(at, piece);
            steps += QStringLiteral(" copy %1 at %2").arg(visible(piece)).arg(at);
            break;
        }
        }
    }
    checkSavedEdit(edited, got, story + QStringLiteral("\nedits:") + steps);

    const qsizetype at = picks.below(held.size() + 1);
    const QString piece = typedPiece(picks);
    const QString typed = QString(held).insert(at, piece);
    const QString typing = story + QStringLiteral("\ntyped %1 at %2").arg(visible(piece)).arg(at);
    checkSavedEdit(typed, got, typing);
    if (got.mixedLineEnds || got.encoding == TextEncoding::Iso2022Jp)
        return;
    QByteArray saved;
    QByteArray added;
    try {
        saved = encodeDocument(typed, got.encoding, got.lineEnd, got.original.get());
        added = encodeText(piece, got.encoding == TextEncoding::Utf8Bom ? TextEncoding::Utf8 : got.encoding, false);
    } catch (const FileError &) {
        return;
    }
    bool inserted = false;
    if (saved.size() == bytes.size() + added.size()) {
        qsizetype head = 0;
        while (head < bytes.size() && saved[head] == bytes[head])
            ++head;
        qsizetype tail = 0;
        while (tail < bytes.size() && saved[saved.size() - 1 - tail] == bytes[bytes.size() - 1 - tail])
            ++tail;
        for (qsizetype x = bytes.size() - tail; x <= head && !inserted; ++x)
            inserted = saved.sliced(x, added.size()) == added;
    }
    FUZZ_CHECK(inserted, typing + QStringLiteral("\nsaved: ") + QString::fromLatin1(saved.toHex(' ')));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString story = QStringLiteral("bytes: ") + QString::fromLatin1(bytes.toHex(' '));
    const QByteArray bom("\xEF\xBB\xBF", 3);
    const bool hasBom = bytes.startsWith(bom);

    // The firm rules: a BOM means UTF-8; valid UTF-8 with a multi-byte sequence is
    // UTF-8; bytes refused are valid in none of the four encodings.
    const bool high = std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) >= 0x80; });
    DecodedText got;
    try {
        got = decodeText(bytes, QStringLiteral("p"), false);
    } catch (const FileError &e) {
        FUZZ_CHECK(e.kind() == FileError::BadBytes && e.message().contains(QLatin1Char('p')), story);
        if (hasBom) {
            FUZZ_CHECK(!reference(bytes, TextEncoding::Utf8Bom), story + QStringLiteral("\nrefused UTF-8 after a BOM"));
        } else {
            FUZZ_CHECK(!reference(bytes, TextEncoding::Cp932), story + QStringLiteral("\nrefused CP932"));
            FUZZ_CHECK(!reference(bytes, TextEncoding::Utf8), story + QStringLiteral("\nrefused UTF-8"));
            FUZZ_CHECK(!high || !reference(bytes, TextEncoding::EucJp), story + QStringLiteral("\nrefused EUC-JP"));
        }
        return 0;
    }
    if (hasBom)
        FUZZ_CHECK(got.encoding == TextEncoding::Utf8Bom, story);
    else if (high && reference(bytes, TextEncoding::Utf8))
        FUZZ_CHECK(got.encoding == TextEncoding::Utf8, story);
    else
        FUZZ_CHECK(got.encoding != TextEncoding::Utf8 && got.encoding != TextEncoding::Utf8Bom, story);
    const std::optional<QString> expected = reference(bytes, got.encoding);
    FUZZ_CHECK(expected, story + QStringLiteral("\ndecoded as %1 bytes that are not: ").arg(int(got.encoding)) + visible(got.text));
    FUZZ_CHECK(got.text == *expected,
               story + QStringLiteral("\ngot: ") + visible(got.text) + QStringLiteral("\nexpected: ") + visible(*expected));
    checkRoundTrip(bytes, got, story);

    const DecodedText lines = decodeText(bytes, QStringLiteral("p"), true);
    FUZZ_CHECK(lines.encoding == got.encoding, story);
    FUZZ_CHECK(lines.text == normalised(got.text), story + QStringLiteral("\nnormalised: ") + visible(lines.text));

    // Every encoding the user may choose: what it accepts it reads as a reference
    // reader does and saves back byte for byte.
    for (TextEncoding e : {TextEncoding::Cp932, TextEncoding::Utf8, TextEncoding::EucJp, TextEncoding::Iso2022Jp}) {
        std::optional<DecodedText> as;
        try {
            as = decodeTextAs(bytes, e, QStringLiteral("p"), false);
        } catch (const FileError &) {
        }
        const TextEncoding actual = e == TextEncoding::Utf8 && hasBom ? TextEncoding::Utf8Bom : e;
        const std::optional<QString> ref = reference(bytes, actual);
        FUZZ_CHECK(as.has_value() == ref.has_value(), story + QStringLiteral("\nas %1: accepted %2").arg(int(e)).arg(as.has_value()));
        if (!as)
            continue;
        FUZZ_CHECK(as->encoding == actual && as->text == *ref, story + QStringLiteral("\nas %1: ").arg(int(e)) + visible(as->text));
        checkRoundTrip(bytes, *as, story + QStringLiteral("\nas %1").arg(int(e)));
    }
    return 0;
}
