#include "platform/editorcontrol.h"
#include "platform/messages.h"

#include <QAbstractUndoItem>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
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

// Inserted text as the editor holds it: U+2029 is a line break like CR, LF and CR LF;
// the two frame marks Qt reserves become U+FFFD rather than stray line breaks.
QString heldText(const QString &text)
{
    QString out = normaliseLineBreaks(text);
    for (QChar &c : out) {
        if (c.unicode() == kParagraphSeparator)
            c = QLatin1Char('\n');
        else if (isBlockBreakChar(c.unicode()))
            c = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

QString normaliseLineBreaks(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QChar::LineSeparator))
        return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Qt would keep a line separator inside the line, where no file can hold it.
    out.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return out;
}

EditorControl::EditorControl(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("RichTextBox1"));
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
    connect(document(), &QTextDocument::contentsChange, this, [this] { m_columnMark = {}; });
}

QString EditorControl::Text() const
{
    return toCrLf(document()->toRawText());
}

void EditorControl::ClearText()
{
    setPlainText(QString());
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

qsizetype EditorControl::TextLength() const
{
    const QTextDocument *doc = document();
    return qsizetype(doc->characterCount() - 1) + qsizetype(doc->blockCount() - 1);
}

int EditorControl::toQt(qsizetype pos, bool roundUp) const
{
    const QTextDocument *doc = document();
    if (pos <= 0)
        return 0;
    const qsizetype length = TextLength();
    if (pos >= length)
        return doc->characterCount() - 1;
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
    return qsizetype(qtPos) + block.blockNumber();
}

EditorControl::LineColumn EditorControl::lineColumn(qsizetype pos) const
{
    const int q = toQt(pos);
    const QTextBlock block = document()->findBlock(q);
    if (!block.isValid())
        return {};
    const int offset = q - block.position();
    ColumnMark &mark = m_columnMark;
    if (mark.block != block.blockNumber() || mark.offset > offset) {
        if (mark.block != block.blockNumber() || offset < mark.offset - offset)
            mark = {block.blockNumber(), 0, 0};
    }
    // The low surrogates between the mark and the offset are the second halves of
    // characters already counted.
    QTextCursor scan(document());
    const int from = block.position() + std::min(mark.offset, offset);
    scan.setPosition(from);
    scan.setPosition(block.position() + std::max(mark.offset, offset), QTextCursor::KeepAnchor);
    const QString passed = scan.selectedText();
    const qsizetype chars = passed.size() - std::count_if(passed.cbegin(), passed.cend(), [](QChar c) { return c.isLowSurrogate(); });
    mark.count += mark.offset <= offset ? chars : -chars;
    mark.offset = offset;
    return {qsizetype(block.blockNumber()) + 1, mark.count + 1};
}

QTextCursor EditorControl::cursor() const
{
    return m_bulk ? *m_bulk : textCursor();
}

void EditorControl::putCursor(const QTextCursor &c)
{
    if (m_bulk)
        *m_bulk = c;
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
    c.setPosition(start);
    c.setPosition(toQt(end, true), QTextCursor::KeepAnchor);
    putCursor(c);
}

QString EditorControl::SelText() const
{
    return toCrLf(cursor().selectedText());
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
    c.insertText(heldText(text));
    // The write's own step ends before the view follows the caret: until then the
    // document has not laid out the changed lines.
    group.reset();
    putCursor(c);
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
    setPlainText(file.text);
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
    writeFileAtomically(path, encodeDocument(document()->toRawText(), target, m_lineEnd, m_original.get()));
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
    m_cursor.beginEditBlock();
    if (m_editor.m_groupDepth++ == 0)
        m_editor.m_groupChanged = false;
}

EditorControl::EditGroup::~EditGroup()
{
    // An empty write leaves no step behind.
    if (--m_editor.m_groupDepth == 0 && m_editor.m_groupChanged)
        m_editor.document()->appendUndoItem(new StepEnd);
    m_cursor.endEditBlock();
}

EditorControl::BulkEdit::BulkEdit(EditorControl &editor)
    : m_editor(editor), m_owner(!editor.m_bulk), m_updates(editor.viewport()->updatesEnabled())
{
    if (m_owner) {
        m_editor.viewport()->setUpdatesEnabled(false);
        m_editor.m_bulk = m_editor.textCursor();
    }
    m_group.emplace(editor);
}

EditorControl::BulkEdit::~BulkEdit()
{
    // The document announces the whole change first, then the view follows the
    // selection once.
    m_group.reset();
    if (!m_owner)
        return;
    const QTextCursor c = *m_editor.m_bulk;
    m_editor.m_bulk.reset();
    m_editor.setTextCursor(c);
    m_editor.viewport()->setUpdatesEnabled(m_updates);
}

bool EditorControl::isWordBoundary(int qtPos) const
{
    // A line break counts as a boundary; so do the text's two ends.
    const QTextDocument *doc = document();
    if (qtPos <= 0 || qtPos >= doc->characterCount() - 1)
        return true;
    const QChar before = doc->characterAt(qtPos - 1);
    const QChar after = doc->characterAt(qtPos);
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

// The document's characters from begin to end, block separators as U+2029.
QString piece(QTextCursor &scan, int begin, int end)
{
    scan.setPosition(begin);
    scan.setPosition(end, QTextCursor::KeepAnchor);
    return scan.selectedText();
}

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
    QTextCursor scan(document());
    int size = kFirstPiece;
    qint64 read = 0;
    for (int begin = lo; hi - begin >= n; size = std::min(size * 2, kLargestPiece)) {
        std::pair<int, int> m;
        if (wholeTextPays(hi - begin, read)) {
            const QString all = document()->toRawText();
            m = scanForward(QStringView(all).sliced(begin, hi - begin), begin, needle, accept);
            return {m.first, m.second};
        }
        const int end = int(std::min<qint64>(hi, qint64(begin) + size + n - 1));
        m = scanForward(piece(scan, begin, end), begin, needle, accept);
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
    const int last = document()->characterCount() - 1;
    QTextCursor scan(document());
    int size = kFirstPiece;
    qint64 read = 0;
    for (; top >= lo; size = std::min(size * 2, kLargestPiece)) {
        std::pair<int, int> m;
        const int end = int(std::min<qint64>(last, qint64(top) + n));
        if (wholeTextPays(top - lo, read)) {
            const QString all = document()->toRawText();
            m = scanBackward(QStringView(all).sliced(lo, end - lo), lo, top - lo, needle, accept);
            return {m.first, m.second};
        }
        const int begin = int(std::max<qint64>(lo, qint64(top) - size + 1));
        m = scanBackward(piece(scan, begin, end), begin, top - begin, needle, accept);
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
    const int qlo = toQt(lo, true);
    const int qhi = toQt(hi, false);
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
    c.setPosition(m.begin);
    c.setPosition(m.end, QTextCursor::KeepAnchor);
    putCursor(c);
    return fromQt(m.begin);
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
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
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
