#pragma once

#include "document/document.h"
#include "document/textsearch.h"
#include "file/textformat.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QTextLayout>
#include <functional>
#include <optional>
#include <utility>

namespace vorni {

class LineNumberMargin;

// What paints colours into the lines a view shows (the tag colouring): asked for the
// lines about to be painted, never for others.
class LineDecorator
{
public:
    virtual ~LineDecorator() = default;
    // Lines [first, last] are about to be painted (or laid out to measure them).
    virtual void aboutToShow(int first, int last) = 0;
    // The colour ranges of line, offsets into it.
    virtual QList<QTextLayout::FormatRange> formats(int line) = 0;
};

// RichTextBox1: the editing area, a view of its Document. Its text has CR LF line
// ends and every position counts CR LF as two characters, so string positions and
// editor positions agree; any CR, LF or CR LF that enters the editor is one line
// break. The Document keeps the text and the mapping between the position spaces; the
// members of the contract below forward to it. This class lays out and paints the
// lines shown (and only those), and owns the caret, the selection, the keys, the mouse,
// the input method, the clipboard's data and the edit groups.
class EditorControl : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Find options.
    enum FindOption { WholeWord = TextSearch::WholeWord, MatchCase = TextSearch::MatchCase };

    explicit EditorControl(QWidget *parent = nullptr);
    ~EditorControl() override;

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
    // Whether SelLength is above 0.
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
    qsizetype caretPosition() const { return m_document->fromFlat(m_caret); }

    bool isModifiedFlag() const;
    void clearModified();
    bool CanUndo() const;
    void Undo();
    void Redo();
    bool isReadOnly() const { return m_readOnly; }
    // Read-only: no key, drop, paste nor input method changes the text (a file still
    // coming in); the contract's writes still do.
    void setReadOnly(bool readOnly);
    bool overwriteMode() const { return m_overwrite; }
    void setOverwriteMode(bool overwrite);

    // The clipboard's commands and Select All, as the keys run them.
    void copy();
    void cut();
    void paste();
    void selectAll();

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
    // The lines shown, top to bottom, each with its top and height in the viewport
    // (a line shown from its middle has its first row above the top, and top < 0).
    void forEachShownLine(const std::function<void(int line, qreal top, qreal height)> &visit) const;
    // The first line shown (wholly or in part).
    int firstShownLine() const;

    // The view's own positions, flat (document.h): the caret, the selection's anchor.
    qsizetype caretFlat() const { return m_caret; }
    qsizetype anchorFlat() const { return m_anchor; }
    // Selects flat [anchor, caret) (caret may be before anchor) and shows the caret.
    void selectFlat(qsizetype anchor, qsizetype caret);
    // Where the caret is drawn at a flat position, in viewport coordinates; and the flat
    // position at a viewport point (the nearest, for a point beyond the text).
    QRect cursorRect(qsizetype flat) const;
    QRect cursorRect() const { return cursorRect(m_caret); }
    qsizetype positionAt(QPoint point) const;
    // The screen row holding flat, as laid out at the view's width: the flat range
    // [start, end) of its text (the last row of a line ends before its break), and
    // whether the line wraps there into the next row rather than ending or going on in
    // its next segment.
    struct ScreenRow
    {
        qsizetype start = 0;
        qsizetype end = 0;
        bool wraps = false;
    };
    ScreenRow rowBounds(qsizetype flat) const;
    // Scrolls so that the caret is shown; centred: in the middle of the view.
    void ensureCaretVisible(bool centred = false);

    // The colouring; nullptr for none. Not owned. repaintLines: the decorator's colours
    // of lines [first, last] changed.
    void setLineDecorator(LineDecorator *decorator);
    void repaintLines(int first, int last);
    // Lines longer than this are laid out in segments of it: a row on the screen ends
    // where a segment does, so that no layout ever holds a whole megabyte line.
    static constexpr int kSegment = 4096;
    // Where the segments of a line after its first start, as flat positions: every
    // kSegment characters as read, then moving with the edits.
    QList<qsizetype> segmentStarts(int line) const;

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

    // Whether a BulkEdit is running now (its changes not yet taken by the view).
    bool inBulkEdit() const { return m_bulk; }

signals:
    // From the destructor, while the editor is still whole: children that would speak
    // to it as they go (its decorator) forget it now.
    void goingAway();
    void SelChange();
    // The outermost BulkEdit ends; sent before the view takes its changes in.
    void bulkEditEnded();
    // The caret moved (alone, or with the selection).
    void caretMoved();
    // The selection's ends changed (SelChange follows).
    void selectionChanged();
    void KeyPress(int code);
    // After each key press the editing area has handled: the text the key typed into
    // the document, or "" when it typed none (a move, a deletion, a command key).
    void KeyTyped(const QString &text);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool canInsertFromMimeData(const QMimeData *source) const;
    void insertFromMimeData(const QMimeData *source);
    QMimeData *createMimeDataFromSelection() const;

private:
    // The view's own members (layout cache, scrolling, painting, input) are
    // editorview.h's EditorView, which this holds.
    friend class EditorView;
    friend class EditorControlDefer;
    void placeMargin();

    Document *m_document;
    LineNumberMargin *m_margin = nullptr;
    LineDecorator *m_decorator = nullptr;
    std::unique_ptr<class EditorView> m_view;
    qsizetype m_caret = 0;  // flat
    qsizetype m_anchor = 0; // flat
    bool m_readOnly = false;
    bool m_overwrite = false;

    // Open EditGroups, and whether they have changed the text.
    int m_groups = 0;
    bool m_groupChanged = false;
    bool m_bulk = false;
};

} // namespace vorni
