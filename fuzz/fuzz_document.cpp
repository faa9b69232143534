// The editor contract's positions on a Document alone, no view and no widget: random
// replacements (long runs of one character among them, so that lines grow long),
// replacements around line breaks, groups, undos and redos and finds, checked after
// every step against a plain string with CR LF line ends: the text, its length, the
// buffer's invariants, the mapping between contract and flat positions both ways, the
// line and column, the text between two positions, the flat text.

#include "document/document.h"
#include "fuzztext.h"

#include <QGuiApplication>

using namespace vorni;
using namespace vorni::fuzz;

namespace {

QGuiApplication *app = nullptr;
Document *document = nullptr;
// Enough for a few long lines; more only slows the target down.
constexpr qsizetype kMaxText = 80000;

QString asInserted(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QChar(0x2029), QLatin1Char('\n'));
    t.replace(QChar(0x2028), QLatin1Char('\n'));
    t.replace(QChar(0xFDD0), QChar(0xFFFD));
    t.replace(QChar(0xFDD1), QChar(0xFFFD));
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}

bool insideLineEnd(const QString &text, qsizetype pos)
{
    return pos > 0 && pos < text.size() && text[pos - 1] == QLatin1Char('\r') && text[pos] == QLatin1Char('\n');
}

qsizetype whole(const QString &text, qsizetype pos)
{
    pos = std::clamp<qsizetype>(pos, 0, text.size());
    return insideLineEnd(text, pos) ? pos - 1 : pos;
}

