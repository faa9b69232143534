#include "platform/editorcontrol.h"

#include "platform/editoraccessible.h"
#include "platform/editorlayout.h"
#include "platform/messages.h"

#include <QAbstractUndoItem>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QThreadPool>
#include <QInputMethodEvent>
#include <algorithm>

namespace vorni {

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;

QString toCrLf(QString text)
{
    text.replace(QChar(kParagraphSeparator), QStringLiteral("\r\n"));
    return text;
}

// Qt's document turns these into block breaks, so no text can hold them as characters.
bool isBlockBreakChar(char16_t c)
{
    return c == kParagraphSeparator || c == 0xFDD0 || c == 0xFDD1;
}

// Every line break as one '\n', in one pass: a text of millions of lines costs no
// more than a copy. With frames, also U+2029 and Qt's frame marks (see heldText).
// Text with nothing to change is returned shared, uncopied.
QString convertLineBreaks(const QString &text, bool frames)
{
    const auto changes = [frames](char16_t c) {
        return c == u'\r' || c == QChar::LineSeparator || (frames && isBlockBreakChar(c));
    };
    const char16_t *const begin = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = begin + text.size();
    const char16_t *p = std::find_if(begin, end, changes);
    if (p == end)
        return text;
    QString out(text.size(), Qt::Uninitialized);
    char16_t *const outBegin = reinterpret_cast<char16_t *>(out.data());
    char16_t *dst = std::copy(begin, p, outBegin);
    while (p < end) {
        const char16_t c = *p++;
        if (c == u'\r') {
            *dst++ = u'\n';
            if (p < end && *p == u'\n')
                ++p;
        } else if (c == QChar::LineSeparator || (frames && c == kParagraphSeparator)) {
            *dst++ = u'\n';
        } else if (frames && isBlockBreakChar(c)) {
            *dst++ = QChar::ReplacementCharacter;
        } else {
            *dst++ = c;
        }
    }
    out.truncate(dst - outBegin);
    return out;
}

// Inserted text as the editor holds it: U+2029 is a line break like CR, LF and CR LF;
// the two frame marks Qt reserves become U+FFFD rather than stray line breaks.
QString heldText(const QString &text)
{
    return convertLineBreaks(text, true);
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Where to cut a run of text into pieces: about every kPiece characters, preferably
// after a '>' or a blank close before, never inside a surrogate pair. Offsets from
// the run's start, ascending; none when the run is short enough.
std::vector<qsizetype> pieceCuts(QStringView run)
{
    std::vector<qsizetype> cuts;
    if (run.size() <= EditorControl::kLongestPiece)
        return cuts;
    qsizetype from = 0;
    while (run.size() - from > EditorControl::kLongestPiece) {
        qsizetype cut = from + EditorControl::kPiece;
        for (qsizetype i = cut; i > cut - 256; --i) {
            if (run[i - 1] == QLatin1Char('>') || run[i - 1] == QLatin1Char(' ')) {
                cut = i;
                break;
            }
        }
        if (run[cut - 1].isHighSurrogate() && run[cut].isLowSurrogate())
            --cut;
        cuts.push_back(cut);
        from = cut;
    }
    return cuts;
}

QTextBlockFormat marked(QTextBlockFormat format, bool continues)
{
    if (continues)
        format.setProperty(EditorControl::kContinues, true);
    else
        format.clearProperty(EditorControl::kContinues);
    return format;
}

} // namespace

QString normaliseLineBreaks(const QString &text)
{
    // Qt would keep a line separator inside the line, where no file can hold it.
    return convertLineBreaks(text, false);
}

EditorControl::EditorControl(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("RichTextBox1"));
    auto *doc = new QTextDocument(this);
    doc->setDocumentLayout(new EditorLayout(doc));
    // Before the view takes the document, so that accessibility clients' account of a
    // change is ready before Qt's text control tells its own.
    followForAccessibility(*this, *doc);
    setDocument(doc);
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                      QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                      QStringLiteral("TakaoPGothic")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(11.25);
    font.setWeight(QFont::Normal);
    setFont(font);
    document()->setDefaultFont(font);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &EditorControl::SelChange);
    connect(this, &QPlainTextEdit::selectionChanged, this, &EditorControl::SelChange);
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        m_columnMark = {};
        m_piecesKnown = false;
        ++m_changes;
        if (!m_asLoaded.isNull()) {
            // Handing back tens of megabytes to the system takes milliseconds: not in
            // the keystroke that made the first change.
            QThreadPool::globalInstance()->start([gone = std::exchange(m_asLoaded, QString())]() mutable {
                gone = QString();
            });
        }
    });
}

QString EditorControl::Text() const
{
    if (m_hasPieces)
        return flatText(0, flatEnd(), QStringLiteral("\r\n"));
    return toCrLf(document()->toRawText());
}

void EditorControl::ClearText()
{
    setHeldText(QString());
    m_encoding = TextEncoding::Cp932;
    forgetFile();
}

