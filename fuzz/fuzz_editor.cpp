// The editing area's contract: random writes of SelStart, SelLength and SelText, finds,
// undos and keys on a real EditorControl that is shown and laid out, inside edit groups
// and bulk edits as the commands use them, checked after every step against a plain
// string with CR LF line ends. Runs of one character build lines of tens of thousands
// of characters, so positions deep inside long lines are reached, and the caret is put
// next to the boundaries where the view lays such a line out in segments.

#include "editor/editorcontrol.h"
#include "fuzztext.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <array>
#include <cstdio>
#include <list>
#include <variant>

using namespace vorni;
using namespace vorni::fuzz;

namespace {

QApplication *app = nullptr;
EditorControl *editor = nullptr;

// What the editor makes of inserted text: every CR LF, lone CR and lone LF is one line
// break, and so are U+2029 and U+2028, the paragraph and line separators; Qt's two
// frame marks, which no text can hold, become U+FFFD.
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

bool wellFormed(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r') && (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n')))
            return false;
        if (text[i] == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r')))
            return false;
    }
    return true;
}

qsizetype longestLine(const QString &text)
{
    qsizetype best = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(QLatin1Char('\r'), from);
        best = std::max(best, (at < 0 ? text.size() : at) - from);
        if (at < 0)
            return best;
        from = at + 2;
    }
}

// How many inputs reached a longest line of at least each size, printed at the end so
// that a run shows how deep it went.
constexpr std::array<qsizetype, 6> kReach = {1000, 4000, 10000, 20000, 32768, 60000};
std::array<unsigned long, kReach.size()> reached{};
unsigned long inputs = 0;

void reportReach()
{
    std::fprintf(stderr, "fuzz_editor: %lu inputs; longest line reached:", inputs);
    for (size_t i = 0; i < kReach.size(); ++i)
        std::fprintf(stderr, " >=%lld: %lu", (long long)kReach[i], reached[i]);
    std::fprintf(stderr, "\n");
}

bool plain(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x20 && u < 0x7F) || u == u'\r' || u == u'\n' || (u >= 0x3041 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF);
}

// Whether the characters on both sides of a position take room of their own on the
// screen: plain ones, and no blank (a row's trailing blanks hang past its end, all at
// one place).
bool placeable(const TextBuffer &buffer, qsizetype flat)
{
    const auto ok = [&](qsizetype i) {
        const QChar c = buffer.at(i);
        return i < 0 || i >= buffer.length() || (plain(c) && c != QLatin1Char(' '));
    };
    return ok(flat - 1) && ok(flat);
}

// In a line that holds right-to-left text Qt moves the caret visually: Left may step
// forward, or stay put at the end of a right-to-left paragraph.
bool rightToLeftIn(const QString &text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirR: case QChar::DirAL: case QChar::DirRLE: case QChar::DirRLO: case QChar::DirRLI:
            return true;
        default:
            break;
        }
    }
    return false;
}

