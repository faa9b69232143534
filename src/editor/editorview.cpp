#include "editor/editorview.h"

#include "document/document.h"
#include "editor/editorcontrol.h"
#include "editor/linenumbermargin.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOption>
#include <QTextLine>
#include <QtMath>
#include <algorithm>
#include <climits>

namespace vorni {

namespace {

constexpr int K = EditorControl::kSegment;
// Laid-out segments kept beyond those shown, and the characters they may hold.
constexpr size_t kLeastKept = 200;
constexpr qsizetype kMostKeptCharacters = 2 * 1024 * 1024;

} // namespace

EditorView::EditorView(EditorControl &editor) : m_editor(editor) {}

EditorView::~EditorView() = default;

const TextBuffer &EditorView::buffer() const
{
    return m_editor.m_document->buffer();
}

Document &EditorView::document() const
{
    return *m_editor.m_document;
}

int EditorView::segmentCount(qsizetype length)
{
    return length <= K ? 1 : int((length + K - 1) / K);
}

namespace {

bool splitsPair(QStringView text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

// A segment typed into is laid out again at every key: one that outgrows K is cut into
// pieces of about this, which stay quick to lay out while they grow back to K. One
// that shrinks below kJoinBelow joins a neighbour.
constexpr qsizetype kPiece = K / 4;
constexpr qsizetype kJoinBelow = K / 16;
// How far back from a piece's end a cut looks for a tag's end or a space, so that the
// row ending there ends where a wrap might have.
constexpr qsizetype kCutReach = 64;

// Where segments start in [from, to) of a line: every K characters (as read), or in
// even pieces of about kPiece (a segment that outgrew K). Never between the halves of
// a surrogate pair: the pair goes to the later segment.
void cutSegments(QStringView text, qsizetype from, qsizetype to, bool even, std::vector<qsizetype> &starts)
{
    const qsizetype length = to - from;
    if (length <= 0)
        return;
    const qsizetype size = even && length > K ? kPiece : K;
    const qsizetype pieces = (length + size - 1) / size;
    starts.push_back(from);
    for (qsizetype i = 1; i < pieces; ++i) {
        qsizetype at = from + (even ? length * i / pieces : i * K);
        if (even) {
            for (qsizetype back = at; back > at - kCutReach && back > starts.back() + 1; --back) {
                const QChar c = text[back - 1];
                if (c == QLatin1Char('>') || c == QLatin1Char(' ')) {
                    at = back;
                    break;
                }
            }
        }
        if (splitsPair(text, at))
            --at;
        if (at > starts.back())
            starts.push_back(at);
    }
}

} // namespace

const EditorView::LongLine *EditorView::longLine(int line) const
{
    const auto it = std::lower_bound(m_long.begin(), m_long.end(), line,
                                     [](const LongLine &l, int n) { return l.line < n; });
    return it != m_long.end() && it->line == line ? &*it : nullptr;
}

int EditorView::segments(int line) const
{
    if (m_longDirty)
        return segmentCount(buffer().lineLength(line));
    const LongLine *l = longLine(line);
    return l ? int(l->starts.size()) : 1;
}

qsizetype EditorView::segmentStart(int line, int seg) const
{
    if (seg <= 0)
        return 0;
    if (!m_longDirty) {
        const LongLine *l = longLine(line);
        return l ? l->starts[std::min<size_t>(seg, l->starts.size() - 1)] : 0;
    }
    qsizetype at = qsizetype(seg) * K;
    if (splitsPair(buffer().lineView(line), at))
        --at;
    return at;
}

qsizetype EditorView::segmentEnd(int line, int seg) const
{
    return seg + 1 < segments(line) ? segmentStart(line, seg + 1) : buffer().lineLength(line);
}

int EditorView::segmentOf(int line, qsizetype offset) const
{
    if (!m_longDirty) {
        const LongLine *l = longLine(line);
        if (!l)
            return 0;
        const auto it = std::upper_bound(l->starts.begin(), l->starts.end(), offset);
        return std::max(0, int(it - l->starts.begin()) - 1);
    }
    const int count = segments(line);
    int seg = int(std::min<qsizetype>(offset / K, count - 1));
    if (seg > 0 && offset < segmentStart(line, seg))
        --seg;
    else if (seg + 1 < count && offset >= segmentStart(line, seg + 1))
        ++seg;
    return seg;
}

bool EditorView::nextSegment(int &line, int &seg) const
{
    if (seg + 1 < segments(line)) {
        ++seg;
        return true;
    }
    if (line + 1 >= buffer().lineCount())
        return false;
    ++line;
    seg = 0;
    return true;
}

bool EditorView::previousSegment(int &line, int &seg) const
{
    if (seg > 0) {
        --seg;
        return true;
    }
    if (line <= 0)
        return false;
    --line;
    seg = segments(line) - 1;
    return true;
}

bool EditorView::nextRow(Row &r) const
{
    if (r.row + 1 < laid(r.line, r.seg).rows) {
        ++r.row;
        return true;
    }
    int line = r.line;
    int seg = r.seg;
    if (!nextSegment(line, seg))
        return false;
    r = {line, seg, 0};
    return true;
}

bool EditorView::previousRow(Row &r) const
{
    if (r.row > 0) {
        --r.row;
        return true;
    }
    int line = r.line;
    int seg = r.seg;
    if (!previousSegment(line, seg))
        return false;
    r = {line, seg, laid(line, seg).rows - 1};
    return true;
}

EditorView::Row EditorView::lastRow() const
{
    const int line = buffer().lineCount() - 1;
    const int seg = segments(line) - 1;
    return {line, seg, laid(line, seg).rows - 1};
}

qreal EditorView::textWidth() const
{
    // Until the view has a width of its own, lines are not wrapped (as Qt's plain text
    // view, whose document has no width until it is shown).
    const int width = m_viewWidth;
    if (width <= 0)
        return qreal(INT_MAX);
    return std::max<qreal>(width - 2 * kMargin, 1);
}

qreal EditorView::viewHeight() const
{
    return m_editor.viewport()->height();
}

qreal EditorView::topPad() const
{
    return m_top == Row{} ? kMargin : 0;
}

qreal EditorView::topSegmentY() const
{
    const Laid &t = laid(m_top.line, m_top.seg);
    return topPad() - (t.layout->lineCount() ? t.layout->lineAt(std::min(m_top.row, t.rows - 1)).y() : 0);
}

void EditorView::prepareLines(int first, int last) const
{
    LineDecorator *decorator = m_editor.m_decorator;
    if (!decorator)
        return;
    last = std::min(last, buffer().lineCount() - 1);
    if (first >= m_preparedFirst && last <= m_preparedLast)
        return;
    m_preparedFirst = first;
    m_preparedLast = last;
    decorator->aboutToShow(first, last);
}

EditorView::Laid &EditorView::laid(int line, int seg, bool decorated) const
{
    line = std::clamp(line, 0, buffer().lineCount() - 1);
    seg = std::clamp(seg, 0, segments(line) - 1);
    const auto found = m_laid.find({line, seg});
    const auto prepare = [&] {
        if (decorated && (line < m_preparedFirst || line > m_preparedLast)) {
            const int shown = int(viewHeight() / std::max(1, m_editor.fontMetrics().height())) + 2;
            prepareLines(std::max(0, line - 2), line + shown);
        }
    };
    if (found != m_laid.end()) {
        Laid &f = found->second;
        bool keep = f.decorated || !decorated || !m_editor.m_decorator;
        if (keep && f.recheck && f.decorated && decorated && m_editor.m_decorator) {
            // Its text stayed while the line changed after it: the colours may still
            // have moved back into it (a name that grew, a tag that closed).
            prepare();
            keep = segmentFormats(line, f.start, f.end) == f.layout->formats();
            f.recheck = !keep;
        }
        if (keep) {
            f.used = ++m_use;
            return f;
        }
        m_laid.erase(found);
    }
    prepare();
    Laid l;
    l.decorated = decorated;
    l.start = segmentStart(line, seg);
    l.end = segmentEnd(line, seg);
    const QString text = buffer().lineView(line).sliced(l.start, l.end - l.start).toString();
    l.layout = std::make_unique<QTextLayout>(text, m_editor.font(), m_editor.viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    l.layout->setTextOption(option);
    l.layout->setCacheEnabled(true);

    QList<QTextLayout::FormatRange> formats;
    if (m_editor.m_decorator && decorated)
        formats = segmentFormats(line, l.start, l.end);
    // The composition stands at the caret, in its segment only.
    if (!m_preedit.isEmpty()) {
        const qsizetype caret = m_editor.m_caret;
        const qsizetype lineStart = buffer().lineStart(line);
        if (buffer().lineAt(caret) == line && segmentOf(line, caret - lineStart) == seg) {
            const int at = int(caret - lineStart - l.start);
            l.preeditAt = at;
            l.layout->setPreeditArea(at, m_preedit);
            const int n = int(m_preedit.size());
            QList<QTextLayout::FormatRange> shifted;
            for (QTextLayout::FormatRange r : std::as_const(formats)) {
                if (r.start >= at) {
                    r.start += n;
                    shifted.append(r);
                } else if (r.start + r.length > at) {
                    QTextLayout::FormatRange after = r;
                    r.length = at - r.start;
                    shifted.append(r);
                    after.start = at + n;
                    after.length -= r.length;
                    shifted.append(after);
                } else {
                    shifted.append(r);
                }
            }
            for (QTextLayout::FormatRange r : m_preeditFormats) {
                r.start += at;
                shifted.append(r);
            }
            std::stable_sort(shifted.begin(), shifted.end(),
                             [](const QTextLayout::FormatRange &a, const QTextLayout::FormatRange &b) {
                                 return a.start < b.start;
                             });
            formats = shifted;
        }
    }
    if (!formats.isEmpty())
        l.layout->setFormats(formats);

    const qreal width = textWidth();
    qreal height = 0;
    l.layout->beginLayout();
    for (;;) {
        QTextLine row = l.layout->createLine();
        if (!row.isValid())
            break;
        row.setLeadingIncluded(true);
        row.setLineWidth(width);
        row.setPosition(QPointF(kMargin, height));
        height += row.height();
        if (row.leading() < 0)
            height += qCeil(row.leading());
    }
    l.layout->endLayout();
    l.height = height;
    l.rows = std::max(1, l.layout->lineCount());
    l.used = ++m_use;
    l.made = ++m_made;
    return m_laid.emplace(Key{line, seg}, std::move(l)).first->second;
}

QList<QTextLayout::FormatRange> EditorView::segmentFormats(int line, qsizetype start, qsizetype end) const
{
    QList<QTextLayout::FormatRange> formats;
    const QList<QTextLayout::FormatRange> all = m_editor.m_decorator->formats(line);
    // The ranges are in order and apart: a long line's segment starts its walk at its
    // own first range rather than at the line's.
    auto it = std::partition_point(all.cbegin(), all.cend(), [start](const QTextLayout::FormatRange &r) {
        return qsizetype(r.start) + r.length <= start;
    });
    for (; it != all.cend() && it->start < end; ++it) {
        const qsizetype from = std::max<qsizetype>(it->start, start);
        const qsizetype to = std::min<qsizetype>(qsizetype(it->start) + it->length, end);
        if (to > from)
            formats.append({int(from - start), int(to - from), it->format});
    }
    return formats;
}

void EditorView::trimCache() const
{
    const int shown = int(viewHeight() / std::max(1, m_editor.fontMetrics().height())) + 2;
    const size_t most = std::max(kLeastKept, size_t(4 * shown));
    qsizetype characters = 0;
    for (const auto &[key, l] : m_laid)
        characters += l.end - l.start;
    if (m_laid.size() <= most && characters <= kMostKeptCharacters)
        return;
    // The least recently used go first, but never the caret's.
    std::vector<std::pair<quint64, Key>> byUse;
    byUse.reserve(m_laid.size());
    for (const auto &[key, l] : m_laid)
        byUse.emplace_back(l.used, key);
    std::sort(byUse.begin(), byUse.end());
    const Place caret = placeOf(m_editor.m_caret);
    for (const auto &[used, key] : byUse) {
        if (m_laid.size() <= most / 2 && characters <= kMostKeptCharacters / 2)
            break;
        if (key == Key{caret.line, caret.seg} || used + 2 * most > m_use)
            continue;
        const auto at = m_laid.find(key);
        characters -= at->second.end - at->second.start;
        m_laid.erase(at);
    }
}

qreal EditorView::rowHeight(const Row &r) const
{
    const Laid &l = laid(r.line, r.seg);
    const int row = std::min(r.row, l.rows - 1);
    const qreal top = l.layout->lineCount() ? l.layout->lineAt(row).y() : 0;
    const qreal bottom = row + 1 < l.layout->lineCount() ? l.layout->lineAt(row + 1).y() : l.height;
    return bottom - top;
}

std::optional<qreal> EditorView::segmentTop(int line, int seg) const
{
    const Laid &t = laid(m_top.line, m_top.seg);
    const int topRow = std::min(m_top.row, t.rows - 1);
    const qreal y0 = topPad() - (t.layout->lineCount() ? t.layout->lineAt(topRow).y() : 0);
    const Key target{line, seg};
    const Key start{m_top.line, m_top.seg};
    if (target == start)
        return y0;
    const qreal reach = 3 * std::max<qreal>(viewHeight(), 200);
    int l = start.first;
    int s = start.second;
    qreal y = y0;
    if (target > start) {
        for (int steps = 0; y < reach && steps < 20000; ++steps) {
            y += laid(l, s).height;
            if (!nextSegment(l, s))
                return std::nullopt;
            if (Key{l, s} == target)
                return y;
        }
        return std::nullopt;
    }
    for (int steps = 0; y > -reach && steps < 20000; ++steps) {
        if (!previousSegment(l, s))
            return std::nullopt;
        y -= laid(l, s).height;
        if (Key{l, s} == target)
            return y;
    }
    return std::nullopt;
}

EditorView::Place EditorView::placeOf(qsizetype flat, bool caretInPreedit) const
{
    const TextBuffer &b = buffer();
    flat = std::clamp<qsizetype>(flat, 0, b.length());
    const int line = b.lineAt(flat);
    const qsizetype offset = flat - b.lineStart(line);
    const int seg = segmentOf(line, offset);
    int index = int(offset - segmentStart(line, seg));
    if (!m_preedit.isEmpty()) {
        const auto found = m_laid.find({line, seg});
        if (found != m_laid.end() && found->second.preeditAt >= 0) {
            const int at = found->second.preeditAt;
            if (index > at)
                index += int(m_preedit.size());
            else if (index == at && caretInPreedit)
                index += m_preeditCursor;
        }
    }
    return {line, seg, index};
}

qsizetype EditorView::flatAt(int line, int seg, int index) const
{
    const Laid &l = laid(line, seg);
    if (l.preeditAt >= 0 && index > l.preeditAt) {
        const int n = int(m_preedit.size());
        index = index >= l.preeditAt + n ? index - n : l.preeditAt;
    }
    return buffer().lineStart(line) + l.start + index;
}

EditorView::Row EditorView::rowOf(qsizetype flat) const
{
    const Place p = placeOf(flat, flat == m_editor.m_caret);
    const Laid &l = laid(p.line, p.seg);
    const QTextLine row = l.layout->lineForTextPosition(p.index);
    return {p.line, p.seg, row.isValid() ? row.lineNumber() : 0};
}

QRect EditorView::cursorRect(qsizetype flat) const
{
    const Place p = placeOf(flat, flat == m_editor.m_caret);
    const Laid &l = laid(p.line, p.seg);
    const int width = m_editor.style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, &m_editor);
    const std::optional<qreal> top = segmentTop(p.line, p.seg);
    qreal y = 0;
    if (top) {
        y = *top;
    } else {
        // Far from the view: somewhere above or below it, and in the order of the
        // line's segments (each given more room than any segment takes), so that
        // positions along one line still go down.
        constexpr qreal kStride = 100000;
        const qreal along = std::min<qreal>(p.seg * kStride, 1.5e9);
        y = Row{p.line, p.seg, 0} < m_top ? -1.8e9 + along : viewHeight() + 1e6 + along;
    }
    const QTextLine row = l.layout->lineForTextPosition(p.index);
    if (!row.isValid())
        return QRectF(kMargin, y, width, 10).toRect();
    const qreal x = row.cursorToX(p.index);
    qreal w = 0;
    if (m_editor.m_overwrite) {
        if (p.index < row.textStart() + row.textLength())
            w = row.cursorToX(p.index + 1) - x;
        else
            w = QFontMetrics(l.layout->font()).horizontalAdvance(QLatin1Char(' '));
    }
    QRectF r(x, y + row.y(), width + w, row.height());
    r.setLeft(std::max<qreal>(r.left(), 0));
    return r.toRect();
}

qsizetype EditorView::positionAt(QPointF point) const
{
    int line = m_top.line;
    int seg = m_top.seg;
    qreal y = topSegmentY();
    if (point.y() >= y) {
        for (int steps = 0; steps < 20000; ++steps) {
            const Laid &l = laid(line, seg);
            if (point.y() < y + l.height)
                break;
            int nl = line;
            int ns = seg;
            if (!nextSegment(nl, ns))
                break;
            y += l.height;
            line = nl;
            seg = ns;
        }
    } else {
        for (int steps = 0; steps < 20000 && point.y() < y; ++steps) {
            if (!previousSegment(line, seg))
                break;
            y -= laid(line, seg).height;
        }
    }
    const Laid &l = laid(line, seg);
    const QPointF at = point - QPointF(0, y);
    int off = 0;
    for (int i = 0; i < l.layout->lineCount(); ++i) {
        const QTextLine row = l.layout->lineAt(i);
        const QRectF r = row.naturalTextRect();
        if (r.top() > at.y()) {
            off = std::min(off, row.textStart());
        } else if (r.bottom() <= at.y()) {
            off = std::max(off, row.textStart() + row.textLength());
        } else {
            off = row.xToCursor(at.x(), m_editor.m_overwrite ? QTextLine::CursorOnCharacter
                                                               : QTextLine::CursorBetweenCharacters);
            break;
        }
    }
    return flatAt(line, seg, off);
}

EditorView::Row EditorView::maxTop() const
{
    if (!m_tailKnown) {
        const Row last = lastRow();
        Row fit = last;
        Row r = last;
        qreal h = kMargin + rowHeight(last);
        bool all = true;
        while (previousRow(r)) {
            h += rowHeight(r);
            if (h > viewHeight()) {
                all = false;
                break;
            }
            fit = r;
        }
        if (all)
            fit = Row{};
        m_tailLinesFromEnd = buffer().lineCount() - 1 - fit.line;
        m_tailSegsFromEnd = segments(fit.line) - 1 - fit.seg;
        m_tailRow = fit.row;
        m_tailKnown = true;
    }
    const int line = buffer().lineCount() - 1 - m_tailLinesFromEnd;
    return {line, std::max(0, segments(line) - 1 - m_tailSegsFromEnd), m_tailRow};
}

EditorView::Row EditorView::clampTop(Row r) const
{
    const int lines = buffer().lineCount();
    r.line = std::clamp(r.line, 0, lines - 1);
    r.seg = std::clamp(r.seg, 0, segments(r.line) - 1);
    // The top's segment is the first painted: laid out with its colours when shown, so
    // that it is laid out once.
    r.row = std::clamp(r.row, 0, laid(r.line, r.seg, m_editor.viewport()->isVisible()).rows - 1);
    const Row most = maxTop();
    return r > most ? most : r;
}

void EditorView::setTop(Row r, bool syncBar)
{
    r = clampTop(r);
    if (r != m_top) {
        m_top = r;
        m_preparedLast = std::min(m_preparedLast, m_preparedFirst - 1);
        m_editor.viewport()->update();
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
        followedByMargin();
    }
    if (syncBar) {
        QScrollBar *bar = m_editor.verticalScrollBar();
        m_settingBar = true;
        bar->setValue(unitOf(m_top.line, m_top.seg));
        m_settingBar = false;
    }
}

void EditorView::scrolledTo(int value)
{
    if (m_settingBar)
        return;
    if (value == unitOf(m_top.line, m_top.seg))
        return;
    // As far as it goes: the last rows of the text.
    if (value >= m_editor.verticalScrollBar()->maximum()) {
        setTop(maxTop(), false);
        return;
    }
    // From the unit to its line and segment.
    int acc = 0;
    int line = value;
    int seg = 0;
    for (const LongLine &l : m_long) {
        const int longLine = l.line;
        const int extra = int(l.starts.size()) - 1;
        if (value < longLine + acc)
            break;
        if (value <= longLine + acc + extra) {
            line = longLine;
            seg = value - longLine - acc;
            acc = -1;
            break;
        }
        acc += extra;
    }
    if (acc >= 0)
        line = value - acc;
    setTop({line, seg, 0}, false);
}

void EditorView::scrollRows(int rows)
{
    Row r = m_top;
    for (int i = 0; i < rows && nextRow(r); ++i) {
    }
    for (int i = 0; i < -rows && previousRow(r); ++i) {
    }
    setTop(r);
}

int EditorView::unitOf(int line, int seg) const
{
    int extra = 0;
    for (const LongLine &l : m_long) {
        if (l.line >= line)
            break;
        extra += int(l.starts.size()) - 1;
    }
    return line + extra + seg;
}

int EditorView::totalUnits() const
{
    return int(buffer().lineCount() + m_extra);
}

void EditorView::updateScrollBar()
{
    if (m_longDirty)
        rebuildLongLines();
    QScrollBar *bar = m_editor.verticalScrollBar();
    const Row most = maxTop();
    const int lineSpacing = std::max(1, m_editor.fontMetrics().lineSpacing());
    m_settingBar = true;
    bar->setRange(0, unitOf(most.line, most.seg));
    bar->setSingleStep(1);
    bar->setPageStep(std::max(1, int(viewHeight()) / lineSpacing));
    bar->setValue(unitOf(m_top.line, m_top.seg));
    m_settingBar = false;
}

void EditorView::rebuildLongLines()
{
    m_long.clear();
    m_extra = 0;
    m_longDirty = false;
    const TextBuffer &b = buffer();
    if (b.length() <= K)
        return;
    std::vector<std::pair<int, qsizetype>> longOnes;
    int line = 0;
    qsizetype length = 0;
    b.forEachRun(0, [&](qsizetype, QStringView run, bool endsLine) {
        length += run.size();
        if (endsLine) {
            if (length > K)
                longOnes.emplace_back(line, length);
            ++line;
            length = 0;
        }
        return true;
    });
    if (length > K)
        longOnes.emplace_back(line, length);
    m_long.reserve(longOnes.size());
    for (const auto &[l, n] : longOnes) {
        LongLine entry{l, {}};
        entry.starts.reserve(segmentCount(n));
        cutSegments(b.lineView(l), 0, n, false, entry.starts);
        m_extra += qsizetype(entry.starts.size()) - 1;
        m_long.push_back(std::move(entry));
    }
}

void EditorView::dropLongLines()
{
    // Until rebuilt, lines are cut as read: the layouts cut otherwise go, and the top
    // keeps about the same place in its line.
    if (m_top.seg > 0)
        m_top.seg = int(segmentStart(m_top.line, m_top.seg) / K);
    for (const LongLine &l : m_long) {
        for (auto it = m_laid.lower_bound({l.line, 0}); it != m_laid.end() && it->first.first == l.line;)
            it = m_laid.erase(it);
    }
    m_long.clear();
    m_extra = 0;
    m_longDirty = true;
    m_tailKnown = false;
}

EditorView::SegmentsFollowed EditorView::followLongLines(const TextBuffer::Change &change)
{
    SegmentsFollowed out;
    const TextBuffer &b = buffer();
    const int first = change.line;
    const int removedLast = change.line + change.linesRemoved;
    const int moved = change.linesAdded - change.linesRemoved;
    auto from = std::lower_bound(m_long.begin(), m_long.end(), first,
                                 [](const LongLine &l, int n) { return l.line < n; });
    auto to = std::find_if(from, m_long.end(), [removedLast](const LongLine &l) { return l.line > removedLast; });
    // The first line's segments as they were.
    std::vector<qsizetype> old;
    if (from != to && from->line == first)
        old = std::move(from->starts);
    else
        old = {0};
    for (auto it = from; it != to; ++it)
        m_extra -= qsizetype(it->starts.size()) - 1;

    std::vector<LongLine> added;
    const QStringView text = b.lineView(first);
    const qsizetype length = text.size();
    const qsizetype at = change.position - b.lineStart(first);
    if (length > K) {
        LongLine entry{first, {}};
        const int m = int(old.size());
        if (change.linesRemoved == 0 && change.linesAdded == 0 && m > 1) {
            // Within one long line: only the segments the edit touches are cut anew.
            const qsizetype delta = change.added - change.removed;
            const qsizetype oldLength = length - delta;
            const auto segOf = [&old](qsizetype offset) {
                return int(std::upper_bound(old.begin(), old.end(), offset) - old.begin()) - 1;
            };
            int firstSeg = segOf(at);
            int after = (change.removed > 0 ? segOf(at + change.removed - 1) : firstSeg) + 1;
            const auto oldEnd = [&](int seg) { return seg + 1 < m ? old[seg + 1] : oldLength; };
            while (firstSeg > 0 && splitsPair(text, old[firstSeg]))
                --firstSeg;
            while (after < m && splitsPair(text, old[after] + delta))
                ++after;
            qsizetype start = old[firstSeg];
            qsizetype end = (after < m ? old[after] : oldLength) + delta;
            // What shrank to little joins a neighbour, so that segments stay few.
            if (end - start < kJoinBelow) {
                if (after < m && end - start + oldEnd(after) - old[after] <= K) {
                    end = oldEnd(after) + delta;
                    ++after;
                } else if (firstSeg > 0 && end - start + old[firstSeg] - old[firstSeg - 1] <= K) {
                    --firstSeg;
                    start = old[firstSeg];
                }
            }
            entry.starts.assign(old.begin(), old.begin() + firstSeg);
            cutSegments(text, start, end, true, entry.starts);
            out.keep = firstSeg;
            out.after = after;
            out.shift = int(entry.starts.size()) - after;
            out.delta = delta;
            for (int i = after; i < m; ++i)
                entry.starts.push_back(old[i] + delta);
        } else {
            // The segments wholly before the change stay; the rest of the line is cut
            // as read.
            int keep = 0;
            while (keep + 1 < m && old[keep + 1] <= at)
                ++keep;
            while (keep > 0 && splitsPair(text, old[keep]))
                --keep;
            entry.starts.assign(old.begin(), old.begin() + keep);
            cutSegments(text, old[keep], length, false, entry.starts);
            out.keep = keep;
        }
        m_extra += qsizetype(entry.starts.size()) - 1;
        added.push_back(std::move(entry));
    }
    for (int line = first + 1; line <= first + change.linesAdded; ++line) {
        const QStringView lineText = b.lineView(line);
        if (lineText.size() > K) {
            LongLine entry{line, {}};
            cutSegments(lineText, 0, lineText.size(), false, entry.starts);
            m_extra += qsizetype(entry.starts.size()) - 1;
            added.push_back(std::move(entry));
        }
    }
    for (auto it = to; moved && it != m_long.end(); ++it)
        it->line += moved;
    const auto where = m_long.erase(from, to);
    m_long.insert(where, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    return out;
}

void EditorView::followChange(const TextBuffer::Change &change)
{
    const int line = change.line;
    const int removed = change.linesRemoved;
    const int added = change.linesAdded;
    const int moved = added - removed;
    const int oldLines = buffer().lineCount() - moved;

    // The positions kept, moved as a text cursor moves with an edit.
    const auto follow = [&change](qsizetype &p) {
        if (p < change.position)
            return;
        if (p < change.position + change.removed)
            p = change.position + change.added;
        else
            p += change.added - change.removed;
    };
    follow(m_editor.m_caret);
    follow(m_editor.m_anchor);
    m_dropCaret = -1;
    m_wordSelected.reset();
    m_lineSelected.reset();
    m_mightDrag = false;

    // The segments of the lines changed: cut anew where the change touched them.
    const bool tailWasKnown = m_tailKnown;
    const int tailLine = oldLines - 1 - m_tailLinesFromEnd;
    int oldTailSeg = 0;
    if (tailWasKnown && line == tailLine && removed == 0 && added == 0)
        oldTailSeg = segments(line) - 1 - m_tailSegsFromEnd;
    SegmentsFollowed segs;
    if (m_editor.m_bulk || m_longDirty) {
        if (!m_longDirty)
            dropLongLines();
    } else {
        segs = followLongLines(change);
    }
    const bool oneLine = removed == 0 && added == 0;

    // The layouts of the lines changed go; those below move along. In the changed
    // line, the segments before the change, and in a change within one line those
    // after it, keep their text and their layouts, their colours looked at again when
    // next painted.
    std::map<Key, Laid> below;
    for (auto it = m_laid.lower_bound({line, 0}); it != m_laid.end();) {
        const int l = it->first.first;
        const int seg = it->first.second;
        if (l == line && it->second.preeditAt < 0 && seg < segs.keep) {
            it->second.recheck = true;
            ++it;
        } else if (l == line && it->second.preeditAt < 0 && seg >= segs.after) {
            auto node = m_laid.extract(it++);
            node.key().second += segs.shift;
            node.mapped().start += segs.delta;
            node.mapped().end += segs.delta;
            node.mapped().recheck = true;
            below.insert(std::move(node));
        } else if (l <= line + removed) {
            if (oneLine && segs.shift == 0)
                m_oldHeights.emplace(it->first, std::make_pair(it->second.height, it->second.decorated));
            it = m_laid.erase(it);
        } else if (moved == 0) {
            break;
        } else {
            auto node = m_laid.extract(it++);
            node.key().first += moved;
            below.insert(std::move(node));
        }
    }
    m_laid.merge(below);
    m_preparedLast = std::min(m_preparedLast, m_preparedFirst - 1);

    // The top stays on its text where that is still there; in the changed line, on a
    // segment it still has.
    if (m_top.line > line + removed)
        m_top.line += moved;
    else if (m_top.line > line)
        m_top = {line, 0, 0};
    else if (m_top.line == line && m_top.seg >= segs.after)
        m_top.seg += segs.shift;
    else if (m_top.line == line && m_top.seg >= segs.keep && segs.after != INT_MAX)
        m_top = {line, std::clamp(m_top.seg, segs.keep, std::max(segs.keep, segs.after + segs.shift - 1)), m_top.row};
    if (m_top.line == line && m_top.seg >= segments(line))
        m_top = {line, segments(line) - 1, 0};

    // What to repaint: after one change within a long line, the segments it touched.
    if (m_dirtyFirst < 0 && oneLine && segs.after != INT_MAX) {
        m_touchedLine = line;
        m_touchedFirst = segs.keep;
        m_touchedLast = segs.after + segs.shift - 1;
    } else {
        m_touchedLine = -1;
    }
    if (moved != 0 || segs.shift != 0) {
        m_oldHeights.clear();
        m_dirtyBelow = true;
    }
    if (m_dirtyFirst < 0) {
        m_dirtyFirst = line;
        m_dirtyLast = line + added;
    } else {
        if (m_dirtyLast > line + removed)
            m_dirtyLast += moved;
        m_dirtyFirst = std::min(m_dirtyFirst, line);
        m_dirtyLast = std::max(m_dirtyLast, line + added);
    }

    // The end of the text is what the view scrolls down to: it stands while the change
    // is before it and before the row above it (whose height told where it starts).
    if (m_tailKnown) {
        bool stands = line + removed < tailLine - 1;
        if (!stands && oneLine && line == tailLine && segs.after != INT_MAX)
            stands = segs.after < oldTailSeg;
        if (!stands)
            m_tailKnown = false;
    }
}

void EditorView::followReset()
{
    m_laid.clear();
    m_preparedLast = std::min(m_preparedLast, m_preparedFirst - 1);
    m_top = {};
    m_editor.m_caret = 0;
    m_editor.m_anchor = 0;
    m_long.clear();
    m_extra = 0;
    m_longDirty = true;
    m_tailKnown = false;
    m_touchedLine = -1;
    m_dirtyFirst = -1;
    m_dirtyLast = -1;
    m_dirtyBelow = false;
    m_oldHeights.clear();
    m_preedit.clear();
    m_preeditFormats.clear();
    m_dropCaret = -1;
    m_wordSelected.reset();
    m_lineSelected.reset();
    m_mightDrag = false;
    m_x = -1;
    m_editor.viewport()->update();
}

void EditorView::catchUp()
{
    if (m_longDirty)
        rebuildLongLines();
    m_top = clampTop(m_top);
    QWidget *viewport = m_editor.viewport();
    if (m_dirtyFirst >= 0 && viewport->isVisible() && viewport->updatesEnabled()) {
        bool below = m_dirtyBelow;
        if (!below) {
            if (m_oldHeights.empty()) {
                below = true;
            } else {
                // Measured as they were laid out before, so that those painted are laid
                // out once, with their colours.
                for (const auto &[key, old] : m_oldHeights) {
                    if (key.second >= segments(key.first) || laid(key.first, key.second, old.second).height != old.first) {
                        below = true;
                        break;
                    }
                }
            }
        }
        if (below)
            updateFrom(m_dirtyFirst);
        else if (m_touchedLine >= 0 && m_dirtyFirst == m_touchedLine && m_dirtyLast == m_touchedLine)
            updateTouched(m_touchedLine, m_touchedFirst, m_touchedLast);
        else
            updateRows(m_dirtyFirst, m_dirtyLast);
    }
    m_touchedLine = -1;
    m_dirtyFirst = -1;
    m_dirtyLast = -1;
    m_dirtyBelow = false;
    m_oldHeights.clear();
    updateScrollBar();
    followedByMargin();
    selectionMoved(false);
}

void EditorView::followedByMargin()
{
    if (m_editor.m_margin)
        m_editor.m_margin->followView();
}

void EditorView::relayout()
{
    if (m_editor.testAttribute(Qt::WA_Resized) || m_editor.isVisible())
        m_viewWidth = m_editor.viewport()->width();
    m_laid.clear();
    m_tailKnown = false;
    m_top = clampTop(m_top);
    updateScrollBar();
    m_editor.viewport()->update();
    followedByMargin();
}

void EditorView::resized()
{
    if (m_editor.viewport()->width() != m_viewWidth) {
        relayout();
        return;
    }
    m_tailKnown = false;
    m_top = clampTop(m_top);
    updateScrollBar();
    followedByMargin();
}

void EditorView::decoratorChanged()
{
    m_laid.clear();
    m_preparedLast = std::min(m_preparedLast, m_preparedFirst - 1);
    m_editor.viewport()->update();
}

void EditorView::repaintLines(int first, int last)
{
    last = std::min(last, buffer().lineCount() - 1);
    if (first > last)
        return;
    for (auto it = m_laid.lower_bound({first, 0}); it != m_laid.end() && it->first.first <= last;)
        it = m_laid.erase(it);
    m_preparedLast = std::min(m_preparedLast, m_preparedFirst - 1);
    if (m_dirtyFirst >= 0) {
        // Within a change: repainted with it.
        m_dirtyFirst = std::min(m_dirtyFirst, first);
        m_dirtyLast = std::max(m_dirtyLast, last);
        m_oldHeights.clear();
        m_dirtyBelow = true;
        return;
    }
    updateRows(first, last);
}

QRectF EditorView::rowRect(const Row &r) const
{
    const std::optional<qreal> top = segmentTop(r.line, r.seg);
    if (!top)
        return {};
    const Laid &l = laid(r.line, r.seg);
    const qreal y = *top + (l.layout->lineCount() ? l.layout->lineAt(std::min(r.row, l.rows - 1)).y() : 0);
    return QRectF(0, y, m_editor.viewport()->width(), rowHeight(r));
}

void EditorView::updateSegments(int lastLine, const std::function<bool(int, int)> &changed)
{
    QWidget *viewport = m_editor.viewport();
    if (!viewport->isVisible() || lastLine < m_top.line)
        return;
    const qreal bottom = viewHeight();
    qreal y = topSegmentY();
    int line = m_top.line;
    int seg = m_top.seg;
    QRectF area;
    while (y <= bottom && line <= lastLine) {
        const bool repaint = changed(line, seg);
        const qreal height = laid(line, seg).height;
        if (repaint)
            area |= QRectF(0, y, viewport->width(), height);
        y += height;
        if (!nextSegment(line, seg))
            break;
    }
    if (!area.isEmpty())
        viewport->update(area.toAlignedRect().adjusted(0, -1, 0, 1));
}

void EditorView::updateRows(int firstLine, int lastLine)
{
    updateSegments(lastLine, [firstLine](int line, int) { return line >= firstLine; });
}

void EditorView::updateTouched(int line, int first, int last)
{
    // The segments an edit cut anew, and those of its line whose colours it changed
    // (looked at again now rather than when painted): the rest of the screen stands.
    updateSegments(line, [&](int l, int seg) {
        if (l != line)
            return false;
        const auto kept = m_laid.find({l, seg});
        const quint64 before = kept != m_laid.end() && kept->second.decorated ? kept->second.made : 0;
        return (seg >= first && seg <= last) || laid(l, seg, true).made != before;
    });
}

void EditorView::updateFrom(int line)
{
    QWidget *viewport = m_editor.viewport();
    if (!viewport->isVisible())
        return;
    if (line <= m_top.line) {
        viewport->update();
        return;
    }
    const qreal bottom = viewHeight();
    qreal y = topSegmentY();
    int l = m_top.line;
    int seg = m_top.seg;
    while (y <= bottom && l < line) {
        y += laid(l, seg).height;
        if (!nextSegment(l, seg))
            break;
    }
    if (y <= bottom)
        viewport->update(QRect(0, int(y) - 1, viewport->width(), viewport->height() - int(y) + 1));
}

void EditorView::updateCaret()
{
    QWidget *viewport = m_editor.viewport();
    if (!viewport->isVisible())
        return;
    const QRect r = cursorRect(m_editor.m_caret).adjusted(-5, 0, 5, 0);
    if (r.intersects(viewport->rect()))
        viewport->update(r);
}

void EditorView::updateSelectionSpan(qsizetype a, qsizetype b)
{
    if (a > b)
        std::swap(a, b);
    const TextBuffer &buf = buffer();
    updateRows(buf.lineAt(std::clamp<qsizetype>(a, 0, buf.length())),
               buf.lineAt(std::clamp<qsizetype>(b, 0, buf.length())));
}

void EditorView::selectionMoved(bool show)
{
    if (m_editor.m_groups > 0) {
        if (show)
            m_ensurePending = true;
        return;
    }
    const qsizetype caret = m_editor.m_caret;
    const qsizetype anchor = m_editor.m_anchor;
    if (caret != m_shownCaret || anchor != m_shownAnchor) {
        const qsizetype oldLo = std::min(m_shownCaret, m_shownAnchor);
        const qsizetype oldHi = std::max(m_shownCaret, m_shownAnchor);
        const qsizetype lo = std::min(caret, anchor);
        const qsizetype hi = std::max(caret, anchor);
        const bool caretMoved = caret != m_shownCaret;
        const bool selectionChanged = (oldLo != lo || oldHi != hi) && (oldHi > oldLo || hi > lo);
        if (m_editor.viewport()->isVisible()) {
            const qsizetype oldCaret = m_shownCaret;
            // The old caret, with its rows as they are now.
            m_shownCaret = std::clamp<qsizetype>(oldCaret, 0, buffer().length());
            if (oldHi > oldLo || hi > lo) {
                if (oldHi > oldLo && hi > lo && std::max(oldLo, lo) <= std::min(oldHi, hi)) {
                    updateSelectionSpan(oldLo, lo);
                    updateSelectionSpan(oldHi, hi);
                } else {
                    updateSelectionSpan(oldLo, oldHi);
                    updateSelectionSpan(lo, hi);
                }
            }
            const qsizetype keep = m_editor.m_caret;
            m_editor.m_caret = m_shownCaret;
            updateCaret();
            m_editor.m_caret = keep;
            updateCaret();
        }
        if (caretMoved && isPreediting())
            dropCaretLayout();
        m_shownCaret = caret;
        m_shownAnchor = anchor;
        m_caretOn = m_focused && !m_editor.m_readOnly;
        if (!m_blink.isActive() && m_caretOn) {
            const int flash = QGuiApplication::styleHints()->cursorFlashTime();
            if (flash >= 2)
                m_blink.start(flash / 2, this);
        }
        if (caretMoved) {
            // Page Up and Page Down aim at where the caret stood on the page only while
            // they alone move it.
            m_pageY = -1;
            // A run of typing ends where the caret leaves it.
            if (!m_typing)
                document().breakTyping();
            emit m_editor.caretMoved();
        }
        if (selectionChanged)
            emit m_editor.selectionChanged();
        emit m_editor.SelChange();
        if (m_focused)
            QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    }
    if (show || m_ensurePending) {
        m_ensurePending = false;
        ensureVisible(m_editor.m_caret, false);
    }
}

void EditorView::ensureVisible(qsizetype flat, bool centred)
{
    const Row cr = rowOf(flat);
    const std::optional<qreal> segTop = segmentTop(cr.line, cr.seg);
    const Laid &l = laid(cr.line, cr.seg);
    const qreal vh = viewHeight();
    const qreal span = rowHeight(cr);
    qreal top = 0;
    if (segTop)
        top = *segTop + (l.layout->lineCount() ? l.layout->lineAt(cr.row).y() : 0);
    else
        top = cr < m_top ? -1e9 : 1e9;
    const qreal bottom = top + span;
    if (!centred && top >= 0 && bottom <= vh)
        return;
    if (centred || bottom > vh) {
        const qreal target = centred ? (vh + span) / 2 : vh;
        Row r = cr;
        qreal h = span;
        for (Row p = r; previousRow(p);) {
            const qreal s = rowHeight(p);
            if (h + s > target)
                break;
            h += s;
            r = p;
        }
        setTop(r);
    } else {
        setTop(cr);
    }
}

void EditorView::forEachShownLine(const std::function<void(int, qreal, qreal)> &visit) const
{
    const qreal bottom = viewHeight();
    const int rowHeightGuess = std::max(1, m_editor.fontMetrics().lineSpacing());
    const qreal charWidth = std::max(1, m_editor.fontMetrics().averageCharWidth());
    // A segment not laid out is guessed at from its length.
    const auto guess = [&](int line, int seg) -> qreal {
        const auto found = m_laid.find({line, seg});
        if (found != m_laid.end())
            return found->second.height;
        const qsizetype length = segmentEnd(line, seg) - segmentStart(line, seg);
        return rowHeightGuess * std::max<qreal>(1, std::ceil(length * charWidth / textWidth()));
    };
    qreal y = topSegmentY();
    int line = m_top.line;
    int seg = m_top.seg;
    qreal lineTop = y;
    for (int s = 0; s < seg; ++s)
        lineTop -= guess(line, s);
    for (;;) {
        const Laid &l = laid(line, seg);
        y += l.height;
        const int count = segments(line);
        if (seg + 1 < count && y <= bottom) {
            ++seg;
            continue;
        }
        qreal end = y;
        for (int s = seg + 1; s < count; ++s)
            end += guess(line, s);
        visit(line, lineTop, end - lineTop);
        if (y > bottom || line + 1 >= buffer().lineCount())
            break;
        ++line;
        seg = 0;
        lineTop = y;
    }
}

void EditorView::dropCaretLayout()
{
    const Place p = placeOf(m_editor.m_caret);
    m_laid.erase({p.line, p.seg});
    for (auto it = m_laid.begin(); it != m_laid.end();) {
        if (it->second.preeditAt >= 0)
            it = m_laid.erase(it);
        else
            ++it;
    }
    updateRows(p.line, p.line);
}

void EditorView::paint(QPaintEvent *event)
{
    QWidget *viewport = m_editor.viewport();
    QPainter painter(viewport);
    const QRect er = event->rect();
    painter.setClipRect(er);
    m_top = clampTop(m_top);
    const int shown = int(viewHeight() / std::max(1, m_editor.fontMetrics().height())) + 2;
    prepareLines(m_top.line, m_top.line + shown);

    const QPalette &palette = m_editor.palette();
    painter.setPen(palette.text().color());
    QTextCharFormat selected;
    const QPalette::ColorGroup group = m_focused ? QPalette::Active : QPalette::Inactive;
    selected.setBackground(palette.brush(group, QPalette::Highlight));
    selected.setForeground(palette.brush(group, QPalette::HighlightedText));
    QStyleOption option;
    option.initFrom(&m_editor);
    if (m_editor.style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, &m_editor))
        selected.setProperty(QTextFormat::FullWidthSelection, true);

    const TextBuffer &b = buffer();
    const qsizetype caret = m_editor.m_caret;
    const qsizetype selLo = std::min(caret, m_editor.m_anchor);
    const qsizetype selHi = std::max(caret, m_editor.m_anchor);
    const bool editable = !m_editor.m_readOnly;
    const bool caretShown = editable && m_caretOn;
    const Place caretAt = placeOf(caret, true);
    const int cursorWidth = m_editor.style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, &m_editor);
    const Place dropAt = m_dropCaret >= 0 ? placeOf(m_dropCaret) : Place{-1, -1, 0};