void EditorControl::forgetFile()
{
    m_lineEnd = LineEnd::CrLf;
    m_mixedLineEnds = false;
    m_original.reset();
    m_filePath.clear();
    m_fileStamp = FileStamp();
}

bool EditorControl::changedOnDisk(const QString &path) const
{
    // Something that is no longer a file fails the save with its own message.
    const QFileInfo info(path);
    if (m_filePath.isEmpty() || info.absoluteFilePath() != m_filePath || !info.isFile())
        return false;
    const FileStamp now = stampOf(path);
    return now.exists && now != m_fileStamp;
}

void EditorControl::setHeldText(const QString &text)
{
    // Lines too long for one block go in as several, cut where pieceCuts says; the
    // blocks after the cuts are marked once the document holds them.
    std::vector<int> pieces;
    QString held;
    bool cutting = false;
    int block = 0;
    for (qsizetype lineStart = 0;; ++block) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const std::vector<qsizetype> cuts = pieceCuts(QStringView(text).sliced(lineStart, lineEnd - lineStart));
        if (!cuts.empty() && !cutting) {
            cutting = true;
            held.reserve(text.size() + text.size() / EditorControl::kPiece + 1);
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
    m_hasPieces = !pieces.empty();
    m_piecesKnown = false;
    if (!m_hasPieces) {
        setPlainText(text);
        // Kept rather than freed: the same characters at the same positions as the
        // document's, until the first change.
        if (document()->characterCount() == text.size() + 1)
            m_asLoaded = text;
        return;
    }
    setPlainText(held);
    QTextDocument *doc = document();
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc);
    c.beginEditBlock();
    for (int number : pieces) {
        c.setPosition(doc->findBlockByNumber(number).position());
        c.setBlockFormat(marked(c.blockFormat(), true));
    }
    c.endEditBlock();
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    m_piecesKnown = false;
}

bool EditorControl::continuesLine(int blockNumber) const
{
    if (!m_hasPieces || blockNumber <= 0)
        return false;
    return document()->findBlockByNumber(blockNumber).blockFormat().boolProperty(kContinues);
}

const std::vector<int> &EditorControl::pieceBlocks() const
{
    // Known until the document changes; a count that moved means a change not heard of.
    if (!m_piecesKnown) {
        m_pieceBlocks.clear();
        if (m_hasPieces) {
            int number = 1;
            for (QTextBlock b = document()->begin().next(); b.isValid(); b = b.next(), ++number) {
                if (b.blockFormat().boolProperty(kContinues))
                    m_pieceBlocks.push_back(number);
            }
        }
        m_piecesKnown = true;
    }
    return m_pieceBlocks;
}

int EditorControl::piecesThrough(int blockNumber) const
{
    const std::vector<int> &v = pieceBlocks();
    return int(std::upper_bound(v.begin(), v.end(), blockNumber) - v.begin());
}

qsizetype EditorControl::contractStart(int blockNumber) const
{
    // Every separator before the block counts one in Qt: a line break one more, a
    // piece boundary one less.
    return qsizetype(document()->findBlockByNumber(blockNumber).position()) + blockNumber
           - 2 * qsizetype(piecesThrough(blockNumber));
}

int EditorControl::toFlat(int qtPos) const
{
    if (!m_hasPieces)
        return qtPos;
    return qtPos - piecesThrough(document()->findBlock(qtPos).blockNumber());
}

int EditorControl::fromFlat(int flatPos) const
{
    if (!m_hasPieces)
        return flatPos;
    // The last piece starting at or before flatPos: a position on a boundary is the
    // next piece's start.
    const std::vector<int> &v = pieceBlocks();
    const QTextDocument *doc = document();
    int lo = 0;
    int hi = int(v.size());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (doc->findBlockByNumber(v[mid]).position() - (mid + 1) <= flatPos)
            lo = mid + 1;
        else
            hi = mid;
    }
    return flatPos + lo;
}

int EditorControl::flatEnd() const
{
    return document()->characterCount() - 1 - (m_hasPieces ? int(pieceBlocks().size()) : 0);
}

QString EditorControl::flatText(int begin, int end, const QString &lineBreak) const
{
    const QTextDocument *doc = document();
    const int qBegin = fromFlat(begin);
    const int qEnd = fromFlat(end);
    QString raw;
    if (qBegin == 0 && qEnd == doc->characterCount() - 1) {
        raw = doc->toRawText();
    } else {
        QTextCursor scan(const_cast<QTextDocument *>(doc));
        scan.setPosition(qBegin);
        scan.setPosition(qEnd, QTextCursor::KeepAnchor);
        raw = scan.selectedText();
    }
    QString out;
    if (m_hasPieces) {
        // Drop the separator before every piece that starts inside the range.
        const std::vector<int> &v = pieceBlocks();
        const int first = doc->findBlock(qBegin).blockNumber();
        out.reserve(raw.size());
        qsizetype from = 0;
        for (auto it = std::upper_bound(v.begin(), v.end(), first); it != v.end(); ++it) {
            const int separator = doc->findBlockByNumber(*it).position() - 1 - qBegin;
            if (separator >= raw.size())
                break;
            out.append(QStringView(raw).sliced(from, separator - from));
            from = separator + 1;
        }
        out.append(QStringView(raw).sliced(from));
    } else {
        out = std::move(raw);
    }
    if (lineBreak.size() != 1 || lineBreak[0] != QChar(kParagraphSeparator))
        out.replace(QChar(kParagraphSeparator), lineBreak);
    return out;
}

