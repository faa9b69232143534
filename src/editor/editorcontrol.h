#pragma once

#include "document/document.h"
#include "document/piecemap.h"
#include "document/textsearch.h"
#include "file/textformat.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <functional>
#include <optional>
#include <utility>

namespace vorni {

class LineNumberMargin;

// RichTextBox1: the editing area, a view of its Document. Its text has CR LF line
// ends and every position counts CR LF as two characters, so string positions and
// editor positions agree; any CR, LF or CR LF that enters the editor is one line
// break. The Document keeps the text, its pieces (a long line held as several
// blocks, piecemap.h) and the mapping between the position spaces; the members of the
// contract below forward to it. This class adds the keys, typing into pieces (the
// caret steps over a piece boundary), painting, the clipboard's data, the selection
// and the edit groups.
class EditorControl : public QPlainTextEdit
{
    Q_OBJECT
public:
    // Find options.
    enum FindOption { WholeWord = TextSearch::WholeWord, MatchCase = TextSearch::MatchCase };

    explicit EditorControl(QWidget *parent = nullptr);

    // The document shown: the text, its file and its positions.
    Document &textDocument() { return *m_document; }
    const Document &textDocument() const { return *m_document; }

    // The whole text with CR LF line ends.
    QString Text() const { return m_document->Text(); }
    // Text = "": empties the editor.
    void ClearText() { m_document->clear(); }
    // Length of Text() without building it.
    qsizetype TextLength() const { return m_document->TextLength(); }

    qsizetype SelStart() const;
    // Puts the caret at pos with nothing selected.
    void setSelStart(qsizetype pos);
    qsizetype SelLength() const;
    // Selects length characters forward from SelStart.
    void setSelLength(qsizetype length);
    // Whether SelLength is above 0; a piece boundary alone selects nothing.
    bool hasSelection() const;
    QString SelText() const;
    // The text between two positions (kept within the text), CR LF as two characters
    // and whole where a position falls between them: a part of Text() without
    // building the whole of it.
    QString textRange(qsizetype start, qsizetype end) const;
    // Replaces the selection (or inserts at the caret); the caret ends after text.
    void setSelText(const QString &text);
    // Replaces the text between two positions as setSelText does, in one undo step, and
    // leaves the selection where it was, moved along by the change as any other cursor.
    void replaceRange(qsizetype start, qsizetype end, const QString &text);

    // Replaces the whole text with the file's, read in encoding or, without one, in
    // the encoding it is found to be in; the modified flag is clear afterwards.
    // Throws FileError and leaves the text as it was.
    void LoadFile(const QString &path, std::optional<TextEncoding> encoding = std::nullopt)
    {
        m_document->load(path, encoding);
    }
    // Writes the whole text in the encoding and with the line end the document came
    // in; lines not edited keep the bytes they were read from. With an encoding, the
    // file is written in it, which becomes the document's. Throws FileError.
    void SaveFile(const QString &path, std::optional<TextEncoding> encoding = std::nullopt)
    {
        m_document->save(path, encoding);
    }
    TextEncoding encoding() const { return m_document->encoding(); }
    LineEnd lineEnd() const { return m_document->lineEnd(); }
    // The file last loaded used more than one kind of line end.
    bool hadMixedLineEnds() const { return m_document->hadMixedLineEnds(); }
    // True when path names the document's file, that file was loaded or saved here,
    // and another program has changed or replaced it since.
    bool changedOnDisk(const QString &path) const { return m_document->changedOnDisk(path); }
    // The text no longer stands for a file (a new document from the template): it is
    // saved with CR LF line ends and compared with no file.
    void forgetFile() { m_document->forgetFile(); }

    // Line and column of a position, both from 1; the column counts characters, a
    // pair of surrogates as one. Costs no scan of the whole text.
    using LineColumn = Document::LineColumn;
    LineColumn lineColumn(qsizetype pos) const { return m_document->lineColumn(pos); }
    // The caret's position (the moving end of the selection) as the view shows it.
    qsizetype caretPosition() const { return m_document->fromQt(textCursor().position()); }

    bool isModifiedFlag() const;
    void clearModified();
    bool CanUndo() const;
    void Undo();

