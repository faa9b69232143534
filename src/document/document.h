#pragma once

#include "document/piecemap.h"
#include "document/textsearch.h"
#include "file/filestamp.h"
#include "file/textformat.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace vorni {

class OriginalText;

// A layout that can be told a change lies within one block (editor/editorlayout.h):
// the document's own layout needs widgets, which this library does not link.
class LineLayout
{
public:
    virtual ~LineLayout() = default;
    // The change being reported lies within block: only it is laid out again. For the
    // next change only.
    virtual void layOutAlone(const QTextBlock &block) = 0;
};

// The text of the editing area without the widget: its QTextDocument, the pieces its
// long lines are held in (piecemap.h) and the positions of the editor contract (CR LF
// counts two characters, a piece boundary none), and the file it stands for: the
// document's name, the encoding and line end it is saved with, the bytes kept as
// read, the stamp of the file when read or last written.
class Document : public QObject
{
    Q_OBJECT
public:
    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    QTextDocument *document() const { return m_doc; }

    // How a whole new text is put into the document; the view showing it sets its own
    // (QPlainTextEdit::setPlainText, which also resets the view). By default the
    // document's setPlainText, modified flag cleared.
    void setTextPutter(std::function<void(const QString &)> put) { m_put = std::move(put); }
    // The layout told of changes within one block, if any.
    void setLineLayout(LineLayout *layout) { m_lineLayout = layout; }
    void layOutAlone(const QTextBlock &block);

    // The editor contract: the whole text with CR LF line ends, its length without
    // building it, and the mapping from and to Qt's positions.
    QString Text() const;
    qsizetype TextLength() const { return m_pieces.textLength(); }
    int toQt(qsizetype pos, bool roundUp = false) const { return m_pieces.toQt(pos, roundUp); }
    qsizetype fromQt(int qtPos) const { return m_pieces.fromQt(qtPos); }
    // The first length characters of Text(), or all of it when shorter, without
    // building the rest of a large document as Text() would.
    QString textTop(qsizetype length) const;
    // The contract text between two Qt positions (a selection's), line breaks as CR LF.
    QString textBetween(int qtBegin, int qtEnd) const;
    // The whole text as the blocks hold it: one U+2029 between blocks, a piece boundary
    // included, so that its positions are the blocks' own. For walks over the blocks.
    QString blockText() const;

    // Line and column of a contract position, both from 1; the column counts
    // characters, a pair of surrogates as one. Costs no scan of the whole text.
    struct LineColumn
    {
        qsizetype line = 1;
        qsizetype column = 1;
    };
    LineColumn lineColumn(qsizetype pos) const;
    // The line (from 1) that block number belongs to, a piece's being its line's, and
    // the number of lines. Neither walks the text: the pieces are known (piecemap.h).
    qsizetype lineOfBlock(int blockNumber) const;
    qsizetype lineCount() const;

    const PieceMap &pieces() const { return m_pieces; }
    PieceMap &pieces() { return m_pieces; }
    // False while every line is one block: a block's end is then a line's end.
    bool holdsPieces() const { return m_pieces.holdsPieces(); }
    // Whether the separator before block number is a piece boundary.
    bool continuesLine(int blockNumber) const { return m_pieces.continuesLine(blockNumber); }
    // The whole text as the last load set it, its lines ended by '\n' where blockText()
    // has its separators, handed over once: it is the copy a walk down a page just
    // opened would otherwise make. Null after any change, once taken, or while lines
    // are held in pieces.
    QString takeLoadedText() { return std::exchange(m_asLoaded, QString()); }
    // Text changes so far.
    quint64 changes() const { return m_changes; }
    // The whole text as save() encodes it: U+2029 between lines, no piece boundary.
    QString flatText() const;

    // Replaces the whole text ('\n' line breaks), long lines cut into pieces; the
    // modified flag and the undo record are cleared. The file stays as it was.
    void setText(const QString &text);
    // Text = "": empty, in CP932, standing for no file.
    void clear();
    // Replaces c's selection with text (any line breaks), as one undo step with the
    // cutting of what grew too long; c ends after it. bulk: the view is not shown until
    // a run of such edits ends, so the lines touched need no layout kept.
    void replace(QTextCursor &c, const QString &text, bool bulk);

    // The occurrence of text wholly between two contract positions (see TextSearch),
    // as Qt positions; nothing when there is none.
    std::optional<std::pair<int, int>> find(const QString &text, qsizetype start, qsizetype end, int options,
                                            bool bulk) const;

    // Replaces the whole text with the file's, read in encoding or, without one, in
    // the encoding it is found to be in; the modified flag is clear afterwards.
    // Throws FileError and leaves everything as it was. The name is not changed.
    void load(const QString &path, std::optional<TextEncoding> encoding = std::nullopt);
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
    // The text changed (a key, a command, an undo, a load).
    void textChanged();
    void modificationChanged(bool modified);
    // The encoding the document is saved in changed: loaded, saved in another, changed
    // or such a change undone.
    void encodingChanged();
    // The document's name changed: it stands for another file, or for none.
    void fileNameChanged();

private:
    void putEncoding(TextEncoding encoding, std::shared_ptr<const OriginalText> original);

    QTextDocument *m_doc;
    PieceMap m_pieces;
    std::function<void(const QString &)> m_put;
    LineLayout *m_lineLayout = nullptr;
    QString m_asLoaded;
    quint64 m_changes = 0;

    TextEncoding m_encoding = TextEncoding::Cp932;
    LineEnd m_lineEnd = LineEnd::CrLf;
    bool m_mixedLineEnds = false;
    std::shared_ptr<const OriginalText> m_original;
    QString m_fileName;
    FileStamp m_fileStamp;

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

} // namespace vorni