QChar EditorControl::flatCharAt(int flatPos) const
{
    return document()->characterAt(fromFlat(flatPos));
}

qsizetype EditorControl::TextLength() const
{
    const QTextDocument *doc = document();
    const qsizetype pieces = m_hasPieces ? qsizetype(pieceBlocks().size()) : 0;
    return qsizetype(doc->characterCount() - 1) + qsizetype(doc->blockCount() - 1) - 2 * pieces;
}

int EditorControl::toQt(qsizetype pos, bool roundUp) const
{
    const QTextDocument *doc = document();
    if (pos <= 0)
        return 0;
    const qsizetype length = TextLength();
    if (pos >= length)
        return doc->characterCount() - 1;
    if (m_hasPieces && !pieceBlocks().empty()) {
        // The last block starting at or before pos; on a piece boundary, the later piece.
        int lo = 0;
        int hi = doc->blockCount() - 1;
        while (lo < hi) {
            const int mid = lo + (hi - lo + 1) / 2;
            if (contractStart(mid) <= pos)
                lo = mid;
            else
                hi = mid - 1;
        }
        const QTextBlock block = doc->findBlockByNumber(lo);
        const qsizetype offset = pos - contractStart(lo);
        const int textLength = block.length() - 1;
        if (offset > textLength) // between the CR and the LF of a line end
            return roundUp ? block.position() + block.length() : block.position() + textLength;
        return block.position() + int(offset);
    }
    // The contract position of block b's start is b's Qt position plus b (one extra
    // character for each CR LF before it): find the last block starting at or before pos.
    int lo = 0;
    int hi = doc->blockCount() - 1;
    // The block holding Qt position pos - b bounds the answer from above when b bounds
    // it from below, and from below when b bounds it from above. A few rounds close in
    // on it as fast as lines are long; the search below finishes the rest.
    const int last = doc->characterCount() - 1;
    const auto blockAt = [doc, last](qsizetype q) {
        return doc->findBlock(int(std::clamp<qsizetype>(q, 0, last))).blockNumber();
    };
    for (int round = 0; round < 3 && lo < hi; ++round) {
        hi = std::min(hi, blockAt(pos - lo));
        lo = std::max(lo, blockAt(pos - hi));
    }
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (qsizetype(doc->findBlockByNumber(mid).position()) + mid <= pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(lo);
    const qsizetype offset = pos - (qsizetype(block.position()) + lo);
    const int textLength = block.length() - 1;
    if (offset > textLength) // between the CR and the LF of a line end
        return roundUp ? block.position() + block.length() : block.position() + textLength;
    return block.position() + int(offset);
}

qsizetype EditorControl::fromQt(int qtPos) const
{
    const QTextBlock block = document()->findBlock(qtPos);
    if (!block.isValid())
        return TextLength();
    const int number = block.blockNumber();
    return qsizetype(qtPos) + number - (m_hasPieces ? 2 * qsizetype(piecesThrough(number)) : 0);
}

EditorControl::LineColumn EditorControl::lineColumn(qsizetype pos) const
{
    const int q = toQt(pos);
    QTextBlock first = document()->findBlock(q);
    if (!first.isValid())
        return {};
    // A line held as pieces starts at its first piece; columns count across them.
    if (m_hasPieces) {
        while (first.blockNumber() > 0 && first.blockFormat().boolProperty(kContinues))
            first = first.previous();
    }
    const int lineStart = toFlat(first.position());
    const int offset = toFlat(q) - lineStart;
    ColumnMark &mark = m_columnMark;
    if (mark.block != first.blockNumber() || (mark.offset > offset && offset < mark.offset - offset))
        mark = {first.blockNumber(), 0, 0};
    // The low surrogates between the mark and the offset are the second halves of
    // characters already counted.
    const QString passed = flatText(lineStart + std::min(mark.offset, offset), lineStart + std::max(mark.offset, offset),
                                    QStringLiteral("\n"));
    const qsizetype chars = passed.size() - std::count_if(passed.cbegin(), passed.cend(), [](QChar c) { return c.isLowSurrogate(); });
    mark.count += mark.offset <= offset ? chars : -chars;
    mark.offset = offset;
    const int pieces = m_hasPieces ? piecesThrough(first.blockNumber()) : 0;
    return {qsizetype(first.blockNumber() - pieces) + 1, mark.count + 1};
}

QTextCursor EditorControl::cursor() const
{
    return m_held ? *m_held : textCursor();
}

void EditorControl::putCursor(const QTextCursor &c)
{
    if (m_held)
        *m_held = c;
    else
        setTextCursor(c);
}

qsizetype EditorControl::SelStart() const
{
    return fromQt(cursor().selectionStart());
}

void EditorControl::setSelStart(qsizetype pos)
{
    QTextCursor c = cursor();
    c.setPosition(toQt(pos));
    putCursor(c);
}

qsizetype EditorControl::SelLength() const
{
    const QTextCursor c = cursor();
    return fromQt(c.selectionEnd()) - fromQt(c.selectionStart());
}

void EditorControl::setSelLength(qsizetype length)
{
    QTextCursor c = cursor();
    const int start = c.selectionStart();
    const qsizetype end = fromQt(start) + std::max<qsizetype>(0, length);
    const int qtEnd = toQt(end, true);
    c.setPosition(start);
    // From the end of a piece, nothing selected is no selection of the boundary.
    if (fromQt(qtEnd) > fromQt(start))
        c.setPosition(qtEnd, QTextCursor::KeepAnchor);
    putCursor(c);
}

bool EditorControl::hasSelection() const
{
    const QTextCursor c = cursor();
    return c.hasSelection() && (!m_hasPieces || SelLength() > 0);
}

QString EditorControl::SelText() const
{
    const QTextCursor c = cursor();
    if (m_hasPieces)
        return flatText(toFlat(c.selectionStart()), toFlat(c.selectionEnd()), QStringLiteral("\r\n"));
    return toCrLf(c.selectedText());
}

void EditorControl::setSelText(const QString &text)
{
    std::optional<EditGroup> group(std::in_place, *this);
    QTextCursor c = cursor();
    if (!text.isEmpty() || c.hasSelection())
        m_groupChanged = true;
    if (m_bulk) {
        // Qt spends time on every change of a laid-out line in proportion to the rows it
        // wraps to, which adds up in one long line; nothing is shown before the bulk
        // edit ends, and then the view lays the lines out anew.
        document()->findBlock(c.selectionStart()).clearLayout();
        document()->findBlock(c.selectionEnd()).clearLayout();
    }
    const QString held = heldText(text);
    const int start = c.selectionStart();
    const QTextBlock startBlock = document()->findBlock(start);
    // Short text into short blocks, the common case, needs no look at pieces.
    const int joined = startBlock.length() + document()->findBlock(c.selectionEnd()).length();
    if (!m_hasPieces && joined + held.size() <= kLongestPiece) {
        c.insertText(held);
        putCursor(c);
        return;
    }
    // Within one block, with no line break and no cut, every block keeps its number,
    // so the pieces known stay known: Replace All in one long line depends on it.
    const bool breaks = held.contains(QLatin1Char('\n'));
    const bool sameBlocks = m_piecesKnown && !breaks && startBlock == document()->findBlock(c.selectionEnd());
    const int blocks = document()->blockCount();
    // The insertion, its new line breaks and the cutting are one undo step.
    c.beginEditBlock();
    const int firstBlock = startBlock.blockNumber();
    const bool firstMark = startBlock.blockFormat().boolProperty(kContinues);
    c.insertText(held);
    const int end = c.position();
    if (m_hasPieces) {
        // A selection over several blocks leaves one of them, with a mark that need not
        // be the first block's; the new line breaks start unmarked blocks.
        keepMark(firstBlock, firstMark);
        if (breaks)
            unmarkBlocks(firstBlock + 1, document()->findBlock(end).blockNumber());
    }
    cutLongBlocks(start, end);
    c.endEditBlock();
    m_piecesKnown = sameBlocks && document()->blockCount() == blocks;
    putCursor(c);
}

void EditorControl::replaceRange(qsizetype start, qsizetype end, const QString &text)
{
    // A copy of the selection moves with the change as the view's own does; the group
    // hands it back to the view at its end.
    const QTextCursor kept = cursor();
    EditGroup group(*this);
    QTextCursor c = cursor();
    c.setPosition(toQt(start));
    c.setPosition(toQt(end, true), QTextCursor::KeepAnchor);
    putCursor(c);
    setSelText(text);
    putCursor(kept);
}

void EditorControl::keepMark(int blockNumber, bool continues)
{
    const QTextBlock b = document()->findBlockByNumber(blockNumber);
    if (!b.isValid() || b.blockFormat().boolProperty(kContinues) == continues)
        return;
    QTextCursor c(b);
    c.setBlockFormat(marked(b.blockFormat(), continues));
    m_piecesKnown = false;
}

void EditorControl::unmarkBlocks(int firstBlock, int lastBlock)
{
    QTextCursor c(document());
    for (QTextBlock b = document()->findBlockByNumber(firstBlock); b.isValid() && b.blockNumber() <= lastBlock;
         b = b.next()) {
        if (!b.blockFormat().boolProperty(kContinues))
            continue;
        c.setPosition(b.position());
        c.setBlockFormat(marked(b.blockFormat(), false));
    }
    m_piecesKnown = false;
}

void EditorControl::cutLongBlocks(int from, int to)
{
    QTextDocument *doc = document();
    QTextCursor c(doc);
    // By position: every cut moves what follows it one on. The walk steps from block
    // to block and counts positions itself, since asking a block for its position or
    // finding one costs a search of the document, which an insertion of a million
    // short lines would pay a million times.
    int end = to;
    QTextBlock b = doc->findBlock(from);
    for (int start = b.isValid() ? b.position() : 0; b.isValid() && start <= end;) {
        int next = start + b.length();
        if (b.length() - 1 > kLongestPiece) {
            const QTextBlockFormat piece = marked(b.blockFormat(), true);
            const std::vector<qsizetype> cuts = pieceCuts(b.text());
            // From the end, so that the earlier cuts' positions still hold.
            for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
                c.setPosition(start + int(*it));
                c.insertBlock(piece, c.charFormat());
            }
            next += int(cuts.size());
            end += int(cuts.size());
            m_hasPieces = true;
            m_piecesKnown = false;
            b = doc->findBlock(next);
        } else {
            b = b.next();
        }
        start = next;
    }
}