// The model's line and column of pos, counted the plain way.
Document::LineColumn lineColumnIn(const QString &text, qsizetype pos)
{
    Document::LineColumn lc;
    for (qsizetype i = 0; i < pos; ++i) {
        if (text[i] == QLatin1Char('\n')) {
            ++lc.line;
            lc.column = 1;
        } else if (text[i] != QLatin1Char('\r') && !text[i].isLowSurrogate()) {
            ++lc.column;
        }
    }
    return lc;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QGuiApplication(*argc, *argv);
    document = new Document;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Document &d = *document;
    d.clear();
    QString model;
    QString story;

    const auto replace = [&](qsizetype from, qsizetype to, const QString &text) {
        constexpr UndoStack::Kind kinds[] = {UndoStack::Kind::Command, UndoStack::Kind::Typing, UndoStack::Kind::Deleting};
        const UndoStack::Kind kind = kinds[in.ConsumeIntegralInRange<int>(0, 2)];
        const qsizetype after = d.replace(d.toFlat(from), d.toFlat(to, true), text, kind);
        model = model.left(from) + asInserted(text) + model.mid(to);
        FUZZ_CHECK(d.fromFlat(after) == from + asInserted(text).size(), story + QStringLiteral("\nthe position after"));
    };

    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        const qsizetype length = model.size();
        switch (in.ConsumeIntegral<uint8_t>() % 7) {
        case 0: {
            const qsizetype from = whole(model, in.ConsumeIntegralInRange<qsizetype>(0, length));
            const qsizetype to = whole(model, from + in.ConsumeIntegralInRange<qsizetype>(0, 12));
            const QString text = consumeText(in, 16);
            story += QStringLiteral("replace %1..%2 \"%3\"; ").arg(from).arg(to).arg(visible(text));
            replace(from, to, text);
            break;
        }
        case 1: {
            const qsizetype room = std::max<qsizetype>(0, kMaxText - length);
            const qsizetype n = std::min(room, in.ConsumeIntegralInRange<qsizetype>(0, 40000));
            const QChar c = consumeChar(in);
            const qsizetype at = whole(model, in.ConsumeIntegralInRange<qsizetype>(0, length));
            story += QStringLiteral("insert %1*\"%2\" at %3; ").arg(n).arg(visible(QString(c))).arg(at);
            replace(at, at, QString(n, c));
            break;
        }
        case 2: {
            // Around a line's end: random positions seldom land there.
            const uint8_t which = in.ConsumeIntegral<uint8_t>();
            const qsizetype before = in.ConsumeIntegralInRange<qsizetype>(0, 3);
            const qsizetype after = in.ConsumeIntegralInRange<qsizetype>(0, 3);
            const QString text = consumeText(in, 8);
            const int line = which % d.lineCount();
            const qsizetype end = d.fromFlat(d.buffer().lineStart(line) + d.buffer().lineLength(line));
            const qsizetype from = whole(model, end - before);
            const qsizetype to = whole(model, end + after);
            story += QStringLiteral("replace %1..%2 \"%3\" (a line's end); ").arg(from).arg(to).arg(visible(text));
            replace(from, to, text);
            break;
        }
        case 3: {
            // Undone, redone and undone again: the same two texts.
            const QString was = model;
            const bool could = d.canUndo();
            const UndoStack::Range undone = d.undo();
            story += QStringLiteral("undo; ");
            model = d.Text();
            FUZZ_CHECK(could == (undone.start >= 0), story);
            FUZZ_CHECK(undone.start <= undone.end && undone.end <= d.buffer().length(), story);
            if (could) {
                d.redo();
                FUZZ_CHECK(d.Text() == was, story + QStringLiteral("\nredo gave ") + visible(d.Text()));
                d.undo();
                FUZZ_CHECK(d.Text() == model, story + QStringLiteral("\nthe second undo gave ") + visible(d.Text()));
            }
            break;
        }
        case 4: {
            qsizetype from = whole(model, in.ConsumeIntegralInRange<qsizetype>(0, length));
            qsizetype to = std::min(length, from + in.ConsumeIntegralInRange<qsizetype>(1, 12));
            if (insideLineEnd(model, to))
                ++to;
            const QString needle = model.mid(from, to - from);
            const qsizetype begin = in.ConsumeIntegralInRange<qsizetype>(-2, length + 2);
            const bool upward = in.ConsumeBool();
            story += QStringLiteral("find \"%1\" from %2%3; ").arg(visible(needle)).arg(begin).arg(upward ? QStringLiteral(" up") : QString());
            qsizetype lo = std::clamp<qsizetype>(begin, 0, length);
            qsizetype expected = -1;
            std::optional<std::pair<qsizetype, qsizetype>> found;
            if (upward) {
                found = d.find(needle, begin, -2, TextSearch::MatchCase);
                if (insideLineEnd(model, lo))
                    --lo;
                expected = needle.isEmpty() || lo < needle.size() ? -1 : model.lastIndexOf(needle, lo - needle.size());
            } else {
                found = d.find(needle, begin, length + 2, TextSearch::MatchCase);
                if (insideLineEnd(model, lo))
                    ++lo;
                expected = needle.isEmpty() ? -1 : model.indexOf(needle, lo);
            }
            FUZZ_CHECK((found ? d.fromFlat(found->first) : -1) == expected, story);
            break;
        }
        case 5: {
            const QString text = consumeText(in, 16);
            story += QStringLiteral("Text=\"%1\"; ").arg(visible(text));
            d.setText(text);
            model = asInserted(text);
            FUZZ_CHECK(!d.canUndo() && !d.isModified(), story);
            break;
        }
        case 6: {
            // A group of two edits is one step.
            const QString was = model;
            const qsizetype at = whole(model, in.ConsumeIntegralInRange<qsizetype>(0, length));
            const QString first = consumeText(in, 6);
            const QString second = consumeText(in, 6);
            story += QStringLiteral("group \"%1\", \"%2\" at %3; ").arg(visible(first), visible(second)).arg(at);
            d.beginEditGroup();
            replace(at, at, first);
            const qsizetype cut = whole(model, 1);
            replace(0, cut, second);
            d.endEditGroup();
            if (!first.isEmpty() || !second.isEmpty() || cut > 0) {
                const QString now = model;
                d.undo();
                FUZZ_CHECK(d.Text() == was, story + QStringLiteral("\nundone group gave ") + visible(d.Text()));
                d.redo();
                FUZZ_CHECK(d.Text() == now, story + QStringLiteral("\nredone group gave ") + visible(d.Text()));
            }
            break;
        }
        }
        const auto detail = [&] {
            return story + QStringLiteral("\nmodel: ") + visible(model) + QStringLiteral("\ndocument: ") + visible(d.Text());
        };
        FUZZ_CHECK(d.Text() == model, detail());
        FUZZ_CHECK(d.TextLength() == model.size(), detail());
        FUZZ_CHECK(d.buffer().checkInvariants().isEmpty(), detail() + QStringLiteral("\n") + d.buffer().checkInvariants());
        QString flat = model;
        flat.replace(QStringLiteral("\r\n"), QString(QChar(0x2029)));
        FUZZ_CHECK(d.flatText() == flat, detail());
        const qsizetype probe = in.ConsumeIntegralInRange<qsizetype>(0, model.size());
        const bool middle = insideLineEnd(model, probe);
        FUZZ_CHECK(d.fromFlat(d.toFlat(probe)) == (middle ? probe - 1 : probe), detail() + QStringLiteral("\nprobe %1").arg(probe));
        FUZZ_CHECK(d.fromFlat(d.toFlat(probe, true)) == (middle ? probe + 1 : probe), detail() + QStringLiteral("\nprobe up %1").arg(probe));
        const Document::LineColumn lc = d.lineColumn(whole(model, probe));
        const Document::LineColumn expected = lineColumnIn(model, whole(model, probe));
        FUZZ_CHECK(lc.line == expected.line && lc.column == expected.column, detail() + QStringLiteral("\nline and column at %1: %2:%3, model %4:%5").arg(whole(model, probe)).arg(lc.line).arg(lc.column).arg(expected.line).arg(expected.column));
        const qsizetype other = whole(model, in.ConsumeIntegralInRange<qsizetype>(0, model.size()));
        const qsizetype lo = std::min(whole(model, probe), other);
        const qsizetype hi = std::max(whole(model, probe), other);
        FUZZ_CHECK(d.textBetween(d.toFlat(lo), d.toFlat(hi)) == model.mid(lo, hi - lo), detail() + QStringLiteral("\nbetween %1 and %2").arg(lo).arg(hi));
        const qsizetype top = in.ConsumeIntegralInRange<qsizetype>(0, model.size() + 2);
        FUZZ_CHECK(d.textTop(top) == model.left(top), detail() + QStringLiteral("\ntop %1").arg(top));
    }
    return 0;
}
