#include "document/document.h"

#include "base/messages.h"
#include "document/blockstate.h"
#include "document/linebreaks.h"
#include "file/originaltext.h"
#include "file/safewrite.h"
#include "file/textreader.h"
#include "file/textwriter.h"

#include <QAbstractUndoItem>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <algorithm>
#include <vector>

namespace vorni {

Document::Document(QObject *parent) : QObject(parent), m_doc(new QTextDocument(this)), m_pieces(*m_doc)
{
    // Qt reports a change (contentsChange) only to a document that has a layout, which
    // one without a view would get only by chance: an undo then went unheard. The view
    // puts its own in place of this one.
    m_doc->documentLayout();
    connect(m_doc, &QTextDocument::contentsChange, this, [this] {
        m_columnMark = {};
        m_pieces.forget();
        ++m_changes;
        if (!m_asLoaded.isNull()) {
            // Handing back tens of megabytes to the system takes milliseconds: not in
            // the keystroke that made the first change.
            QThreadPool::globalInstance()->start([gone = std::exchange(m_asLoaded, QString())]() mutable {
                gone = QString();
            });
        }
        emit textChanged();
    });
    connect(m_doc, &QTextDocument::modificationChanged, this, &Document::modificationChanged);
}

Document::~Document() = default;

void Document::layOutAlone(const QTextBlock &block)
{
    if (m_lineLayout)
        m_lineLayout->layOutAlone(block);
}

QString Document::Text() const
{
    if (m_pieces.holdsPieces())
        return m_pieces.flatText(0, m_pieces.flatEnd(), QStringLiteral("\r\n"));
    return toCrLf(m_doc->toRawText());
}

QString Document::textTop(qsizetype length) const
{
    QString top;
    for (QTextBlock block = m_doc->begin(); block.isValid() && top.size() < length; block = block.next()) {
        if (block.blockNumber() > 0 && !m_pieces.continuesLine(block.blockNumber()))
            top += QStringLiteral("\r\n");
        top += block.text();
    }
    return top.left(length);
}

QString Document::textBetween(int qtBegin, int qtEnd) const
{
    if (m_pieces.holdsPieces())
        return m_pieces.flatText(m_pieces.toFlat(qtBegin), m_pieces.toFlat(qtEnd), QStringLiteral("\r\n"));
    QTextCursor c(m_doc);
    c.setPosition(qtBegin);
    c.setPosition(qtEnd, QTextCursor::KeepAnchor);
    return toCrLf(c.selectedText());
}

QString Document::blockText() const
{
    return m_doc->toRawText();
}

Document::LineColumn Document::lineColumn(qsizetype pos) const
{
    const int q = m_pieces.toQt(pos);
    QTextBlock first = m_doc->findBlock(q);
    if (!first.isValid())
        return {};
    const bool pieces = m_pieces.holdsPieces();
    // A line held as pieces starts at its first piece; columns count across them.
    if (pieces) {
        while (first.blockNumber() > 0 && blockstate::continuesLine(first))
            first = first.previous();
    }
    const int lineStart = m_pieces.toFlat(first.position());
    const int offset = m_pieces.toFlat(q) - lineStart;
    ColumnMark &mark = m_columnMark;
    if (mark.block != first.blockNumber() || (mark.offset > offset && offset < mark.offset - offset))
        mark = {first.blockNumber(), 0, 0};
    // The low surrogates between the mark and the offset are the second halves of
    // characters already counted.
    const QString passed = m_pieces.flatText(lineStart + std::min(mark.offset, offset),
                                             lineStart + std::max(mark.offset, offset), QStringLiteral("\n"));
    const qsizetype chars = passed.size() - std::count_if(passed.cbegin(), passed.cend(), [](QChar c) { return c.isLowSurrogate(); });
    mark.count += mark.offset <= offset ? chars : -chars;
    mark.offset = offset;
    const int before = pieces ? m_pieces.piecesThrough(first.blockNumber()) : 0;
    return {qsizetype(first.blockNumber() - before) + 1, mark.count + 1};
}

qsizetype Document::lineOfBlock(int blockNumber) const
{
    const qsizetype pieces = m_pieces.holdsPieces() ? m_pieces.piecesThrough(blockNumber) : 0;
    return qsizetype(blockNumber) - pieces + 1;
}

qsizetype Document::lineCount() const
{
    const qsizetype pieces = m_pieces.holdsPieces() ? qsizetype(m_pieces.pieceBlocks().size()) : 0;
    return qsizetype(m_doc->blockCount()) - pieces;
}

void Document::setText(const QString &text)
{
    // Lines too long for one block go in as several, cut where PieceMap::cuts says; the
    // blocks after the cuts are marked once the document holds them.
    std::vector<int> pieces;
    QString held;
    bool cutting = false;
    int block = 0;
    for (qsizetype lineStart = 0;; ++block) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const std::vector<qsizetype> cuts = PieceMap::cuts(QStringView(text).sliced(lineStart, lineEnd - lineStart));
        if (!cuts.empty() && !cutting) {
            cutting = true;
            held.reserve(text.size() + text.size() / PieceMap::kPiece + 1);
            held.append(QStringView(text).first(lineStart));
        }
        if (cutting) {
            qsizetype from = lineStart;
            for (qsizetype cut : cuts) {
                held.append(QStringView(text).sliced(from, lineStart + cut - from));
                held.append(QLatin1Char('\n'));
                pieces.push_back(++block);
                from = lineStart + cut;
            }
            held.append(QStringView(text).sliced(from, lineEnd - from));
            if (lineEnd < text.size())
                held.append(QLatin1Char('\n'));
        }
        if (lineEnd >= text.size())
            break;
        lineStart = lineEnd + 1;
    }
    const auto put = [this](const QString &t) {
        if (m_put) {
            m_put(t);
        } else {
            m_doc->setPlainText(t);
            m_doc->setModified(false);
        }
    };
    m_pieces.setHoldsPieces(!pieces.empty());
    m_pieces.forget();
    if (pieces.empty()) {
        put(text);
        // Kept rather than freed: the same characters at the same positions as the
        // document's, until the first change.
        if (m_doc->characterCount() == text.size() + 1)
            m_asLoaded = text;
        return;
    }
    put(held);
    m_doc->setUndoRedoEnabled(false);
    QTextCursor c(m_doc);
    c.beginEditBlock();
    for (int number : pieces) {
        c.setPosition(m_doc->findBlockByNumber(number).position());
        c.setBlockFormat(blockstate::withContinues(c.blockFormat(), true));
    }
    c.endEditBlock();
    m_doc->setUndoRedoEnabled(true);
    m_doc->setModified(false);
    m_pieces.forget();
}