    // Searches for text and selects the occurrence found; returns its position or -1.
    // The occurrence lies wholly between start and end: the first one when end >= start,
    // the last one (upward) when end < start. Positions beyond the text count as its
    // ends. Options: WholeWord, MatchCase, both or 0.
    qsizetype Find(const QString &text, qsizetype start, qsizetype end, int options);

    void SetFocus();

    // The number margin at the left of the text (editor/linenumbermargin.h), made
    // when shown and gone when hidden.
    void setLineNumbersShown(bool shown);
    bool lineNumbersShown() const { return m_margin != nullptr; }
    LineNumberMargin *lineNumberMargin() const { return m_margin; }
    // The blocks shown, top to bottom, each with its top and height in the viewport.
    void forEachShownBlock(const std::function<void(const QTextBlock &, qreal top, qreal height)> &visit) const;

    // Position mapping, exposed for tests and the benchmarks.
    int toQt(qsizetype pos, bool roundUp = false) const { return m_document->toQt(pos, roundUp); }
    qsizetype fromQt(int qtPos) const { return m_document->fromQt(qtPos); }

    static constexpr int kPiece = PieceMap::kPiece;
    static constexpr int kLongestPiece = PieceMap::kLongestPiece;
    // Whether the separator before block number is a piece boundary.
    bool continuesLine(int blockNumber) const { return m_document->continuesLine(blockNumber); }

    // Groups every edit made while it lives into one undo step, which typing before
    // or after it never joins. Every write of SelText outside a group is a group too.
    // Until the outermost group ends the document does not lay out what changed, so
    // the operations above work on a selection of their own meanwhile, and the view
    // takes it at the end.
    class EditGroup
    {
    public:
        explicit EditGroup(EditorControl &editor);
        ~EditGroup();
        EditGroup(const EditGroup &) = delete;
        EditGroup &operator=(const EditGroup &) = delete;

    private:
        EditorControl &m_editor;
        QTextCursor m_cursor;
    };

    // An EditGroup for a long run of edits (Replace All). While it lives the
    // operations above work on a selection of their own: the view neither repaints
    // nor scrolls to each change (which costs a layout of the changed line every
    // time), and catches up once at the end, when SelChange reports the selection.
    class BulkEdit
    {
    public:
        explicit BulkEdit(EditorControl &editor);
        ~BulkEdit();
        BulkEdit(const BulkEdit &) = delete;
        BulkEdit &operator=(const BulkEdit &) = delete;

    private:
        EditorControl &m_editor;
        bool m_owner;
        bool m_updates;
        std::optional<EditGroup> m_group;
    };

signals:
    void SelChange();
    void KeyPress(int code);
    // After each key press the editing area has handled: the text the key typed into
    // the document, or "" when it typed none (a move, a deletion, a command key).
    void KeyTyped(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    // The selection the operations work on: the view's, or an open EditGroup's.
    QTextCursor cursor() const;
    void putCursor(const QTextCursor &c);
    bool holdsPieces() const { return m_document->holdsPieces(); }

    // Moves the caret off a piece boundary in the direction a key is about to go.
    void stepOverPieceBoundary(QKeyEvent *event);
    // Types a text key where the document holds pieces; false for other keys.
    bool typeIntoPieces(QKeyEvent *event);
    // Before a key: the block where its change starts, its mark and the one before's.
    struct Joined
    {
        int block = -1;
        bool mark = false;
        bool previousMark = false;
        int blocks = 0;
    };
    Joined joinedAtSelection() const;
    // After a key or input: mends the marks of joined blocks, cuts what grew too long.
    void afterTyping(const Joined &before);

    void placeMargin();

    Document *m_document;
    LineNumberMargin *m_margin = nullptr;
    // Where and after how many text changes the last key typed into pieces ended.
    quint64 m_typedChanges = ~quint64(0);
    int m_typedEnd = -1;

    // Held while an EditGroup is open: the view's cursor must not be set then, since
    // the view would place it with the layout of the text before the change.
    std::optional<QTextCursor> m_held;
    // Open EditGroups, and whether they have changed the text.
    int m_groups = 0;
    bool m_groupChanged = false;
    bool m_bulk = false;
};

} // namespace vorni
