#pragma once

#include "textbuffer/textbuffer.h"

#include <QString>
#include <functional>
#include <vector>

namespace vorni {

// The undo record of a TextBuffer: every edit made through it, in steps the user
// undoes one at a time. A step is a group of edits (a command, a run of typing, a
// replace-all) and may carry an action of its own beside the text (a change of the
// document's encoding). Positions are the buffer's flat ones.
class UndoStack
{
public:
    explicit UndoStack(TextBuffer &buffer) : m_buffer(buffer) {}

    // How an edit joins the step before it. Typing: a character typed right after the
    // last typed one (no caret move, no other edit between) joins its step, as a run of
    // typing is one step; a line break typed ends the run after it, and typing that
    // removes text (over a selection) starts one. Deleting: a deletion (Backspace,
    // Delete) next to the last deleted text, on either side, joins its step likewise;
    // a line break deleted is a step of its own. Command: a step of its own unless a
    // group is open. Inside a group all join the group's step.
    enum class Kind { Command, Typing, Deleting };

    // Replaces removed characters from position with text ('\n' breaks) in the buffer
    // and records it; the redo record is dropped.
    void replace(qsizetype position, qsizetype removed, QStringView text, Kind kind = Kind::Command);

    // Edits between begin and end (nested: the outermost pair counts) are one step.
    void beginGroup();
    void endGroup();
    bool inGroup() const { return m_depth > 0; }
    // An action of the open group's (or of a step of its own when none is open), run
    // on undo and on redo besides the text's edits: undo runs undo after the text is put
    // back, redo runs redo before the text is done again.
    void addAction(std::function<void()> undo, std::function<void()> redo);
    // The next typed character or deletion starts a step of its own (the caret moved,
    // the view changed the selection).
    void breakTyping() { m_typingOpen = false; }

    bool canUndo() const;
    bool canRedo() const;
    // Undoes or redoes one step; the flat range the view selects after it: the text put
    // back (for a step of several edits, from the first to the last character put back),
    // or, where it put no text back, an empty range where its first edit was (undo) or
    // its last (redo); {-1, -1} when there was nothing, or the step was actions alone.
    struct Range
    {
        qsizetype start = -1;
        qsizetype end = -1;
    };
    Range undo();
    Range redo();

    // The modified flag: the record is clean where the text is the one last saved or
    // loaded. Undo past that point and redo back to it both count.
    void setClean();
    bool isClean() const;
    // Forgets every step (a new text); the record is clean.
    void clear();

    // Called when isClean() changes.
    void setCleanListener(std::function<void(bool clean)> listener) { m_cleanListener = std::move(listener); }

    int steps() const { return int(m_steps.size()); }

private:
    struct Edit
    {
        qsizetype position = 0;
        QString removed;
        QString added;
    };
    struct Step
    {
        std::vector<Edit> edits;
        std::vector<std::pair<std::function<void()>, std::function<void()>>> actions;
        bool typing = false;
        bool deleting = false;
    };
    void pushStep(Step step);
    void noteClean(bool wasClean);
    Step &openStep();
    void dropRedo();

    TextBuffer &m_buffer;
    std::vector<Step> m_steps; // [0, m_done) done, [m_done, size) undone
    int m_done = 0;
    int m_clean = 0;           // m_done at the clean point; -1 when it was dropped
    int m_depth = 0;
    bool m_groupStep = false;  // the open group has its step at the top
    bool m_typingOpen = false; // a run of typing or of deleting goes on
    qsizetype m_typedEnd = -1;
    qsizetype m_deletedAt = -1;
    std::function<void(bool)> m_cleanListener;
};

} // namespace vorni
