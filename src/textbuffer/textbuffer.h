#pragma once

#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <vector>

namespace vorni {

// The text of a document as lines, kept in blocks of a few dozen lines each: one
// string of the block's lines back to back and the offsets where they start. Nothing
// is laid out here; a view lays out the lines it shows. Positions are flat: every
// character counts one and so does every line break, which text() gives as '\n'.
// Edits cost the size of one block plus a walk over the block list, never the size
// of the whole text.
class TextBuffer
{
public:
    // What one replace() did, for those who follow the text (the view, the colouring,
    // accessibility clients).
    struct Change
    {
        qsizetype position = 0; // flat, where the change starts
        qsizetype removed = 0;  // characters removed there (line breaks count one)
        qsizetype added = 0;    // characters put there
        int line = 0;           // the line position lies in
        int linesRemoved = 0;   // line breaks removed
        int linesAdded = 0;     // line breaks added
    };
    using Listener = std::function<void(const Change &)>;

    // A block holds at most kBlockLines lines and, unless it is a single longer line,
    // at most kBlockChars characters (line breaks included).
    static constexpr int kBlockLines = 64;
    static constexpr qsizetype kBlockChars = 16 * 1024;

    TextBuffer();
    ~TextBuffer();
    // A move takes the text and the line states over, never the listener: each buffer
    // keeps its own (a document moving a loaded text in keeps hearing its buffer). The
    // buffer moved from is left empty.
    TextBuffer(TextBuffer &&) noexcept;
    TextBuffer &operator=(TextBuffer &&) noexcept;
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;

    // Characters, one for each line break.
    qsizetype length() const { return m_length; }
    // Lines: always at least one (an empty text is one empty line).
    int lineCount() const { return m_lines; }
    // Flat position of the first character of line.
    qsizetype lineStart(int line) const;
    // Characters of line, its break not included.
    qsizetype lineLength(int line) const;
    // The line position lies in; a position at a line break belongs to the line it ends,
    // length() to the last line.
    int lineAt(qsizetype position) const;
    // The text of line without its break: valid until the next change of the buffer.
    QStringView lineView(int line) const;
    QString line(int line) const { return lineView(line).toString(); }
    // length characters from position (kept within the text), line breaks as '\n'.
    QString text(qsizetype position, qsizetype length) const;
    QString text() const { return text(0, m_length); }
    // The whole text with separator between lines (U+2029 for a save, "\r\n" for the
    // editor contract), built in one allocation.
    QString joined(QStringView separator) const;
    // The character at position, '\n' at a line break, a null QChar at or past length().
    QChar at(qsizetype position) const;

    // Replaces removed characters from position with text, in which '\n' is the only
    // line break (callers turn CR, CR LF and U+2029 into it first). Tells the listener.
    void replace(qsizetype position, qsizetype removed, QStringView text);
    // Empties the buffer and tells the listener nothing: for a new text, which its
    // owner announces as a whole.
    void clear();

    // Appends text ('\n' line breaks) at the end without telling the listener: the
    // way a file goes in. Cheaper than replace() at the end.
    void append(QStringView text);
    // Appends other's text at the end (its first line joins this one's last line),
    // taking its blocks over: parts of a file decoded apart are put together so.
    void append(TextBuffer &&other);

    // A number kept for each line for its owner (the colouring's scanner state at the
    // line's start). -1 until set; the lines a change puts in start at -1, the line it
    // starts in keeps its number.
    int lineState(int line) const;
    void setLineState(int line, int state);

    void setListener(Listener listener) { m_listener = std::move(listener); }

    // Walks the text from position as runs of one line's characters, each with the
    // flat position it starts at; a run ends at a line's end or a block's. endsLine: a
    // line break (not part of the run) follows it, so every line is visited, an empty
    // one as an empty run, and only the text's last line ends with endsLine false.
    // visit returns false to stop. For searches and encoders that must not build the
    // whole text.
    void forEachRun(qsizetype position, const std::function<bool(qsizetype, QStringView, bool endsLine)> &visit) const;

    // For tests and the benchmarks.
    int blockCount() const { return int(m_index.size()) - m_gapLength; }
    // Checks every invariant (offsets, counts, block sizes); a message for the first
    // one broken, or "".
    QString checkInvariants() const;

private:
    struct Block;
    struct Parts;
    struct BlockLine
    {
        qint32 start; // offset in the block's string (never 2^31: files stop at 1 GB)
        qint32 state;
    };
    using Blocks = std::vector<std::unique_ptr<Block>>;
    // A block with where it starts. Before the gap the start and first line count from
    // the text's start, after it from its end (m_length - start, m_lines - firstLine),
    // so that an edit, done at the gap, moves no entry but the ones it replaces; the gap
    // moves to each edit, entry by entry, and a replace-all walking the text moves it
    // over each block once.
    struct Entry
    {
        std::unique_ptr<Block> block;
        qsizetype start = 0;
        int firstLine = 0;
    };
    const Entry &entry(int block) const { return m_index[block < m_gapStart ? block : block + m_gapLength]; }
    const Block &blockAt(int block) const { return *entry(block).block; }
    qsizetype blockStart(int block) const
    {
        return block < m_gapStart ? m_index[block].start : m_length - m_index[block + m_gapLength].start;
    }
    int blockFirstLine(int block) const
    {
        return block < m_gapStart ? m_index[block].firstLine : m_lines - m_index[block + m_gapLength].firstLine;
    }
    int blockOfLine(int line) const;
    int blockOfPosition(qsizetype position) const;
    void reset();
    void moveGap(int to);
    void setBlocks(int first, int count, Blocks blocks);
    void rebuild(int first, int count, std::unique_ptr<Block> block);
    static Blocks split(std::unique_ptr<Block> block);
    static Blocks cut(const Parts &parts, const std::vector<BlockLine> &lines);

    std::vector<Entry> m_index;
    int m_gapStart = 0;
    int m_gapLength = 0;
    qsizetype m_length = 0;
    int m_lines = 1;
    Listener m_listener;
};

} // namespace vorni