void Document::clear()
{
    setText(QString());
    forgetFile();
    putEncoding(TextEncoding::Cp932, nullptr);
}

void Document::replace(QTextCursor &c, const QString &text, bool bulk)
{
    if (bulk) {
        // Qt spends time on every change of a laid-out line in proportion to the rows it
        // wraps to, which adds up in one long line; nothing is shown before the bulk
        // edit ends, and then the view lays the lines out anew.
        m_doc->findBlock(c.selectionStart()).clearLayout();
        m_doc->findBlock(c.selectionEnd()).clearLayout();
    }
    const QString held = heldText(text);
    const int start = c.selectionStart();
    const QTextBlock startBlock = m_doc->findBlock(start);
    // Short text into short blocks, the common case, needs no look at pieces.
    const int joined = startBlock.length() + m_doc->findBlock(c.selectionEnd()).length();
    const bool pieces = m_pieces.holdsPieces();
    if (!pieces && joined + held.size() <= PieceMap::kLongestPiece) {
        c.insertText(held);
        return;
    }
    // Within one block, with no line break and no cut, every block keeps its number,
    // so the pieces known stay known: Replace All in one long line depends on it.
    const bool breaks = held.contains(QLatin1Char('\n'));
    const bool sameBlocks = m_pieces.isKnown() && !breaks && startBlock == m_doc->findBlock(c.selectionEnd());
    const int blocks = m_doc->blockCount();
    // The insertion, its new line breaks and the cutting are one undo step.
    c.beginEditBlock();
    const int firstBlock = startBlock.blockNumber();
    const bool firstMark = blockstate::continuesLine(startBlock);
    c.insertText(held);
    const int end = c.position();
    if (pieces) {
        // A selection over several blocks leaves one of them, with a mark that need not
        // be the first block's; the new line breaks start unmarked blocks.
        m_pieces.keepMark(firstBlock, firstMark);
        if (breaks)
            m_pieces.unmarkBlocks(firstBlock + 1, m_doc->findBlock(end).blockNumber());
    }
    m_pieces.cutLongBlocks(start, end);
    c.endEditBlock();
    m_pieces.setKnown(sameBlocks && m_doc->blockCount() == blocks);
}

std::optional<std::pair<int, int>> Document::find(const QString &text, qsizetype start, qsizetype end, int options,
                                                  bool bulk) const
{
    const TextSearch::Match m = TextSearch(m_pieces, bulk).find(text, start, end, options);
    if (m.begin < 0)
        return std::nullopt;
    return std::pair(m_pieces.fromFlat(m.begin), m_pieces.fromFlat(m.end));
}

void Document::load(const QString &path, std::optional<TextEncoding> encoding)
{
    DecodedText file = encoding ? readTextFileAs(path, *encoding, true) : readTextFile(path, true);
    // Such a character would come back as CR LF on saving, so a UTF-8 file holding one
    // is refused rather than silently changed.
    const auto bad = std::find_if(file.text.cbegin(), file.text.cend(), [](QChar c) { return isBlockBreakChar(c.unicode()); });
    if (bad != file.text.cend()) {
        const QString code = QStringLiteral("%1").arg(bad->unicode(), 4, 16, QLatin1Char('0')).toUpper();
        throw FileError(FileError::BadBytes, messages::fileHasUneditableChar(path, code));
    }
    setText(file.text);
    m_lineEnd = file.lineEnd;
    m_mixedLineEnds = file.mixedLineEnds;
    m_fileStamp = file.stamp;
    putEncoding(file.encoding, std::move(file.original));
    m_doc->setModified(false);
}