void EditorControl::LoadFile(const QString &path, std::optional<TextEncoding> encoding)
{
    const FileStamp stamp = stampOf(path);
    DecodedText file = encoding ? readTextFileAs(path, *encoding, true) : readTextFile(path, true);
    // Such a character would come back as CR LF on saving, so a UTF-8 file holding one
    // is refused rather than silently changed.
    const auto bad = std::find_if(file.text.cbegin(), file.text.cend(), [](QChar c) { return isBlockBreakChar(c.unicode()); });
    if (bad != file.text.cend()) {
        const QString code = QStringLiteral("%1").arg(bad->unicode(), 4, 16, QLatin1Char('0')).toUpper();
        throw FileError(FileError::BadBytes, messages::fileHasUneditableChar(path, code));
    }
    setHeldText(file.text);
    m_encoding = file.encoding;
    m_lineEnd = file.lineEnd;
    m_mixedLineEnds = file.mixedLineEnds;
    m_original = std::move(file.original);
    m_filePath = QFileInfo(path).absoluteFilePath();
    m_fileStamp = stamp;
    document()->setModified(false);
}

void EditorControl::SaveFile(const QString &path, std::optional<TextEncoding> encoding)
{
    const TextEncoding target = encoding.value_or(m_encoding);
    // Piece boundaries are no characters of the text: the flat text joins them.
    const QString text = m_hasPieces ? flatText(0, flatEnd(), QString(QChar(kParagraphSeparator))) : document()->toRawText();
    writeFileAtomically(path, encodeDocument(text, target, m_lineEnd, m_original.get()));
    if (target != m_encoding) {
        m_encoding = target;
        m_original.reset();
    }
    m_filePath = QFileInfo(path).absoluteFilePath();
    m_fileStamp = stampOf(path);
}