    qreal y = topSegmentY();
    int line = m_top.line;
    int seg = m_top.seg;
    const int lines = b.lineCount();
    for (;;) {
        Laid &l = laid(line, seg, true);
        const QRectF r(0, y, viewport->width(), l.height);
        if (r.bottom() >= er.top() && r.top() <= er.bottom()) {
            QList<QTextLayout::FormatRange> selections;
            const qsizetype lineStart = b.lineStart(line);
            const qsizetype segFrom = lineStart + l.start;
            const bool lastOfLine = seg + 1 >= segments(line);
            // The line break belongs to the last segment of its line.
            const qsizetype segTo = lineStart + l.end + (lastOfLine && line + 1 < lines ? 1 : 0);
            if (selHi > selLo && selLo < segTo && selHi > segFrom) {
                const qsizetype from = std::max(selLo, segFrom);
                const qsizetype to = std::min(selHi, segTo);
                int start = int(from - segFrom);
                int end = int(to - segFrom);
                if (l.preeditAt >= 0) {
                    const int n = int(m_preedit.size());
                    if (start > l.preeditAt)
                        start += n;
                    if (end > l.preeditAt)
                        end += n;
                }
                selections.append({start, end - start, selected});
            }
            const bool caretHere = caretAt.line == line && caretAt.seg == seg;
            bool asBlock = caretShown && caretHere && m_editor.m_overwrite && m_preedit.isEmpty();
            if (asBlock) {
                if (caretAt.index >= l.layout->text().size()) {
                    asBlock = false;
                } else {
                    QTextCharFormat block;
                    block.setForeground(palette.base());
                    block.setBackground(palette.text());
                    selections.append({caretAt.index, 1, block});
                }
            }
            l.layout->draw(&painter, QPointF(0, y), selections, er);
            if (caretHere && ((caretShown && !asBlock && !m_hideCaret) || (editable && !m_preedit.isEmpty() && m_caretOn && !m_hideCaret)))
                l.layout->drawCursor(&painter, QPointF(0, y), caretAt.index, cursorWidth);
            if (dropAt.line == line && dropAt.seg == seg)
                l.layout->drawCursor(&painter, QPointF(0, y), dropAt.index, cursorWidth);
        }
        y += l.height;
        if (y > viewport->height())
            break;
        if (!nextSegment(line, seg))
            break;
    }
    trimCache();
}

} // namespace vorni
