// The line buffer and its undo record against a plain string: a text built from
// pieces (appended, or appended as buffers of their own), then edits, typing, groups,
// undos and redos, with the text kept after every step to compare each undo with.

#include "fuzztext.h"
#include "textbuffer/undostack.h"

#include <QStringList>
#include <vector>

using namespace vorni;
using namespace vorni::fuzz;

namespace {

// Lines of one character repeated, to cross the blocks' limits with few input bytes.
QString repeated(FuzzedDataProvider &in)
{
    const QChar c = consumeChar(in);
    const int length = in.ConsumeIntegralInRange<int>(0, 40000);
    const int width = in.ConsumeIntegralInRange<int>(0, 20000);
    QString text(length, c);
    // Breaks stand width + 1 apart, so each full line holds width units: length 8 and width 3 put
    // them at 3 and 7. A width of 0 adds none.
    if (width > 0)
        for (int i = width; i < length; i += width + 1)
            text[i] = u'\n';
    return text;
}

// Tests the buffer's invariants first, then its whole text, then up to three positions picked by
// the input. The expected lines are worked out afresh from model, so no line data of the buffer's
// own is used to judge it.
void compare(const TextBuffer &buffer, const QString &model, const char *after, FuzzedDataProvider &in)
{
    const QString broken = buffer.checkInvariants();
    FUZZ_CHECK(broken.isEmpty(), QStringLiteral("after %1: %2").arg(QLatin1String(after), broken));
    FUZZ_CHECK(buffer.length() == model.size(), QStringLiteral("after %1: length %2, model %3").arg(QLatin1String(after)).arg(buffer.length()).arg(model.size()));
    FUZZ_CHECK(buffer.text() == model,
               QStringLiteral("after %1:\nbuffer %2\nmodel  %3").arg(QLatin1String(after), visible(buffer.text().left(300)), visible(model.left(300))));
    FUZZ_CHECK(buffer.lineCount() == model.count(u'\n') + 1, QStringLiteral("after %1: %2 lines").arg(QLatin1String(after)).arg(buffer.lineCount()));
    // A few positions: the line they lie in, its start and length, the character there.
    for (int i = 0; i < 3 && in.remaining_bytes() > 0; ++i) {
        const qsizetype p = in.ConsumeIntegralInRange<qsizetype>(0, model.size());
        const int line = int(QStringView(model).first(p).count(u'\n'));
        const qsizetype start = p == 0 ? 0 : model.lastIndexOf(u'\n', p - 1) + 1;
        qsizetype end = model.indexOf(u'\n', p);
        if (end < 0)
            end = model.size();
        FUZZ_CHECK(buffer.lineAt(p) == line, QStringLiteral("lineAt(%1) %2, model %3").arg(p).arg(buffer.lineAt(p)).arg(line));
        FUZZ_CHECK(buffer.lineStart(line) == start, QStringLiteral("lineStart(%1)").arg(line));
        FUZZ_CHECK(buffer.lineLength(line) == end - start, QStringLiteral("lineLength(%1)").arg(line));
        FUZZ_CHECK(buffer.lineView(line) == QStringView(model).sliced(start, end - start), QStringLiteral("lineView(%1)").arg(line));
        FUZZ_CHECK(buffer.at(p) == (p < model.size() ? model.at(p) : QChar()), QStringLiteral("at(%1)").arg(p));
    }
}

} // namespace