bool EditorControl::isModifiedFlag() const
{
    return document()->isModified();
}

void EditorControl::clearModified()
{
    document()->setModified(false);
}

bool EditorControl::CanUndo() const
{
    return document()->isUndoAvailable();
}

void EditorControl::Undo()
{
    undo();
    m_piecesKnown = false;
}

void EditorControl::SetFocus()
{
    setFocus(Qt::OtherFocusReason);
}

namespace {

// Ends a program edit's undo step. Qt merges an insertion typed right after an edit
// block into that block, but never into an item of another kind, so this item, last
// in the block, keeps the typing that follows a step of its own.
class StepEnd : public QAbstractUndoItem
{
public:
    void undo() override {}
    void redo() override {}
};

} // namespace

// At the selection: undo puts the caret where the block's cursor stood when it began.
EditorControl::EditGroup::EditGroup(EditorControl &editor) : m_editor(editor), m_cursor(editor.cursor())
{
    if (m_editor.m_groups++ == 0) {
        m_editor.m_held = m_editor.textCursor();
        m_editor.m_groupChanged = false;
    }
    m_cursor.beginEditBlock();
}

EditorControl::EditGroup::~EditGroup()
{
    // An empty write leaves no step behind.
    if (m_editor.m_groups == 1 && m_editor.m_groupChanged)
        m_editor.document()->appendUndoItem(new StepEnd);
    // The document announces the whole change and lays it out first; only then may
    // the view place the selection.
    m_cursor.endEditBlock();
    if (--m_editor.m_groups > 0)
        return;
    const QTextCursor c = *m_editor.m_held;
    m_editor.m_held.reset();
    m_editor.setTextCursor(c);
}

EditorControl::BulkEdit::BulkEdit(EditorControl &editor)
    : m_editor(editor), m_owner(!editor.m_bulk), m_updates(editor.viewport()->updatesEnabled())
{
    if (m_owner) {
        m_editor.viewport()->setUpdatesEnabled(false);
        m_editor.m_bulk = true;
    }
    m_group.emplace(editor);
}

EditorControl::BulkEdit::~BulkEdit()
{
    m_group.reset();
    if (!m_owner)
        return;
    m_editor.m_bulk = false;
    m_editor.viewport()->setUpdatesEnabled(m_updates);
}

