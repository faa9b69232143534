#pragma once

#include "platform/textfile.h"

#include <QPlainTextEdit>
#include <QTextFormat>
#include <QTextCursor>
#include <optional>
#include <utility>
#include <vector>

namespace vorni {

// RichTextBox1: the editing area. Its text has CR LF line ends and every position
// counts CR LF as two characters, so string positions and editor positions agree;
// any CR, LF or CR LF that enters the editor is one line break. Qt keeps one
// separator per line break; this class maps between the two position spaces.
//
// Qt lays out a whole block on every change and repaint, which a line of megabytes
// makes take seconds. So no block is kept much longer than kPiece characters: a
// longer line is held as several blocks, "pieces", each after the first marked with
// the block property kContinues. The separator before such a block is no character
// of the text: it is never counted, saved, copied or found, and the caret steps over
// it. Three position spaces follow from this:
//   contract  what the interface above speaks: CR LF counts two, pieces nothing;
//   Qt        the document's: every separator counts one;
//   flat      Qt's without the piece separators (a line break is one U+2029);
//             the find code searches in it, so matches run across pieces.
class EditorControl : public QPlainTextEdit
{
    Q_OBJECT
public:
    // Find options.
    enum FindOption { WholeWord = 2, MatchCase = 4 };

    explicit EditorControl(QWidget *parent = nullptr);

    // The whole text with CR LF line ends.
    QString Text() const;
    // Text = "": empties the editor.
    void ClearText();
    // Length of Text() without building it.
    qsizetype TextLength() const;

    qsizetype SelStart() const;
    // Puts the caret at pos with nothing selected.
    void setSelStart(qsizetype pos);
    qsizetype SelLength() const;
    // Selects length characters forward from SelStart.
    void setSelLength(qsizetype length);
    // Whether SelLength is above 0; a piece boundary alone selects nothing.
    bool hasSelection() const;
    QString SelText() const;
    // Replaces the selection (or inserts at the caret); the caret ends after text.
    void setSelText(const QString &text);
    // Replaces the text between two positions as setSelText does, in one undo step, and
    // leaves the selection where it was, moved along by the change as any other cursor.
    void replaceRange(qsizetype start, qsizetype end, const QString &text);

    // Replaces the whole text with the file's, read in encoding or, without one, in
    // the encoding it is found to be in; the modified flag is clear afterwards.
    // Throws FileError and leaves the text as it was.
    void LoadFile(const QString &path, std::optional<TextEncoding> encoding = std::nullopt);
    // Writes the whole text in the encoding and with the line end the document came
    // in; lines not edited keep the bytes they were read from. With an encoding, the
    // file is written in it, which becomes the document's. Throws FileError.
    void SaveFile(const QString &path, std::optional<TextEncoding> encoding = std::nullopt);
    TextEncoding encoding() const { return m_encoding; }
    // False while every line is one block: a block's end is then a line's end.
    bool mayHoldPieces() const { return m_hasPieces; }
    // The whole text as the last load set it, its lines ended by '\n' where the
    // document's raw text has its separators, handed over once: it is the copy a walk
    // down a page just opened would otherwise make. Null after any change, once taken,
    // or while lines are held in pieces.
    QString takeTextAsLoaded() { return std::exchange(m_asLoaded, QString()); }
    LineEnd lineEnd() const { return m_lineEnd; }
    // The file last loaded used more than one kind of line end.
    bool hadMixedLineEnds() const { return m_mixedLineEnds; }
    // True when the file at path is the one last loaded or saved here and another
    // program has changed or replaced it since.
    bool changedOnDisk(const QString &path) const;
    // The text no longer stands for a file (a new document from the template): it is
    // saved with CR LF line ends and compared with no file.
    void forgetFile();

    // Line and column of a position, both from 1; the column counts characters, a
    // pair of surrogates as one. Costs no scan of the whole text.
    struct LineColumn
    {
        qsizetype line = 1;
        qsizetype column = 1;
    };
    LineColumn lineColumn(qsizetype pos) const;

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

    // Position mapping, exposed for tests and the benchmarks.
    int toQt(qsizetype pos, bool roundUp = false) const;
    qsizetype fromQt(int qtPos) const;
    // Flat positions, which accessibility clients are given (see editoraccessible.h). A
    // flat position on a piece boundary maps to the later piece's start.
    int toFlat(int qtPos) const;
    int fromFlat(int flatPos) const;
    int flatEnd() const;
    // The text between two flat positions, line breaks as lineBreak.
    QString flatText(int begin, int end, const QString &lineBreak) const;

    // Lines longer than kLongestPiece are cut into pieces of about kPiece characters.
    static constexpr int kPiece = 2048;
    static constexpr int kLongestPiece = 2 * kPiece;
    // The block property of a piece that continues the line of the block before it.
    static constexpr int kContinues = QTextFormat::UserProperty + 0x5601;
    // Whether the separator before block number is a piece boundary.
    bool continuesLine(int blockNumber) const;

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

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    struct Match
    {
        int begin = -1;
        int end = -1;
    };
    Match findForward(const QString &needle, int lo, int hi, int options) const;
    Match findBackward(const QString &needle, int lo, int top, int options) const;
    bool wholeTextPays(int ahead, qint64 read) const;
    bool isWordBoundary(int flatPos) const;
    // The selection the operations work on: the view's, or an open EditGroup's.
    QTextCursor cursor() const;
    void putCursor(const QTextCursor &c);

    // Pieces: see the class comment.
    void setHeldText(const QString &text);
    // Cuts every block between the two Qt positions that grew past kLongestPiece.
    void cutLongBlocks(int from, int to);
    // Line breaks typed or inserted in a piece make blocks that inherit its mark.
    void unmarkBlocks(int firstBlock, int lastBlock);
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
    void keepMark(int blockNumber, bool continues);
    const std::vector<int> &pieceBlocks() const;
    // Pieces before block number, that block included.
    int piecesThrough(int blockNumber) const;
    qsizetype contractStart(int blockNumber) const;
    QChar flatCharAt(int flatPos) const;

    // Set once a piece may exist; until then every mapping is the plain one.
    bool m_hasPieces = false;
    QString m_asLoaded;
    mutable std::vector<int> m_pieceBlocks;
    mutable bool m_piecesKnown = false;
    // Text changes so far; where and after how many the last key typed into pieces ended.
    quint64 m_changes = 0;
    quint64 m_typedChanges = ~quint64(0);
    int m_typedEnd = -1;

    TextEncoding m_encoding = TextEncoding::Cp932;
    LineEnd m_lineEnd = LineEnd::CrLf;
    bool m_mixedLineEnds = false;
    std::shared_ptr<const OriginalText> m_original;
    QString m_filePath;
    FileStamp m_fileStamp;
    // Held while an EditGroup is open: the view's cursor must not be set then, since
    // the view would place it with the layout of the text before the change.
    std::optional<QTextCursor> m_held;
    // Open EditGroups, and whether they have changed the text.
    int m_groups = 0;
    bool m_groupChanged = false;
    bool m_bulk = false;
    // The characters before a point of one line, so that a caret moving along a very
    // long line counts only what it passed. Dropped on every change of the text.
    struct ColumnMark
    {
        int block = -1;
        int offset = 0;      // flat positions into the line
        qsizetype count = 0; // characters before offset
    };
    mutable ColumnMark m_columnMark;
};

// Turns CR LF, lone CR, lone LF and U+2028 into '\n'.
QString normaliseLineBreaks(const QString &text);

} // namespace vorni