// A key the user presses, checked against what it must do to the text and the
// selection; where Qt chooses the extent (how far a caret move or a deletion goes, a
// character or a cluster), at least that it moved or deleted something.
void pressKey(EditorControl &e, uint8_t pick, QString &model, qsizetype &start, qsizetype &length, QString &story)
{
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *text;
        const char *name;
    };
    static const Key keys[] = {
        {Qt::Key_Left, Qt::NoModifier, "", "Left"},         {Qt::Key_Right, Qt::NoModifier, "", "Right"},
        {Qt::Key_Left, Qt::ShiftModifier, "", "Shift+Left"}, {Qt::Key_Right, Qt::ShiftModifier, "", "Shift+Right"},
        {Qt::Key_Home, Qt::NoModifier, "", "Home"},          {Qt::Key_End, Qt::NoModifier, "", "End"},
        {Qt::Key_Up, Qt::NoModifier, "", "Up"},              {Qt::Key_Down, Qt::NoModifier, "", "Down"},
        {Qt::Key_Backspace, Qt::NoModifier, "", "Backspace"}, {Qt::Key_Delete, Qt::NoModifier, "", "Delete"},
        {Qt::Key_A, Qt::NoModifier, "a", "a"},              {Qt::Key_Return, Qt::NoModifier, "\r", "Enter"},
        {Qt::Key_PageDown, Qt::NoModifier, "", "PageDown"},  {Qt::Key_PageUp, Qt::ShiftModifier, "", "Shift+PageUp"},
        {Qt::Key_Left, Qt::ControlModifier, "", "Ctrl+Left"}, {Qt::Key_Right, Qt::ControlModifier, "", "Ctrl+Right"},
        {Qt::Key_Up, Qt::ShiftModifier, "", "Shift+Up"},     {Qt::Key_Down, Qt::ShiftModifier, "", "Shift+Down"},
        {Qt::Key_Backspace, Qt::ControlModifier, "", "Ctrl+Backspace"},
        {Qt::Key_Delete, Qt::ControlModifier, "", "Ctrl+Delete"},
    };
    const Key &k = keys[pick % std::size(keys)];
    story += QLatin1String(k.name) + QStringLiteral("; ");
    const QString before = model;
    const qsizetype p = start;
    const qsizetype n = length;
    QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, QString::fromLatin1(k.text));
    QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, QString::fromLatin1(k.text));
    QApplication::sendEvent(&e, &press);
    QApplication::sendEvent(&e, &release);
    const QString after = e.Text();
    const qsizetype s = e.SelStart();
    const qsizetype l = e.SelLength();
    // Built only when a check fails: both texts may be tens of thousands of characters.
    const auto detail = [&] {
        return story + QStringLiteral("\nbefore [%1,%2] after [%3,%4]").arg(p).arg(n).arg(s).arg(l)
               + QStringLiteral("\nbefore: ") + visible(before) + QStringLiteral("\nafter: ") + visible(after);
    };
    const qsizetype size = before.size();
    const qsizetype removed = size - after.size();
    switch (k.key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (k.modifiers & Qt::ControlModifier) {
            // A word: what goes is next to the caret, on the side the key says.
            if (n > 0)
                FUZZ_CHECK(after == before.left(p) + before.mid(p + n) && s == p && l == 0, detail());
            else if (k.key == Qt::Key_Backspace)
                FUZZ_CHECK(removed >= 0 && removed <= p && after == before.left(p - removed) + before.mid(p) && s == p - removed, detail());
            else
                FUZZ_CHECK(removed >= 0 && after == before.left(p) + before.mid(p + removed) && s == p, detail());
        } else if (n > 0) {
            FUZZ_CHECK(after == before.left(p) + before.mid(p + n) && s == p && l == 0, detail());
        } else if (k.key == Qt::Key_Backspace ? p == 0 : p == size) {
            FUZZ_CHECK(after == before && s == p, detail());
        } else if (k.key == Qt::Key_Backspace) {
            FUZZ_CHECK(removed > 0 && removed <= p && after == before.left(p - removed) + before.mid(p) && s == p - removed, detail());
        } else {
            FUZZ_CHECK(removed > 0 && after == before.left(p) + before.mid(p + removed) && s == p, detail());
        }
        break;
    case Qt::Key_A:
        FUZZ_CHECK(after == before.left(p) + QLatin1Char('a') + before.mid(p + n) && s == p + 1 && l == 0, detail());
        break;
    case Qt::Key_Return:
        FUZZ_CHECK(after == before.left(p) + QStringLiteral("\r\n") + before.mid(p + n) && s == p + 2 && l == 0, detail());
        break;
    default:
        FUZZ_CHECK(after == before, detail());
        // From a caret (no selection), a step left or right over a plain character or a
        // line end always moves it; over others Qt may find no place to stop.
        if (rightToLeftIn(before) || (k.modifiers & Qt::ControlModifier))
            break;
        if (n == 0 && k.key == Qt::Key_Left && (p == 0 || plain(before[p - 1])))
            FUZZ_CHECK(p == 0 ? s + l == 0 : s < p && s + l == (k.modifiers ? p : s), detail());
        if (n == 0 && k.key == Qt::Key_Right && (p == size || plain(before[p])))
            FUZZ_CHECK(p == size ? s == p : (k.modifiers ? s == p && l > 0 : s > p && l == 0), detail());
        break;
    }
    model = after;
    start = s;
    length = l;
}