QString Document::flatText() const
{
    // Piece boundaries are no characters of the text: the flat text joins them.
    return m_pieces.holdsPieces() ? m_pieces.flatText(0, m_pieces.flatEnd(), QString(QChar(kParagraphSeparator)))
                                  : m_doc->toRawText();
}

void Document::restore(const QString &text, TextEncoding encoding, LineEnd lineEnd, bool mixedLineEnds,
                       std::shared_ptr<const OriginalText> original, const FileStamp &stamp)
{
    QString lines = text;
    lines.replace(QChar(kParagraphSeparator), QLatin1Char('\n'));
    setText(lines);
    m_encoding = encoding;
    m_lineEnd = lineEnd;
    m_mixedLineEnds = mixedLineEnds;
    m_original = std::move(original);
    m_fileStamp = stamp;
    m_doc->setModified(true);
}

void Document::save(const QString &path, std::optional<TextEncoding> encoding)
{
    const TextEncoding target = encoding.value_or(m_encoding);
    const QString text = flatText();
    const QByteArray bytes = encodeDocument(text, target, m_lineEnd, m_original.get());
    writeFileAtomically(path, bytes);
    m_fileStamp = stampOf(path, bytes);
    if (target != m_encoding)
        putEncoding(target, nullptr);
}

namespace {

// The encoding before and after a change of it, put back by undo and again by redo.
class EncodingStep : public QAbstractUndoItem
{
public:
    using Put = std::function<void(TextEncoding, std::shared_ptr<const OriginalText>)>;
    struct State
    {
        TextEncoding encoding;
        std::shared_ptr<const OriginalText> original;
    };
    EncodingStep(State before, State after, Put put)
        : m_before(std::move(before)), m_after(std::move(after)), m_put(std::move(put))
    {
    }
    void undo() override { m_put(m_before.encoding, m_before.original); }
    void redo() override { m_put(m_after.encoding, m_after.original); }

private:
    State m_before, m_after;
    Put m_put;
};

} // namespace

void Document::changeEncoding(TextEncoding encoding)
{
    if (encoding == m_encoding)
        return;
    // The bytes as read belong to the old encoding: the new one writes every character
    // afresh.
    auto *step = new EncodingStep({m_encoding, m_original}, {encoding, nullptr},
                                  [this](TextEncoding e, std::shared_ptr<const OriginalText> o) { putEncoding(e, std::move(o)); });
    putEncoding(encoding, nullptr);
    // An item alone in an edit block still counts as a change, so the document is
    // modified until it is undone.
    QTextCursor c(m_doc);
    c.beginEditBlock();
    m_doc->appendUndoItem(step);
    c.endEditBlock();
}

void Document::putEncoding(TextEncoding encoding, std::shared_ptr<const OriginalText> original)
{
    const bool changed = encoding != m_encoding;
    m_encoding = encoding;
    m_original = std::move(original);
    if (changed)
        emit encodingChanged();
}

bool Document::canEncode(TextEncoding encoding, QString *why) const
{
    try {
        encodeDocument(flatText(), encoding, m_lineEnd, nullptr);
    } catch (const FileError &e) {
        if (why)
            *why = e.message();
        return false;
    }
    return true;
}

bool Document::changedOnDisk(const QString &path) const
{
    // Something that is no longer a file fails the save with its own message.
    const QFileInfo info(path);
    if (!m_fileStamp.exists || m_fileName.isEmpty() || info.absoluteFilePath() != QFileInfo(m_fileName).absoluteFilePath()
        || !info.isFile())
        return false;
    return changedSince(path, m_fileStamp);
}

Document::FileState Document::checkFile(bool readBytes)
{
    if (m_fileName.isEmpty() || !m_fileStamp.exists)
        return FileState::NoFile;
    const FileStamp now = stampOf(m_fileName);
    if (!now.exists)
        return FileState::Missing;
    const bool sameStat = sameStamp(now, m_fileStamp);
    if (sameStat && !readBytes)
        return FileState::Same;
    // Without the bytes known, or where they cannot be read, the stamp alone tells.
    const std::optional<ContentKey> key = m_fileStamp.contentHash ? keyOfFile(m_fileName) : std::nullopt;
    if (!key)
        return sameStat ? FileState::Same : FileState::Changed;
    if (key->length != m_fileStamp.size || key->hash != *m_fileStamp.contentHash)
        return FileState::Changed;
    // Taken before the bytes were read: a write meanwhile shows as another stamp next time.
    m_fileStamp = now;
    m_fileStamp.contentHash = key->hash;
    return FileState::Same;
}

void Document::forgetFile()
{
    m_lineEnd = LineEnd::CrLf;
    m_mixedLineEnds = false;
    m_original.reset();
    m_fileStamp = FileStamp();
}

bool Document::isModified() const
{
    return m_doc->isModified();
}

void Document::setModified(bool modified)
{
    m_doc->setModified(modified);
}

} // namespace vorni