bool EditorControl::isWordBoundary(int flatPos) const
{
    // A line break counts as a boundary; so do the text's two ends. A piece boundary
    // is none of these: the characters on both sides of it are looked at.
    if (flatPos <= 0 || flatPos >= flatEnd())
        return true;
    const QChar before = flatCharAt(flatPos - 1);
    const QChar after = flatCharAt(flatPos);
    if (before == QChar(kParagraphSeparator) || after == QChar(kParagraphSeparator))
        return true;
    return !(isWordChar(before) && isWordChar(after));
}

namespace {

// Text is read in pieces that grow from this size, so a search that ends nearby reads
// little, also inside one very long line.
constexpr int kFirstPiece = 64;
constexpr int kLargestPiece = 1 << 20;
// Reading pieces costs several times what one copy of the whole text costs per
// character; once a search has read this much without a hit and still has a good part
// of the text ahead, it searches one copy of the whole text instead.
constexpr int kPieceBudget = 1 << 18;

// Neither this character nor any other is changed by a case mapping, so ignoring case
// it matches only itself.
bool caseless(QChar c)
{
    return !c.isSurrogate() && c.toLower() == c && c.toUpper() == c && c.toTitleCase() == c && c.toCaseFolded() == c;
}

// A search text and how to look for it. Ignoring case, a caseless character of it (a
// kanji before a kana before an ASCII digit or sign) is looked for exactly, which is
// several times faster, and only where it stands is the whole text compared.
struct Needle
{
    QString text;
    Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    qsizetype anchor = -1;

    Needle(QString t, Qt::CaseSensitivity c) : text(std::move(t)), cs(c)
    {
        if (cs == Qt::CaseSensitive || text.size() < 2)
            return;
        int best = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar ch = text[i];
            if (!caseless(ch))
                continue;
            const int rank = ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FFF ? 3 : ch.unicode() >= 0x80 ? 2 : 1;
            if (rank > best) {
                best = rank;
                anchor = i;
            }
        }
    }

    bool at(QStringView text, qsizetype start) const
    {
        return text.sliced(start, this->text.size()).compare(this->text, cs) == 0;
    }

    // The first occurrence in text starting at or after from, or -1.
    qsizetype in(QStringView text, qsizetype from) const
    {
        if (anchor < 0)
            return text.indexOf(this->text, from, cs);
        const QChar a = this->text[anchor];
        for (qsizetype i = text.indexOf(a, from + anchor); i >= 0; i = text.indexOf(a, i + 1)) {
            const qsizetype start = i - anchor;
            if (start + this->text.size() > text.size())
                return -1;
            if (at(text, start))
                return start;
        }
        return -1;
    }

    // The last occurrence in text starting at or before from (0 or more), or -1.
    qsizetype lastIn(QStringView text, qsizetype from) const
    {
        const qsizetype latest = std::min(from, text.size() - this->text.size());
        if (latest < 0)
            return -1;
        if (anchor < 0)
            return text.lastIndexOf(this->text, latest, cs);
        const QChar a = this->text[anchor];
        for (qsizetype i = text.lastIndexOf(a, latest + anchor); i >= anchor;
             i = i > 0 ? text.lastIndexOf(a, i - 1) : -1) {
            if (at(text, i - anchor))
                return i - anchor;
        }
        return -1;
    }
};

// The first occurrence in text (which starts at document position offset) that accept
// takes, as document positions.
template <class Accept>
std::pair<int, int> scanForward(QStringView text, int offset, const Needle &needle, Accept accept)
{
    const int n = int(needle.text.size());
    for (qsizetype idx = needle.in(text, 0); idx >= 0; idx = needle.in(text, idx + 1)) {
        const int at = offset + int(idx);
        if (accept(at, at + n))
            return {at, at + n};
    }
    return {-1, -1};
}

// The last occurrence in text starting at or before from that accept takes.
template <class Accept>
std::pair<int, int> scanBackward(QStringView text, int offset, qsizetype from, const Needle &needle, Accept accept)
{
    const int n = int(needle.text.size());
    for (qsizetype idx = needle.lastIn(text, from); idx >= 0; idx = idx > 0 ? needle.lastIn(text, idx - 1) : -1) {
        const int at = offset + int(idx);
        if (accept(at, at + n))
            return {at, at + n};
    }
    return {-1, -1};
}

} // namespace

bool EditorControl::wholeTextPays(int ahead, qint64 read) const
{
    // Not in a bulk edit: there every search follows a change, so each copy would
    // serve one search only.
    return !m_bulk && read >= kPieceBudget && qint64(ahead) * 4 >= document()->characterCount();
}

