#include "document/document.h"

#include "base/messages.h"
#include "document/linebreaks.h"
#include "file/originaltext.h"
#include "file/safewrite.h"
#include "file/textreader.h"
#include "file/textwriter.h"

#include <QFileInfo>
#include <algorithm>

namespace vorni {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The first character of buffer that no document holds, or 0.
char16_t firstUneditable(const TextBuffer &buffer)
{
    char16_t bad = 0;
    buffer.forEachRun(0, [&bad](qsizetype, QStringView run, bool) {
        const char16_t *const begin = reinterpret_cast<const char16_t *>(run.utf16());
        const char16_t *const end = begin + run.size();
        const char16_t *p = std::find_if(begin, end, [](char16_t c) { return c >= 0x2029 && isBlockBreakChar(c); });
        if (p == end)
            return true;
        bad = *p;
        return false;
    });
    return bad;
}

} // namespace

// Edits, undos and new texts tell their followers in one order: each change of the
// buffer as it happens, then textChanged once, then the modified flag if it moved.
class Document::Step
{
public:
    explicit Step(Document &d) : m_d(d), m_changes(d.m_changes) { ++m_d.m_stepDepth; }
    ~Step()
    {
        if (--m_d.m_stepDepth > 0)
            return;
        if (m_d.m_changes != m_changes)
            emit m_d.textChanged();
        m_d.noteModified();
    }
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;

private:
    Document &m_d;
    quint64 m_changes;
};

Document::Document(QObject *parent) : QObject(parent)
{
    listen();
    m_undo.setCleanListener([this](bool) { noteModified(); });
}

Document::~Document() = default;

void Document::listen()
{
    m_buffer.setListener([this](const TextBuffer::Change &change) {
        followColumnMark(change);
        ++m_changes;
        emit contentsChange(change);
    });
}

void Document::followColumnMark(const TextBuffer::Change &change)
{
    // A change at or after the mark leaves the characters before it as they were (so
    // typing along a long line never counts it again); one before it drops it.
    ColumnMark &mark = m_columnMark;
    if (mark.line < 0)
        return;
    if (change.line > mark.line)
        return;
    if (change.line == mark.line && change.position >= m_buffer.lineStart(mark.line) + mark.offset)
        return;
    if (change.line + change.linesRemoved < mark.line) {
        mark.line += change.linesAdded - change.linesRemoved;
        return;
    }
    mark = {};
}

void Document::noteModified()
{
    if (m_stepDepth > 0)
        return;
    const bool now = isModified();
    if (now == m_wasModified)
        return;
    m_wasModified = now;
    emit modificationChanged(now);
}

void Document::reset()
{
    // Called inside a Step: the followers hear textReset, then textChanged.
    m_columnMark = {};
    ++m_changes;
    emit textReset();
}

QString Document::Text() const
{
    return m_buffer.joined(kCrLf);
}

QString Document::flatText() const
{
    return m_buffer.joined(QStringView(u"\u2029"));
}

QString Document::textTop(qsizetype length) const
{
    if (length <= 0)
        return QString();
    // Cut inside a CR LF, the top ends with the CR.
    QString top = textBetween(0, toFlat(length, true));
    if (top.size() > length)
        top.truncate(length);
    return top;
}

QString Document::textBetween(qsizetype flatBegin, qsizetype flatEnd) const
{
    flatBegin = std::clamp<qsizetype>(flatBegin, 0, m_buffer.length());
    flatEnd = std::clamp<qsizetype>(flatEnd, 0, m_buffer.length());
    if (flatEnd < flatBegin)
        std::swap(flatBegin, flatEnd);
    QString out;
    if (flatBegin == flatEnd)
        return out;
    out.reserve(flatEnd - flatBegin + m_buffer.lineAt(flatEnd) - m_buffer.lineAt(flatBegin));
    // What no run holds is a line break.
    qsizetype done = flatBegin;
    const auto breaksTo = [&](qsizetype to) {
        for (; done < to; ++done)
            out.append(kCrLf);
    };
    m_buffer.forEachRun(flatBegin, [&](qsizetype start, QStringView run, bool) {
        breaksTo(std::min(start, flatEnd));
        if (start >= flatEnd)
            return false;
        run = run.first(std::min(run.size(), flatEnd - start));
        out.append(run);
        done = start + run.size();
        return done < flatEnd;
    });
    breaksTo(flatEnd);
    return out;
}

