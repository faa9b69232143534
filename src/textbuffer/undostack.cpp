/*
 * Keeps the edits made to a text buffer as a list of steps that can be taken back and played
 * again. m_done counts the steps now applied: those below it can be undone, those from it on
 * redone, and a new step drops the latter. Edits go through replace(), which records each one and
 * then changes the buffer; typing runs, deleting runs and groups gather several edits into one
 * step. The clean mark is a value of m_done, so undoing or redoing back to it makes the text clean
 * again.
 */
#include "textbuffer/undostack.h"

#include <algorithm>

namespace vorni {

namespace {

// The range a run of edits leaves changed: each edit (at, taking removed characters,
// putting added) moves what was kept before it and adds its own text.
struct Span
{
    // Both stay -1 until an edit adds text; caret follows the last edit and stands in for the
    // range when nothing was added.
    qsizetype start = -1;
    qsizetype end = -1;
    qsizetype caret = -1;

    void edit(qsizetype at, qsizetype removed, qsizetype added)
    {
        if (start >= 0) {
            // Carries a bound over the edit. With 5..8 and an edit at 6 taking 4 and putting 1,
            // start stays 5, while end lies in the removed text and becomes 7, the end of what was
            // added.
            auto move = [&](qsizetype p, bool isEnd) {
                if (p >= at + removed)
                    return p + added - removed;
                if (p > at)
                    return isEnd ? at + added : at;
                return p;
            };
            start = move(start, false);
            end = move(end, true);
        }
        if (added > 0) {
            if (start < 0) {
                start = at;
                end = at + added;
            } else {
                start = std::min(start, at);
                end = std::max(end, at + added);
            }
        }
        caret = at;
    }
    UndoStack::Range range() const
    {
        if (start >= 0)
            return {start, end};
        return {caret, caret};
    }
};

} // namespace

void UndoStack::dropRedo()
{
    if (m_done >= int(m_steps.size()))
        return;
    m_steps.erase(m_steps.begin() + m_done, m_steps.end());
    // The clean state was among the dropped steps and can't be reached again. With m_clean 3 and
    // m_done 2, the next step makes m_done 3, which would pass for clean if the mark stayed.
    if (m_clean > m_done)
        m_clean = -1;
}

void UndoStack::pushStep(Step step)
{
    dropRedo();
    m_steps.push_back(std::move(step));
    m_done = int(m_steps.size());
}

// The step the next edit or action goes into: the open group's, or a new one.
UndoStack::Step &UndoStack::openStep()
{
    // A group's step is made by its first edit or action, so an empty group leaves nothing to
    // undo.
    if (m_depth > 0 && m_groupStep)
        return m_steps.back();
    pushStep(Step());
    if (m_depth > 0)
        m_groupStep = true;
    return m_steps.back();
}

void UndoStack::replace(qsizetype position, qsizetype removed, QStringView text, Kind kind)
{
    position = std::clamp<qsizetype>(position, 0, m_buffer.length());
    removed = std::clamp<qsizetype>(removed, 0, m_buffer.length() - position);
    if (removed == 0 && text.isEmpty())
        return;
    // Read before openStep(), which can change both m_done and m_clean.
    const bool wasClean = isClean();
    // The removed text has to be copied before the buffer changes. The position is the one valid
    // at this moment, which is why undo() walks the edits backwards.
    Edit edit{position, m_buffer.text(position, removed), text.toString()};

    const bool deleting = kind == Kind::Deleting && text.isEmpty() && !edit.removed.contains(u'\n');
    // A run grows the last step only while nothing is undone and that step doesn't end at the
    // clean mark; otherwise the text would change with m_done still equal to m_clean.
    const bool runGoesOn = m_typingOpen && m_done == int(m_steps.size()) && m_done > 0 && m_clean != m_done;
    Step *step = nullptr;
    bool deletedNext = false;
    if (m_depth > 0) {
        step = &openStep();
    } else if (kind == Kind::Typing && runGoesOn && removed == 0 && position == m_typedEnd && m_steps.back().typing) {
        step = &m_steps.back();
    } else if (deleting && runGoesOn && m_steps.back().deleting
               && (position == m_deletedAt || position + removed == m_deletedAt)) {
        step = &m_steps.back();
        deletedNext = true;
    } else {
        step = &openStep();
        step->typing = kind == Kind::Typing;
        step->deleting = deleting;
    }
    // An insertion right after the last edit's text widens that edit (a run of typing is
    // one edit however long); so does a deletion next to the last one (Delete takes the
    // text after it, Backspace the text before).
    if (deletedNext) {
        Edit &last = step->edits.back();
        if (position == last.position) {
            last.removed += edit.removed;
        } else {
            // Backspace in "abcd" removes "d" at 3, then "c" at 2: the edit becomes "cd" at 2.
            last.removed.prepend(edit.removed);
            last.position = position;
        }
        edit.removed.clear();
    } else if (!step->edits.empty() && removed == 0) {
        Edit &last = step->edits.back();
        // Also joins an insertion to a removal at the same place within a group: "abc" taken at
        // 10, then "xy" put there, is one edit.
        if (last.position + last.added.size() == position) {
            last.added += edit.added;
            edit.added.clear();
        }
    }
    if (!edit.added.isEmpty() || !edit.removed.isEmpty())
        step->edits.push_back(std::move(edit));

    if (m_depth == 0 && kind == Kind::Typing) {
        // A typed line break still joins its run but ends it, so the next character starts a new
        // step.
        m_typingOpen = !text.contains(u'\n');
        m_typedEnd = position + text.size();
    } else if (m_depth == 0 && deleting) {
        m_typingOpen = true;
        m_deletedAt = position;
    } else {
        m_typingOpen = false;
    }
    m_buffer.replace(position, removed, text);
    noteClean(wasClean);
}

void UndoStack::beginGroup()
{
    if (m_depth++ == 0) {
        // Only the outermost group resets this; nested ones share its step.
        m_groupStep = false;
        m_typingOpen = false;
    }
}

void UndoStack::endGroup()
{
    if (m_depth == 0)
        return;
    if (--m_depth == 0) {
        m_groupStep = false;
        m_typingOpen = false;
    }
}

void UndoStack::addAction(std::function<void()> undo, std::function<void()> redo)
{
    const bool wasClean = isClean();
    m_typingOpen = false;
    // The action is recorded, not run: the caller has already done its work.
    openStep().actions.emplace_back(std::move(undo), std::move(redo));
    noteClean(wasClean);
}

bool UndoStack::canUndo() const
{
    return m_done > 0;
}

bool UndoStack::canRedo() const
{
    return m_done < int(m_steps.size());
}

UndoStack::Range UndoStack::undo()
{
    if (!canUndo())
        return {};
    const bool wasClean = isClean();
    m_typingOpen = false;
    // Inside an open group, the next edit must start a new step rather than go into the last one
    // in the list, which may now be undone.
    m_groupStep = false;
    // Refers into m_steps, so listeners and actions called below must not record into this stack.
    const Step &step = m_steps[--m_done];
    Span span;
    for (auto e = step.edits.rbegin(); e != step.edits.rend(); ++e) {
        m_buffer.replace(e->position, e->added.size(), e->removed);
        span.edit(e->position, e->added.size(), e->removed.size());
    }
    for (auto a = step.actions.rbegin(); a != step.actions.rend(); ++a)
        if (a->first)
            a->first();
    noteClean(wasClean);
    return span.range();
}

UndoStack::Range UndoStack::redo()
{
    if (!canRedo())
        return {};
    const bool wasClean = isClean();
    m_typingOpen = false;
    m_groupStep = false;
    const Step &step = m_steps[m_done++];
    // The reverse of undo(), which takes the edits back before running the actions: here the
    // actions run first, whatever order they were recorded in.
    for (const auto &a : step.actions)
        if (a.second)
            a.second();
    Span span;
    for (const Edit &e : step.edits) {
        m_buffer.replace(e.position, e.removed.size(), e.added);
        span.edit(e.position, e.removed.size(), e.added.size());
    }
    noteClean(wasClean);
    return span.range();
}

void UndoStack::setClean()
{
    const bool wasClean = isClean();
    m_clean = m_done;
    // What is typed or grouped next is a change from the text saved: never part of the
    // step before.
    m_typingOpen = false;
    m_groupStep = false;
    noteClean(wasClean);
}

bool UndoStack::isClean() const
{
    return m_clean == m_done;
}

void UndoStack::clear()
{
    const bool wasClean = isClean();
    m_steps.clear();
    m_done = 0;
    m_clean = 0;
    m_typingOpen = false;
    m_groupStep = false;
    noteClean(wasClean);
}

// Tells the listener only when the state flips; callers pass the state from before their change
// and call this last.
void UndoStack::noteClean(bool wasClean)
{
    if (isClean() != wasClean && m_cleanListener)
        m_cleanListener(isClean());
}

} // namespace vorni
