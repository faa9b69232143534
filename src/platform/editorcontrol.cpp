#include "platform/editorcontrol.h"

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
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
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
}

QString EditorControl::Text() const
{
    return toCrLf(document()->toRawText());
}

void EditorControl::ClearText()
{
    setPlainText(QString());
    m_encoding = TextEncoding::Cp932;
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

qsizetype EditorControl::SelStart() const
{
    return fromQt(textCursor().selectionStart());
}

void EditorControl::setSelStart(qsizetype pos)
{
    QTextCursor c = textCursor();
    c.setPosition(toQt(pos));
    setTextCursor(c);
}

qsizetype EditorControl::SelLength() const
{
    const QTextCursor c = textCursor();
    return fromQt(c.selectionEnd()) - fromQt(c.selectionStart());
}

void EditorControl::setSelLength(qsizetype length)
{
    QTextCursor c = textCursor();
    const int start = c.selectionStart();
    const qsizetype end = fromQt(start) + std::max<qsizetype>(0, length);
    c.setPosition(start);
    c.setPosition(toQt(end, true), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString EditorControl::SelText() const
{
    return toCrLf(textCursor().selectedText());
}

void EditorControl::setSelText(const QString &text)
{
    QTextCursor c = textCursor();
    c.insertText(heldText(text));
    setTextCursor(c);
}

void EditorControl::LoadFile(const QString &path)
{
    DecodedText file = readTextFile(path, true);
    // Such a character would come back as CR LF on saving, so a UTF-8 file holding one
    // is refused rather than silently changed.
    const auto bad = std::find_if(file.text.cbegin(), file.text.cend(), [](QChar c) { return isBlockBreakChar(c.unicode()); });
    if (bad != file.text.cend()) {
        const QString code = QStringLiteral("%1").arg(bad->unicode(), 4, 16, QLatin1Char('0')).toUpper();
        throw FileError(FileError::BadBytes,
                        QStringLiteral("ファイル") + path + QStringLiteral("は、編集できない文字 U+") + code
                            + QStringLiteral("を含むため、開けません")
                            + QStringLiteral("\r\n内容を壊さないよう、読み込みを中止しました"));
    }
    setPlainText(file.text);
    m_encoding = file.encoding;
    document()->setModified(false);
}

void EditorControl::SaveFile(const QString &path)
{
    writeFileAtomically(path, encodeText(document()->toRawText(), m_encoding, true));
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

EditorControl::EditGroup::EditGroup(EditorControl &editor) : m_cursor(editor.document())
{
    m_cursor.beginEditBlock();
}

EditorControl::EditGroup::~EditGroup()
{
    m_cursor.endEditBlock();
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

bool EditorControl::matchAt(const QStringList &parts, const QTextBlock &block, int offset, Qt::CaseSensitivity cs,
                            int *endQt) const
{
    // parts has at least two entries: the match runs from offset to the end of this
    // block, over whole blocks, and ends in a later block's start.
    const QString first = block.text();
    if (first.size() - offset != parts.first().size()
        || QStringView(first).sliced(offset).compare(parts.first(), cs) != 0)
        return false;
    QTextBlock b = block;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        b = b.next();
        if (!b.isValid())
            return false;
        const QString t = b.text();
        const bool last = i + 1 == parts.size();
        if (last) {
            if (!QStringView(t).startsWith(parts[i], cs))
                return false;
            *endQt = b.position() + int(parts[i].size());
        } else if (QStringView(t).compare(parts[i], cs) != 0) {
            return false;
        }
    }
    return true;
}

EditorControl::Match EditorControl::findForward(const QStringList &parts, int lo, int hi, int options) const
{
    const Qt::CaseSensitivity cs = (options & MatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool words = options & WholeWord;
    const QString &head = parts.first();
    for (QTextBlock block = document()->findBlock(lo); block.isValid() && block.position() <= hi; block = block.next()) {
        const int base = block.position();
        const QString t = block.text();
        qsizetype from = std::max(0, lo - base);
        while (true) {
            qsizetype idx;
            int end;
            if (parts.size() == 1) {
                idx = t.indexOf(head, from, cs);
                if (idx < 0)
                    break;
                end = base + int(idx + head.size());
            } else {
                idx = t.size() - head.size();
                if (idx < from || !matchAt(parts, block, int(idx), cs, &end))
                    break;
            }
            if (end > hi)
                return {};
            const int begin = base + int(idx);
            if (!words || (isWordBoundary(begin) && isWordBoundary(end)))
                return {begin, end};
            if (parts.size() > 1)
                break;
            from = idx + 1;
        }
    }
    return {};
}

EditorControl::Match EditorControl::findBackward(const QStringList &parts, int lo, int hi, int options) const
{
    const Qt::CaseSensitivity cs = (options & MatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool words = options & WholeWord;
    const QString &head = parts.first();
    for (QTextBlock block = document()->findBlock(hi); block.isValid() && block.position() + block.length() > lo;
         block = block.previous()) {
        const int base = block.position();
        const QString t = block.text();
        if (parts.size() > 1) {
            const qsizetype idx = t.size() - head.size();
            int end = 0;
            if (idx >= 0 && base + idx >= lo && matchAt(parts, block, int(idx), cs, &end) && end <= hi) {
                const int begin = base + int(idx);
                if (!words || (isWordBoundary(begin) && isWordBoundary(end)))
                    return {begin, end};
            }
            continue;
        }
        qsizetype from = std::min<qsizetype>(t.size() - head.size(), qsizetype(hi - base) - head.size());
        while (from >= 0) {
            const qsizetype idx = t.lastIndexOf(head, from, cs);
            if (idx < 0 || base + idx < lo)
                break;
            const int begin = base + int(idx);
            const int end = begin + int(head.size());
            if (!words || (isWordBoundary(begin) && isWordBoundary(end)))
                return {begin, end};
            from = idx - 1;
        }
    }
    return {};
}

qsizetype EditorControl::Find(const QString &text, qsizetype start, qsizetype end, int options)
{
    if (text.isEmpty())
        return -1;
    const bool upward = end < start;
    const qsizetype length = TextLength();
    const qsizetype lo = std::clamp<qsizetype>(upward ? end : start, 0, length);
    const qsizetype hi = std::clamp<qsizetype>(upward ? start : end, 0, length);
    const QStringList parts = normaliseLineBreaks(text).split(QLatin1Char('\n'));
    const int qlo = toQt(lo, true);
    const int qhi = toQt(hi, false);
    if (qlo > qhi)
        return -1;
    const Match m = upward ? findBackward(parts, qlo, qhi, options) : findForward(parts, qlo, qhi, options);
    if (m.begin < 0)
        return -1;
    QTextCursor c = textCursor();
    c.setPosition(m.begin);
    c.setPosition(m.end, QTextCursor::KeepAnchor);
    setTextCursor(c);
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