qsizetype Document::toFlat(qsizetype pos, bool roundUp) const
{
    if (pos <= 0)
        return 0;
    if (pos >= TextLength())
        return m_buffer.length();
    // Line n starts at contract position lineStart(n) + n. The line holding flat
    // position pos - lo bounds the answer from above when lo bounds it from below, and
    // the line before flat pos - hi from below when hi bounds it from above: a few
    // rounds close in on it as fast as lines are long; a binary search does the rest.
    const qsizetype flatEnd = m_buffer.length();
    const auto lineOf = [this, flatEnd](qsizetype flat) { return m_buffer.lineAt(std::clamp<qsizetype>(flat, 0, flatEnd)); };
    int lo = 0;
    int hi = m_buffer.lineCount() - 1;
    for (int round = 0; round < 3 && lo < hi; ++round) {
        hi = std::min(hi, lineOf(pos - lo));
        lo = std::max(lo, lineOf(pos - hi - 1));
    }
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (m_buffer.lineStart(mid) + mid <= pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    const qsizetype start = m_buffer.lineStart(lo);
    const qsizetype offset = pos - (start + lo);
    const qsizetype length = m_buffer.lineLength(lo);
    if (offset > length) // between the CR and the LF of a line end
        return roundUp ? start + length + 1 : start + length;
    return start + offset;
}

Document::LineColumn Document::lineColumn(qsizetype pos) const
{
    const qsizetype flat = toFlat(pos);
    const int line = m_buffer.lineAt(flat);
    const qsizetype offset = flat - m_buffer.lineStart(line);
    const QStringView text = m_buffer.lineView(line);
    ColumnMark &mark = m_columnMark;
    if (mark.line != line || (mark.offset > offset && offset < mark.offset - offset))
        mark = {line, 0, 0};
    // The low surrogates between the mark and the offset are the second halves of
    // characters already counted.
    const QStringView passed = text.sliced(std::min(mark.offset, offset), std::abs(mark.offset - offset));
    const qsizetype chars = passed.size() - std::count_if(passed.cbegin(), passed.cend(), [](QChar c) { return c.isLowSurrogate(); });
    mark.count += mark.offset <= offset ? chars : -chars;
    mark.offset = offset;
    return {qsizetype(line) + 1, mark.count + 1};
}

void Document::setText(const QString &text)
{
    Step step(*this);
    const QString held = heldText(text);
    m_buffer.clear();
    m_buffer.append(held);
    m_undo.clear();
    m_forcedModified = false;
    reset();
}

void Document::clear()
{
    setText(QString());
    forgetFile();
    putEncoding(TextEncoding::Cp932, nullptr);
}

qsizetype Document::replace(qsizetype begin, qsizetype end, const QString &text, UndoStack::Kind kind)
{
    begin = std::clamp<qsizetype>(begin, 0, m_buffer.length());
    end = std::clamp<qsizetype>(end, 0, m_buffer.length());
    if (end < begin)
        std::swap(begin, end);
    const QString held = heldText(text);
    if (begin == end && held.isEmpty())
        return begin;
    Step step(*this);
    m_undo.replace(begin, end - begin, held, kind);
    return begin + held.size();
}

UndoStack::Range Document::undo()
{
    Step step(*this);
    return m_undo.undo();
}

UndoStack::Range Document::redo()
{
    Step step(*this);
    return m_undo.redo();
}

std::optional<std::pair<qsizetype, qsizetype>> Document::find(const QString &text, qsizetype start, qsizetype end,
                                                              int options) const
{
    // Upward when the end lies before the start. Either way the occurrence lies wholly
    // inside the range, so a start carried below 0 searches the empty range at 0; a
    // range bound inside a CR LF leaves the break out.
    const bool upward = end < start;
    const qsizetype length = TextLength();
    const qsizetype lo = std::clamp<qsizetype>(upward ? end : start, 0, length);
    const qsizetype hi = std::clamp<qsizetype>(upward ? start : end, 0, length);
    const TextSearch::Match m = TextSearch(m_buffer).find(text, toFlat(lo, true), toFlat(hi), upward, options);
    if (m.begin < 0)
        return std::nullopt;
    return std::pair(m.begin, m.end);
}

void Document::load(const QString &path, std::optional<TextEncoding> encoding)
{
    takeLoaded(readTextFileInto(path, encoding), path);
}

void Document::takeLoaded(BufferedText &&loaded, const QString &path)
{
    // Such a character would come back as a line end on saving, so a UTF-8 file holding
    // one is refused rather than silently changed.
    if (const char16_t bad = firstUneditable(loaded.buffer)) {
        const QString code = QStringLiteral("%1").arg(uint(bad), 4, 16, QLatin1Char('0')).toUpper();
        throw FileError(FileError::BadBytes, messages::fileHasUneditableChar(path, code));
    }
    Step step(*this);
    m_buffer = std::move(loaded.buffer);
    listen();
    m_undo.clear();
    m_forcedModified = false;
    m_lineEnd = loaded.lineEnd;
    m_mixedLineEnds = loaded.mixedLineEnds;
    m_fileStamp = loaded.stamp;
    reset();
    putEncoding(loaded.encoding, std::move(loaded.original));
}

void Document::restore(const QString &text, TextEncoding encoding, LineEnd lineEnd, bool mixedLineEnds,
                       std::shared_ptr<const OriginalText> original, const FileStamp &stamp)
{
    Step step(*this);
    setText(text);
    m_encoding = encoding;
    m_lineEnd = lineEnd;
    m_mixedLineEnds = mixedLineEnds;
    m_original = std::move(original);
    m_fileStamp = stamp;
    m_forcedModified = true;
}

void Document::save(const QString &path, std::optional<TextEncoding> encoding)
{
    const TextEncoding target = encoding.value_or(m_encoding);
    const QByteArray bytes = encodeDocument(flatText(), target, m_lineEnd, m_original.get());
    writeFileAtomically(path, bytes);
    m_fileStamp = stampOf(path, bytes);
    if (target != m_encoding)
        putEncoding(target, nullptr);
}

void Document::changeEncoding(TextEncoding encoding)
{
    if (encoding == m_encoding)
        return;
    Step step(*this);
    // The bytes as read belong to the old encoding: the new one writes every character
    // afresh. A step of its own where no group is open, so that the document is
    // modified until it is undone.
    const TextEncoding before = m_encoding;
    std::shared_ptr<const OriginalText> original = m_original;
    putEncoding(encoding, nullptr);
    m_undo.addAction([this, before, original] { putEncoding(before, original); },
                     [this, encoding] { putEncoding(encoding, nullptr); });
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
    return m_forcedModified || !m_undo.isClean();
}

void Document::setModified(bool modified)
{
    // Made modified without an edit, the document stays so until it is saved (or set
    // unmodified): no undo or redo leads back to a text counted as saved.
    m_forcedModified = modified;
    if (!modified)
        m_undo.setClean();
    noteModified();
}

} // namespace vorni
