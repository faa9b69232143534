#pragma once

#include "document/textsearch.h"
#include "file/filestamp.h"
#include "file/textreader.h"
#include "file/textformat.h"
#include "textbuffer/textbuffer.h"
#include "textbuffer/undostack.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vorni {

class OriginalText;

// The text of the editing area without the widget: its lines (textbuffer.h) and their
// undo record, the positions of the editor contract (CR LF counts two characters), and
// the file it stands for: the document's name, the encoding and line end it is saved
// with, the bytes kept as read, the stamp of the file when read or last written.
//
// Two position spaces: flat positions are the buffer's (a line break counts one), the
// ones a view, the colouring and accessibility clients use; contract positions count a
// line break as CR LF, two. A contract position inside a CR LF rounds down to the
// break's start, or up past it with roundUp.
class Document : public QObject
{
    Q_OBJECT
public:
    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    const TextBuffer &buffer() const { return m_buffer; }
    // The number its follower keeps for each line (the colouring's scanner state at the
    // line's start, TextBuffer::lineState): no change of the text, nothing for undo.
    int lineState(int line) const { return m_buffer.lineState(line); }
    void setLineState(int line, int state) { m_buffer.setLineState(line, state); }

    // The editor contract: the whole text with CR LF line ends, its length without
    // building it, and the mapping from and to flat positions.
    QString Text() const;
    qsizetype TextLength() const { return m_buffer.length() + m_buffer.lineCount() - 1; }
    qsizetype toFlat(qsizetype pos, bool roundUp = false) const;
    qsizetype fromFlat(qsizetype flat) const { return flat + m_buffer.lineAt(flat); }
    // The first length characters of Text(), or all of it when shorter, without
    // building the rest of a large document as Text() would.
    QString textTop(qsizetype length) const;
    // The contract text between two flat positions (a selection's), line breaks as CR LF.
    QString textBetween(qsizetype flatBegin, qsizetype flatEnd) const;

    // Line and column of a contract position, both from 1; the column counts
    // characters, a pair of surrogates as one. Costs no scan of the whole text.
    struct LineColumn
    {
        qsizetype line = 1;
        qsizetype column = 1;
    };
    LineColumn lineColumn(qsizetype pos) const;
    qsizetype lineCount() const { return m_buffer.lineCount(); }
    // Text changes so far.
    quint64 changes() const { return m_changes; }
    // The whole text as save() encodes it: U+2029 between lines.
    QString flatText() const;

    // Replaces the whole text (any line breaks); the modified flag and the undo record
    // are cleared. The file stays as it was.
    void setText(const QString &text);
    // Text = "": empty, in CP932, standing for no file.
    void clear();
    // Replaces flat [begin, end) with text (any line breaks), recorded for undo as kind
    // says; returns the flat position after what went in.
    qsizetype replace(qsizetype begin, qsizetype end, const QString &text,
                      UndoStack::Kind kind = UndoStack::Kind::Command);
    // Edits between begin and end (nested) are one undo step.
    void beginEditGroup() { m_undo.beginGroup(); }
    void endEditGroup() { m_undo.endGroup(); }
    // The next typed character starts an undo step of its own.
    void breakTyping() { m_undo.breakTyping(); }
    bool canUndo() const { return m_undo.canUndo(); }
    bool canRedo() const { return m_undo.canRedo(); }
    // The flat range to select afterwards, {-1, -1} when there was nothing to do.
    UndoStack::Range undo();
    UndoStack::Range redo();

    // The occurrence of text wholly between two contract positions (see TextSearch),
    // as flat positions; nothing when there is none.
    std::optional<std::pair<qsizetype, qsizetype>> find(const QString &text, qsizetype start, qsizetype end,
                                                        int options) const;

    // Replaces the whole text with the file's, read in encoding or, without one, in
    // the encoding it is found to be in; the modified flag is clear afterwards.
    // Throws FileError and leaves everything as it was. The name is not changed.
    void load(const QString &path, std::optional<TextEncoding> encoding = std::nullopt);
    // Puts in a file read apart (readTextFileInto, on another thread) as load() does,
    // the buffer taken over: load() is readTextFileInto and this. path is the file's,
    // for the refusal of a text holding a character no document holds (FileError;
    // nothing changes then).
    void takeLoaded(BufferedText &&loaded, const QString &path);
    // Writes the whole text in the encoding and with the line end the document came
    // in; lines not edited keep the bytes they were read from. With an encoding, the
    // file is written in it, which becomes the document's. Throws FileError. Neither
    // the name nor the modified flag is changed.
    void save(const QString &path, std::optional<TextEncoding> encoding = std::nullopt);
    // Whether the whole text can be written in encoding; if not, why (the message
    // naming the first character that cannot be held and its line).
    bool canEncode(TextEncoding encoding, QString *why = nullptr) const;

