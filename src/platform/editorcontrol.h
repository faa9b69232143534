#pragma once

#include "platform/textfile.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <optional>

namespace vorni {

// RichTextBox1: the editing area. Its text has CR LF line ends and every position
// counts CR LF as two characters, so string positions and editor positions agree;
// any CR, LF or CR LF that enters the editor is one line break. Qt keeps one
// separator per line break; this class maps between the two position spaces.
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
    bool hasSelection() const { return cursor().hasSelection(); }
    QString SelText() const;
    // Replaces the selection (or inserts at the caret); the caret ends after text.
    void setSelText(const QString &text);

    // Replaces the whole text with the file's, read in encoding or, without one, in
    // the encoding it is found to be in; the modified flag is clear afterwards.
    // Throws FileError and leaves the text as it was.
    void LoadFile(const QString &path, std::optional<TextEncoding> encoding = std::nullopt);
    // Writes the whole text in the encoding and with the line end the document came
    // in; lines not edited keep the bytes they were read from. With an encoding, the
    // file is written in it, which becomes the document's. Throws FileError.
    void SaveFile(const QString &path, std::optional<TextEncoding> encoding = std::nullopt);
    TextEncoding encoding() const { return m_encoding; }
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

    // Groups every edit made while it lives into one undo step, which typing before
    // or after it never joins. Every write of SelText outside a group is a group too.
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
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    struct Match
    {
        int begin = -1;
        int end = -1;
    };
    Match findForward(const QString &needle, int lo, int hi, int options) const;
    Match findBackward(const QString &needle, int lo, int top, int options) const;
    bool wholeTextPays(int ahead, qint64 read) const;
    bool isWordBoundary(int qtPos) const;
    // The selection the operations work on: the view's, or a BulkEdit's.
    QTextCursor cursor() const;
    void putCursor(const QTextCursor &c);

    TextEncoding m_encoding = TextEncoding::Cp932;
    LineEnd m_lineEnd = LineEnd::CrLf;
    bool m_mixedLineEnds = false;
    std::shared_ptr<const OriginalText> m_original;
    QString m_filePath;
    FileStamp m_fileStamp;
    std::optional<QTextCursor> m_bulk;
    // Open EditGroups, and whether the outermost one has changed the text.
    int m_groupDepth = 0;
    bool m_groupChanged = false;
    // The characters before a point of one line, so that a caret moving along a very
    // long line counts only what it passed. Dropped on every change of the text.
    struct ColumnMark
    {
        int block = -1;
        int offset = 0;     // Qt positions into the block
        qsizetype count = 0; // characters before offset
    };
    mutable ColumnMark m_columnMark;
};

// Turns CR LF, lone CR, lone LF and U+2028 into '\n'.
QString normaliseLineBreaks(const QString &text);

} // namespace vorni