EditorControl::Match EditorControl::findForward(const QString &text, int lo, int hi, int options) const
{
    const Needle needle(text, (options & MatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive);
    const bool words = options & WholeWord;
    const auto accept = [this, words](int begin, int end) {
        return !words || (isWordBoundary(begin) && isWordBoundary(end));
    };
    const int n = int(text.size());
    int size = kFirstPiece;
    qint64 read = 0;
    for (int begin = lo; hi - begin >= n; size = std::min(size * 2, kLargestPiece)) {
        std::pair<int, int> m;
        if (wholeTextPays(hi - begin, read)) {
            const QString all = flatText(0, flatEnd(), QString(QChar(kParagraphSeparator)));
            m = scanForward(QStringView(all).sliced(begin, hi - begin), begin, needle, accept);
            return {m.first, m.second};
        }
        const int end = int(std::min<qint64>(hi, qint64(begin) + size + n - 1));
        m = scanForward(flatText(begin, end, QString(QChar(kParagraphSeparator))), begin, needle, accept);
        if (m.first >= 0)
            return {m.first, m.second};
        if (end == hi)
            break;
        read += end - begin;
        // The next piece starts where an occurrence cut off by this one's end would.
        begin = end - n + 1;
    }
    return {};
}

EditorControl::Match EditorControl::findBackward(const QString &text, int lo, int top, int options) const
{
    // The occurrence begins between lo and top.
    const Needle needle(text, (options & MatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive);
    const bool words = options & WholeWord;
    const auto accept = [this, words](int begin, int end) {
        return !words || (isWordBoundary(begin) && isWordBoundary(end));
    };
    const int n = int(text.size());
    const int last = flatEnd();
    int size = kFirstPiece;
    qint64 read = 0;
    for (; top >= lo; size = std::min(size * 2, kLargestPiece)) {
        std::pair<int, int> m;
        const int end = int(std::min<qint64>(last, qint64(top) + n));
        if (wholeTextPays(top - lo, read)) {
            const QString all = flatText(0, flatEnd(), QString(QChar(kParagraphSeparator)));
            m = scanBackward(QStringView(all).sliced(lo, end - lo), lo, top - lo, needle, accept);
            return {m.first, m.second};
        }
        const int begin = int(std::max<qint64>(lo, qint64(top) - size + 1));
        m = scanBackward(flatText(begin, end, QString(QChar(kParagraphSeparator))), begin, top - begin, needle, accept);
        if (m.first >= 0)
            return {m.first, m.second};
        read += end - begin;
        top = begin - 1;
    }
    return {};
}

qsizetype EditorControl::Find(const QString &text, qsizetype start, qsizetype end, int options)
{
    if (text.isEmpty())
        return -1;
    // Upward when the end lies before the start. Either way the occurrence lies wholly
    // inside the range, so a start carried below 0 searches the empty range at 0.
    const bool upward = end < start;
    const qsizetype length = TextLength();
    const qsizetype lo = std::clamp<qsizetype>(upward ? end : start, 0, length);
    const qsizetype hi = std::clamp<qsizetype>(upward ? start : end, 0, length);
    // In the document a line break is one U+2029, so one search covers text across lines.
    QString needle = normaliseLineBreaks(text);
    needle.replace(QLatin1Char('\n'), QChar(kParagraphSeparator));
    // The search runs in flat positions, where a piece boundary takes no room.
    const int qlo = toFlat(toQt(lo, true));
    const int qhi = toFlat(toQt(hi, false));
    if (qlo > qhi)
        return -1;
    // Upward, the last occurrence that ends by the start: it begins at qhi - length at the latest.
    const int latestBegin = qhi - int(needle.size());
    if (upward && latestBegin < qlo)
        return -1;
    const Match m = upward ? findBackward(needle, qlo, latestBegin, options) : findForward(needle, qlo, qhi, options);
    if (m.begin < 0)
        return -1;
    QTextCursor c = cursor();
    c.setPosition(fromFlat(m.begin));
    c.setPosition(fromFlat(m.end), QTextCursor::KeepAnchor);
    putCursor(c);
    return fromQt(c.selectionStart());
}

void EditorControl::keyPressEvent(QKeyEvent *event)
{
    int code = -1;
    if ((event->modifiers() & Qt::ControlModifier) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        code = event->key() - Qt::Key_A + 1;
    else if (!event->text().isEmpty())
        code = event->text().at(0).unicode();
    if (code >= 0)
        emit KeyPress(code);
    // Qt types Shift+Enter as a line separator inside the line; here it breaks the
    // line as Enter does.
    if (m_hasPieces && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // Qt's own line break would copy the piece mark onto the new line.
        setSelText(QStringLiteral("\n"));
        ensureCursorVisible();
        event->accept();
        return;
    }
    if (m_hasPieces && typeIntoPieces(event)) {
        event->accept();
        return;
    }
    stepOverPieceBoundary(event);
    // Keys that join blocks (a deleted separator or selection): see setSelText.
    const Joined before = joinedAtSelection();
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        afterTyping(before);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    afterTyping(before);
}

EditorControl::Joined EditorControl::joinedAtSelection() const
{
    const QTextBlock first = document()->findBlock(textCursor().selectionStart());
    return Joined{first.blockNumber(), m_hasPieces && first.blockFormat().boolProperty(kContinues),
                  m_hasPieces && first.previous().blockFormat().boolProperty(kContinues), document()->blockCount()};
}

bool EditorControl::typeIntoPieces(QKeyEvent *event)
{
    // The keys Qt would type as text; the rest go to Qt.
    const QString text = event->text();
    if (text.isEmpty() || event->key() == Qt::Key_Backtab || isReadOnly() || overwriteMode()
        || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    for (const QChar ch : text)
        if (!ch.isPrint() && ch != QLatin1Char('\t'))
            return false;
    // Qt keeps typing one undo step by merging each key into the one before, which a
    // cut (a new block) stops; here the keys of one run share an edit block instead,
    // and the cuts join it.
    QTextCursor c = textCursor();
    const Joined before = joinedAtSelection();
    const bool sameRun = m_typedChanges == m_changes && !c.hasSelection() && c.position() == m_typedEnd;
    if (sameRun)
        c.joinPreviousEditBlock();
    else
        c.beginEditBlock();
    c.insertText(text);
    c.endEditBlock();
    setTextCursor(c);
    afterTyping(before);
    ensureCursorVisible();
    m_typedChanges = m_changes;
    m_typedEnd = textCursor().position();
    return true;
}

void EditorControl::paintEvent(QPaintEvent *event)
{
    // A block shown keeps its shaped glyphs from one layout to the next: the line typed
    // into is shaped once a key, not again to be painted and again to place the caret.
    // Qt keeps them anyway once a block has been painted, so this costs no memory.
    const qreal bottom = viewport()->height();
    QTextBlock block = firstVisibleBlock();
    for (qreal top = blockBoundingGeometry(block).translated(contentOffset()).top(); block.isValid() && top <= bottom;
         block = block.next()) {
        block.layout()->setCacheEnabled(true);
        top += blockBoundingRect(block).height();
    }
    QPlainTextEdit::paintEvent(event);
}

void EditorControl::inputMethodEvent(QInputMethodEvent *event)
{
    QPlainTextEdit::inputMethodEvent(event);
    afterTyping({});
}

void EditorControl::stepOverPieceBoundary(QKeyEvent *event)
{
    if (!m_hasPieces)
        return;
    const int key = event->key();
    const bool back = key == Qt::Key_Left || key == Qt::Key_Backspace;
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Delete;
    if (!back && !forward)
        return;
    QTextCursor c = textCursor();
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // A selection is deleted or collapsed whole: the boundary does not matter then.
    if (c.hasSelection() && !extend)
        return;
    const QTextCursor::MoveMode mode = c.hasSelection() || extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    bool moved = false;
    for (;;) {
        const QTextBlock block = c.block();
        const int pos = c.position();
        if (back && pos == block.position() && block.blockFormat().boolProperty(kContinues)) {
            c.setPosition(pos - 1, mode);
        } else if (forward && pos == block.position() + block.length() - 1 && block.next().isValid()
                   && block.next().blockFormat().boolProperty(kContinues)) {
            c.setPosition(pos + 1, mode);
        } else {
            break;
        }
        moved = true;
    }
    if (moved)
        setTextCursor(c);
}

void EditorControl::afterTyping(const Joined &before)
{
    m_piecesKnown = false;
    // When a key joined two blocks, Qt gives the result the later one's mark; the caret
    // stands in the result, which keeps the earlier one's.
    int fix = -1;
    bool mark = false;
    if (m_hasPieces && before.block >= 0 && document()->blockCount() < before.blocks) {
        const int caret = textCursor().blockNumber();
        if (caret == before.block || caret == before.block - 1) {
            fix = caret;
            mark = caret == before.block ? before.mark : before.previousMark;
        }
        if (fix >= 0 && document()->findBlockByNumber(fix).blockFormat().boolProperty(kContinues) == mark)
            fix = -1;
    }
    // Typing into a piece makes it grow; past kLongestPiece it is cut. Both go in the
    // same undo step as the key.
    const QTextBlock block = textCursor().block();
    if (block.length() - 1 <= kLongestPiece && fix < 0)
        return;
    QTextCursor c(document());
    c.joinPreviousEditBlock();
    if (fix >= 0)
        keepMark(fix, mark);
    cutLongBlocks(block.position(), block.position());
    c.endEditBlock();
}

QMimeData *EditorControl::createMimeDataFromSelection() const
{
    if (!m_hasPieces)
        return QPlainTextEdit::createMimeDataFromSelection();
    // The real text: without the piece boundaries, line breaks as Qt puts them.
    const QTextCursor c = textCursor();
    auto *data = new QMimeData;
    data->setText(flatText(toFlat(c.selectionStart()), toFlat(c.selectionEnd()), QStringLiteral("\n")));
    return data;
}

bool EditorControl::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText() && !source->text().isEmpty();
}

void EditorControl::insertFromMimeData(const QMimeData *source)
{
    // Qt can crash on empty or text-less data here; such a paste changes nothing.
    if (!canInsertFromMimeData(source))
        return;
    setSelText(source->text());
    ensureCursorVisible();
}

} // namespace vorni