// The model text stays below this, so that each input takes milliseconds, not seconds.
constexpr qsizetype kMaxText = 80000;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QApplication(*argc, *argv);
    editor = new EditorControl;
    // Shown, so that the view lays lines out and places the caret with that layout,
    // as in the program.
    editor->resize(480, 320);
    editor->show();
    std::atexit(reportReach);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    EditorControl &e = *editor;
    // Deliver what the last input left posted (updates, layouts): without this the
    // widget's posted events pile up (about 400 bytes per input) until the process runs
    // out of memory.
    QCoreApplication::sendPostedEvents();
    e.ClearText();
    QString model;
    qsizetype start = 0;
    qsizetype length = 0;
    QString story;
    // Open edit groups and bulk edits, innermost last, as the commands nest them.
    std::list<std::variant<std::monostate, EditorControl::EditGroup, EditorControl::BulkEdit>> groups;
    ++inputs;

    const auto replaceSelection = [&](const QString &text) {
        e.setSelText(text);
        const QString inserted = asInserted(text);
        model = model.left(start) + inserted + model.mid(start + length);
        start += inserted.size();
        length = 0;
    };

    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        const qsizetype size = model.size();
        switch (in.ConsumeIntegral<uint8_t>() % 15) {
        case 0: {
            const qsizetype pos = in.ConsumeIntegralInRange<qsizetype>(-2, size + 2);
            e.setSelStart(pos);
            story += QStringLiteral("SelStart=%1; ").arg(pos);
            start = std::clamp<qsizetype>(pos, 0, size);
            if (insideLineEnd(model, start))
                --start;
            length = 0;
            break;
        }
        case 1: {
            const qsizetype want = in.ConsumeIntegralInRange<qsizetype>(-2, size + 2);
            e.setSelLength(want);
            story += QStringLiteral("SelLength=%1; ").arg(want);
            qsizetype end = std::min(start + std::max<qsizetype>(0, want), size);
            if (insideLineEnd(model, end))
                ++end;
            length = end - start;
            break;
        }
        case 2:
        case 3: {
            const QString text = consumeText(in, 16);
            story += QStringLiteral("SelText=\"%1\"; ").arg(visible(text));
            replaceSelection(text);
            break;
        }
        case 4:
            if (!groups.empty())
                break;
            e.ClearText();
            story += QStringLiteral("Text=\"\"; ");
            model.clear();
            start = length = 0;
            break;
        case 5:
            // Nothing undoes inside an edit group. Undo's extent is Qt's to choose; what
            // it leaves must still map cleanly.
            if (!groups.empty())
                break;
            e.Undo();
            story += QStringLiteral("Undo; ");
            model = e.Text();
            FUZZ_CHECK(wellFormed(model), story + QStringLiteral("\ntext: ") + visible(model));
            start = e.SelStart();
            length = e.SelLength();
            FUZZ_CHECK(start >= 0 && length >= 0 && start + length <= model.size(), story);
            FUZZ_CHECK(!insideLineEnd(model, start) && !insideLineEnd(model, start + length), story);
            break;
        case 6: {
            // A run of one character: a long line, or many short ones.
            const qsizetype room = std::max<qsizetype>(0, kMaxText - size);
            const qsizetype n = std::min(room, in.ConsumeIntegralInRange<qsizetype>(0, 40000));
            const QChar c = consumeChar(in);
            story += QStringLiteral("SelText=%1*\"%2\"; ").arg(n).arg(visible(QString(c)));
            replaceSelection(QString(n, c));
            break;
        }
        case 7:
            // What a markup command does: one undo step, caret first, then the markup.
            if (groups.size() < 3) {
                groups.emplace_back(std::in_place_type<EditorControl::EditGroup>, e);
                story += QStringLiteral("EditGroup{ ");
            }
            break;
        case 8:
            if (groups.size() < 3) {
                groups.emplace_back(std::in_place_type<EditorControl::BulkEdit>, e);
                story += QStringLiteral("BulkEdit{ ");
            }
            break;
        case 9:
            if (!groups.empty()) {
                groups.pop_back();
                story += QStringLiteral("} ");
            }
            break;
        case 10: {
            // Finds a piece of the text itself, matching case, so the model knows the answer.
            qsizetype from = in.ConsumeIntegralInRange<qsizetype>(0, size);
            qsizetype to = std::min(size, from + in.ConsumeIntegralInRange<qsizetype>(1, 12));
            if (insideLineEnd(model, from))
                --from;
            if (insideLineEnd(model, to))
                ++to;
            const QString needle = model.mid(from, to - from);
            const qsizetype begin = in.ConsumeIntegralInRange<qsizetype>(-2, size + 2);
            story += QStringLiteral("Find(\"%1\", %2); ").arg(visible(needle)).arg(begin);
            const qsizetype found = e.Find(needle, begin, size + 2, EditorControl::MatchCase);
            qsizetype lo = std::clamp<qsizetype>(begin, 0, size);
            if (insideLineEnd(model, lo))
                ++lo;
            const qsizetype expected = needle.isEmpty() ? -1 : model.indexOf(needle, lo);
            FUZZ_CHECK(found == expected, story + QStringLiteral("\nfound %1, expected %2").arg(found).arg(expected));
            if (found >= 0) {
                start = found;
                length = needle.size();
            }
            break;
        }
        case 12:
            // Keys come from the event loop, never inside a command.
            if (groups.empty())
                pressKey(e, in.ConsumeIntegral<uint8_t>(), model, start, length, story);
            break;
        case 13: {
            // The caret next to where the view starts a segment of a long line, on
            // either side of the boundary: random positions seldom land there.
            std::vector<qsizetype> cuts;
            const Document &d = e.textDocument();
            const TextBuffer &b = d.buffer();
            for (int line = 0; line < b.lineCount(); ++line) {
                for (qsizetype flat : e.segmentStarts(line))
                    cuts.push_back(d.fromFlat(flat));
            }
            const uint8_t which = in.ConsumeIntegral<uint8_t>();
            const int offset = in.ConsumeIntegralInRange<int>(-2, 2);
            const bool clicked = in.ConsumeBool();
            if (cuts.empty() || !groups.empty())
                break;
            const qsizetype pos = std::clamp<qsizetype>(cuts[which % cuts.size()] + offset, 0, size);
            e.setSelStart(pos);
            story += QStringLiteral("SelStart=%1 (a segment boundary%2); ").arg(pos).arg(offset);
            start = pos;
            if (insideLineEnd(model, start))
                --start;
            length = 0;
            if (clicked && offset == 0) {
                // A click past the end of the row before the boundary: the boundary.
                e.setSelStart(pos - 1);
                e.ensureCaretVisible();
                const QPoint at(e.viewport()->width() - 2, e.cursorRect().center().y());
                QMouseEvent press(QEvent::MouseButtonPress, at, e.viewport()->mapToGlobal(at), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QMouseEvent release(QEvent::MouseButtonRelease, at, e.viewport()->mapToGlobal(at), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(e.viewport(), &press);
                QApplication::sendEvent(e.viewport(), &release);
                story += QStringLiteral("(clicked at the row's end) ");
                FUZZ_CHECK(e.SelStart() == pos && e.SelLength() == 0, story + QStringLiteral("\nclicked to %1").arg(e.SelStart()));
                start = e.SelStart();
                length = 0;
            }
            break;
        }
        case 14: {
            // An input method composes, then commits over the selection, one step.
            if (!groups.empty())
                break;
            const QString composed = consumeText(in, 6);
            story += QStringLiteral("preedit \"%1\"; ").arg(visible(composed));
            QInputMethodEvent preedit(composed, {});
            QApplication::sendEvent(&e, &preedit);
            // As in Qt's editors, composing over a selection takes the selection out.
            if (!composed.isEmpty() && length > 0) {
                model.remove(start, length);
                length = 0;
            }
            FUZZ_CHECK(e.Text() == model, story + QStringLiteral("\nthe preedit went into the text"));
            if (in.ConsumeBool()) {
                QInputMethodEvent commit;
                commit.setCommitString(composed);
                QApplication::sendEvent(&e, &commit);
                story += QStringLiteral("commit; ");
                // Committing nothing changes nothing, the selection included.
                if (!composed.isEmpty()) {
                    const QString inserted = asInserted(composed);
                    model = model.left(start) + inserted + model.mid(start + length);
                    start += inserted.size();
                    length = 0;
                }
            } else {
                QInputMethodEvent gone(QString(), {});
                QApplication::sendEvent(&e, &gone);
                story += QStringLiteral("cancelled; ");
            }
            break;
        }
        case 11:
            // Let the view catch up: layout, painting, the caret.
            e.repaint();
            QCoreApplication::processEvents();
            story += QStringLiteral("paint; ");
            break;
        }
        const auto detail = [&] {
            return story + QStringLiteral("\nmodel: ") + visible(model) + QStringLiteral(" [%1,%2]").arg(start).arg(length)
                               + QStringLiteral("\neditor: ") + visible(e.Text())
                               + QStringLiteral(" [%1,%2]").arg(e.SelStart()).arg(e.SelLength());
        };
        FUZZ_CHECK(e.Text() == model, detail());
        FUZZ_CHECK(e.TextLength() == model.size(), detail());
        FUZZ_CHECK(e.SelStart() == start, detail());
        FUZZ_CHECK(e.SelLength() == length, detail());
        FUZZ_CHECK(e.SelText() == model.mid(start, length), detail());
        FUZZ_CHECK(e.hasSelection() == (length > 0), detail());
        // Every contract position maps to a flat one and back, a line end's middle to its
        // start; the view places it, and finds it again at its place (give or take a
        // character, and not among characters that may take no room).
        const Document &d = e.textDocument();
        const qsizetype probe = in.ConsumeIntegralInRange<qsizetype>(0, model.size());
        FUZZ_CHECK(d.fromFlat(d.toFlat(probe)) == (insideLineEnd(model, probe) ? probe - 1 : probe), detail() + QStringLiteral("\nprobe %1").arg(probe));
        FUZZ_CHECK(d.fromFlat(d.toFlat(probe, true)) == (insideLineEnd(model, probe) ? probe + 1 : probe), detail() + QStringLiteral("\nprobe up %1").arg(probe));
        // The long lines' segments, however the edits moved them: in order, none empty
        // or much longer than a segment, none between the halves of a surrogate pair.
        if (groups.empty()) {
            const TextBuffer &b = d.buffer();
            for (int line = 0; line < b.lineCount(); ++line) {
                const QList<qsizetype> starts = e.segmentStarts(line);
                const QStringView text = b.lineView(line);
                if (starts.isEmpty())
                    continue;
                FUZZ_CHECK(text.size() > EditorControl::kSegment, detail() + QStringLiteral("\nline %1: a short line cut").arg(line));
                qsizetype last = b.lineStart(line);
                for (int i = 0; i <= starts.size(); ++i) {
                    const qsizetype next = i < starts.size() ? starts[i] : b.lineStart(line) + text.size();
                    FUZZ_CHECK(next > last && next - last <= EditorControl::kSegment + 1,
                               detail() + QStringLiteral("\nline %1: a segment [%2, %3)").arg(line).arg(last).arg(next));
                    if (i < starts.size()) {
                        const qsizetype cut = next - b.lineStart(line);
                        FUZZ_CHECK(!(text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate()),
                                   detail() + QStringLiteral("\nline %1: a pair cut at %2").arg(line).arg(cut));
                    }
                    last = next;
                }
            }
        }
        const QRect at = e.cursorRect(d.toFlat(probe));
        // (Right-to-left text puts two positions at one place where directions meet.)
        if (e.viewport()->rect().contains(at.center()) && at.top() >= 0 && !rightToLeftIn(model))
            FUZZ_CHECK(std::abs(e.positionAt(at.center()) - d.toFlat(probe)) <= 2 || !placeable(d.buffer(), d.toFlat(probe)),
                       detail() + QStringLiteral("\nplaced %1 at %2,%3, found %4").arg(probe).arg(at.x()).arg(at.y()).arg(e.positionAt(at.center())));
    }
    // The groups end as the commands' do, and the view then takes the selection.
    while (!groups.empty())
        groups.pop_back();
    e.repaint();
    FUZZ_CHECK(e.Text() == model, story);
    FUZZ_CHECK(e.SelStart() == start && e.SelLength() == length, story);

    const qsizetype longest = longestLine(model);
    for (size_t i = 0; i < kReach.size(); ++i)
        reached[i] += longest >= kReach[i];
    return 0;
}
