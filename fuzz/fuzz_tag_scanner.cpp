// scanTags on lines of markup-heavy text: its spans lie in order inside the line,
// never overlap and are merged where one kind touches itself; the state it hands on
// is the same with spans or without, and the same when the line comes in two pieces.

#include "fuzztext.h"
#include "highlight/tagscanner.h"

using namespace vorni;
using namespace vorni::fuzz;

namespace {

QString consumeMarkup(FuzzedDataProvider &in, size_t maxLength)
{
    static constexpr char16_t kAlphabet[] = {
        u'<', u'>', u'/', u'!', u'-', u'=', u'"', u'\'', u'&', u'#', u';', u'x', u'a', u'1', u'?', u' ',
        u'\t', u'\n', u'本', u'D', 0x3000, 0xD800,
    };
    const size_t length = in.ConsumeIntegralInRange<size_t>(0, maxLength);
    QString text;
    for (size_t i = 0; i < length && in.remaining_bytes() > 0; ++i) {
        const uint8_t pick = in.ConsumeIntegral<uint8_t>();
        text += pick < 250 ? QChar(kAlphabet[pick % std::size(kAlphabet)]) : QChar(in.ConsumeIntegral<uint16_t>());
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const TagScanState start = TagScanState(in.ConsumeIntegralInRange<int>(0, kTagScanStateCount - 1));
    const bool lineEnds = in.ConsumeBool();
    const int cut = in.ConsumeIntegral<uint16_t>();
    const QString line = consumeMarkup(in, 2048);
    const QString story = QStringLiteral("start %1, line ends %2, line: ").arg(int(start)).arg(lineEnds) + visible(line);

    QList<TagSpan> spans;
    const TagScanState whole = scanTags(line, start, lineEnds, &spans);
    FUZZ_CHECK(int(whole) >= 0 && int(whole) < kTagScanStateCount, story);
    int end = 0;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const TagSpan &s = spans[i];
        FUZZ_CHECK(s.length > 0 && s.start >= end && s.start + s.length <= line.size(), story);
        if (i > 0)
            FUZZ_CHECK(!(spans[i - 1].kind == s.kind && end == s.start), story);
        end = s.start + s.length;
    }
    FUZZ_CHECK(scanTags(line, start, lineEnds) == whole, story);
    const qsizetype at = line.isEmpty() ? 0 : cut % (line.size() + 1);
    const QStringView v(line);
    FUZZ_CHECK(scanTags(v.mid(at), scanTags(v.left(at), start, false), lineEnds) == whole,
               story + QStringLiteral("\ncut at %1").arg(at));
    return 0;
}