// Each round makes one operation on the buffer or its undo record and works out the expected text
// in model without asking the buffer. The listener's sum, the step count, the clean mark and the
// text must then all agree. The bytes are decoded in the order of the Consume calls, so moving one
// changes what a kept input does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);

    // The first text: pieces appended straight or as buffers of their own.
    TextBuffer buffer;
    QString model;
    for (int pieces = in.ConsumeIntegralInRange<int>(0, 6); pieces > 0; --pieces) {
        const QString piece = in.ConsumeBool() ? repeated(in) : consumeText(in, 60);
        model += piece;
        if (in.ConsumeBool()) {
            buffer.append(piece);
        } else {
            // Moving a buffer in must give the same text as appending the string, and must leave
            // the source valid and empty.
            TextBuffer part;
            part.append(piece);
            buffer.append(std::move(part));
            FUZZ_CHECK(part.length() == 0 && part.checkInvariants().isEmpty(), QStringLiteral("the part appended is not left empty"));
        }
    }
    FUZZ_CHECK(buffer.joined(u"\r\n") == QString(model).replace(u'\n', QStringLiteral("\r\n")), QStringLiteral("joined"));
    compare(buffer, model, "loading", in);

    qsizetype heardDelta = 0;
    buffer.setListener([&](const TextBuffer::Change &c) {
        FUZZ_CHECK(c.removed >= 0 && c.added >= 0 && c.linesRemoved >= 0 && c.linesAdded >= 0, QStringLiteral("a change out of range"));
        heardDelta += c.added - c.removed;
    });

    UndoStack undo(buffer);
    std::vector<QString> snapshots{model}; // the text with i steps done
    // Index in snapshots of the text held now; the texts above it belong to undone steps.
    int done = 0;
    // The value of done at the last save, or -1 once an edit has dropped the saved state from the
    // record.
    int clean = 0;
    int depth = 0;
    qsizetype caret = 0;
    // Whether the last operation made a new step, told by the record's own counts.
    auto record = [&](int stepsBefore, bool redoBefore) {
        // The count alone can miss a new step: with three steps and one undone, an edit drops the
        // undone one and adds its own, so the count stays 3. The redo that was possible before and
        // is gone now gives it away.
        if (undo.steps() != stepsBefore || (redoBefore && !undo.canRedo())) {
            // In that example done is 2: three texts stay, the new one becomes the fourth, and a
            // save made at 3 is lost.
            snapshots.resize(done + 1);
            if (clean > done)
                clean = -1;
            snapshots.push_back(buffer.text());
            ++done;
        } else {
            // The edit joined the current step or changed nothing, so that step's text is
            // replaced.
            snapshots[done] = buffer.text();
        }
    };
    while (in.remaining_bytes() > 0) {
        const int stepsBefore = undo.steps();
        const bool redoBefore = undo.canRedo();
        const qsizetype lengthBefore = buffer.length();
        heardDelta = 0;
        const char *what = "";
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
        case 1: {
            what = "a command";
            const qsizetype p = in.ConsumeIntegralInRange<qsizetype>(0, model.size());
            const qsizetype removed = in.ConsumeIntegralInRange<qsizetype>(0, model.size() - p);
            const QString text = in.ConsumeIntegralInRange<int>(0, 9) == 0 ? repeated(in) : consumeText(in, 12);
            undo.replace(p, removed, text);
            model.replace(p, removed, text);
            record(stepsBefore, redoBefore);
            caret = p + text.size();
            break;
        }
        case 2:
        case 3: {
            what = "typing";
            // An undo or redo may have left the text shorter than the caret's place.
            caret = std::min(caret, model.size());
            const QString typed(consumeChar(in));
            undo.replace(caret, 0, typed, UndoStack::Kind::Typing);
            model.insert(caret, typed);
            record(stepsBefore, redoBefore);
            caret += 1;
            break;
        }
        case 4:
            what = "an undo";
            // Undo is called only with every group closed. With one open, the check below stops at
            // depth > 0 and calls nothing; with none open and nothing to undo, the call must
            // return a start of -1.
            if (depth == 0 && undo.canUndo()) {
                const UndoStack::Range r = undo.undo();
                --done;
                // Taken from the snapshot, not from the buffer, so that compare() tests what the
                // undo did.
                model = snapshots[done];
                FUZZ_CHECK(r.start <= r.end && r.end <= model.size(), QStringLiteral("undo's range %1 %2").arg(r.start).arg(r.end));
            } else {
                FUZZ_CHECK(depth > 0 || undo.undo().start == -1, QStringLiteral("an undo of nothing"));
            }
            break;
        case 5:
            what = "a redo";
            if (depth == 0 && undo.canRedo()) {
                const UndoStack::Range r = undo.redo();
                ++done;
                model = snapshots[done];
                FUZZ_CHECK(r.start <= r.end && r.end <= model.size(), QStringLiteral("redo's range %1 %2").arg(r.start).arg(r.end));
            } else {
                FUZZ_CHECK(depth > 0 || undo.redo().start == -1, QStringLiteral("a redo of nothing"));
            }
            break;
        case 6:
            what = "a group";
            if (depth < 3 && in.ConsumeBool()) {
                undo.beginGroup();
                ++depth;
            } else if (depth > 0) {
                undo.endGroup();
                --depth;
            }
            break;
        case 7:
            what = "a caret move";
            caret = in.ConsumeIntegralInRange<qsizetype>(0, model.size());
            undo.breakTyping();
            break;
        case 8:
            what = "a save";
            undo.setClean();
            clean = done;
            break;
        case 9: {
            what = "a line state";
            const int line = in.ConsumeIntegralInRange<int>(0, buffer.lineCount() - 1);
            const int state = in.ConsumeIntegral<int8_t>();
            buffer.setLineState(line, state);
            FUZZ_CHECK(buffer.lineState(line) == state, QStringLiteral("line %1's state").arg(line));
            break;
        }
        }
        // One operation may report several changes; their sum counts. Removing 5 and adding 2 must
        // be heard as -3.
        FUZZ_CHECK(heardDelta == buffer.length() - lengthBefore, QStringLiteral("after %1: the listener heard %2 characters, not %3").arg(QLatin1String(what)).arg(heardDelta).arg(buffer.length() - lengthBefore));
        FUZZ_CHECK(undo.steps() == int(snapshots.size()) - 1, QStringLiteral("after %1: %2 steps, %3 kept").arg(QLatin1String(what)).arg(undo.steps()).arg(snapshots.size() - 1));
        FUZZ_CHECK(undo.isClean() == (clean == done), QStringLiteral("after %1: clean %2").arg(QLatin1String(what)).arg(undo.isClean()));
        compare(buffer, model, what, in);
        // Rounds copy and compare the whole text, and one command can add 40000 units, so growth
        // ends here.
        if (model.size() > 200000)
            break;
    }
    while (depth-- > 0)
        undo.endGroup();
    while (undo.canUndo())
        undo.undo();
    compare(buffer, snapshots.front(), "undoing all", in);
    while (undo.canRedo())
        undo.redo();
    // The last snapshot is the newest step's text, even if the loop ended with steps undone.
    compare(buffer, snapshots.back(), "redoing all", in);
    return 0;
}