    TextEncoding encoding() const { return m_encoding; }
    // Makes encoding the one the document is saved in, as a step of the undo record
    // (part of the edit block open, if any), which makes the document modified; undone,
    // the old encoding and the bytes kept as read are back. The text is not changed.
    void changeEncoding(TextEncoding encoding);
    LineEnd lineEnd() const { return m_lineEnd; }
    // The file last loaded used more than one kind of line end.
    bool hadMixedLineEnds() const { return m_mixedLineEnds; }
    // True when path names the document's file, that file was loaded or saved here, and
    // another program has changed or replaced it since.
    bool changedOnDisk(const QString &path) const;
    // The text no longer stands for a file (a new document from the template): it is
    // saved with CR LF line ends and compared with no file.
    void forgetFile();
    // The bytes kept as read (null where a fresh encoding gives them back) and the
    // stamp of the file when read or last written: with the encoding and line ends,
    // what a save needs besides the text.
    std::shared_ptr<const OriginalText> originalText() const { return m_original; }
    const FileStamp &fileStamp() const { return m_fileStamp; }
    // Puts back a text kept apart from its file (flatText(): U+2029 between lines) with
    // what it was to be saved with, as if it had been typed into the file just read:
    // saving writes what a save would have written then. The undo record is cleared,
    // the modified flag set; the name is not changed.
    void restore(const QString &text, TextEncoding encoding, LineEnd lineEnd, bool mixedLineEnds,
                 std::shared_ptr<const OriginalText> original, const FileStamp &stamp);

    // What the file under the document's name is now, beside what it was when read or
    // last written here. NoFile: the document stands for none yet. Same also where only
    // the file's times or identity changed and its bytes are the ones known (a touch, a
    // copy of the same bytes): the stamp is then taken anew, so that no later check nor
    // save asks about it. The bytes are read only where size, time or identity changed,
    // or with readBytes (for a change that kept them all).
    enum class FileState { NoFile, Same, Changed, Missing };
    FileState checkFile(bool readBytes = false);

    // The document's name: a path as it arrived (it may be relative), a placeholder
    // for an untitled document, or "" before the first document.
    const QString &fileName() const { return m_fileName; }
    void setFileName(const QString &name)
    {
        if (name == m_fileName)
            return;
        m_fileName = name;
        emit fileNameChanged();
    }

    bool isModified() const;
    void setModified(bool modified);

signals:
    // A change of the buffer, as it happened (an edit, an undo, a redo), before
    // textChanged: for views and followers that mend what they know of the lines.
    void contentsChange(const vorni::TextBuffer::Change &change);
    // A whole new text (load, setText, clear, restore): followers start again.
    void textReset();
    // The text changed (a key, a command, an undo, a load).
    void textChanged();
    void modificationChanged(bool modified);
    // The encoding the document is saved in changed: loaded, saved in another, changed
    // or such a change undone.
    void encodingChanged();
    // The document's name changed: it stands for another file, or for none.
    void fileNameChanged();

private:
    class Step;
    void listen();
    void noteModified();
    void reset();
    void putEncoding(TextEncoding encoding, std::shared_ptr<const OriginalText> original);

    TextBuffer m_buffer;
    UndoStack m_undo{m_buffer};
    quint64 m_changes = 0;
    int m_stepDepth = 0;
    // Set modified without an edit (setModified, restore): no undo makes it clean.
    bool m_forcedModified = false;
    bool m_wasModified = false;

    TextEncoding m_encoding = TextEncoding::Cp932;
    LineEnd m_lineEnd = LineEnd::CrLf;
    bool m_mixedLineEnds = false;
    std::shared_ptr<const OriginalText> m_original;
    QString m_fileName;
    FileStamp m_fileStamp;

    // The characters before a point of one line, so that a caret moving along a very
    // long line counts only what it passed. Kept through the changes after it.
    struct ColumnMark
    {
        int line = -1;
        qsizetype offset = 0; // into the line
        qsizetype count = 0;  // characters before offset
    };
    mutable ColumnMark m_columnMark;
    void followColumnMark(const TextBuffer::Change &change);
};

} // namespace vorni
