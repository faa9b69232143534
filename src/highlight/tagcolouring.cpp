#include "highlight/tagcolouring.h"

#include "document/document.h"

#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>

namespace vorni {

namespace {

// A walk down the text over at least this many lines shares them out among the
// processor's cores.
constexpr int kSharedWalk = 4096;

// A shown line further below the known states than this many characters is coloured
// at once from a guessed state (a scan from this far above it), while the walk down to
// it goes on a slice at a time between events; where the guess was wrong the lines are
// coloured again once the walk arrives.
constexpr qsizetype kGuessReach = 1 << 16;
constexpr qsizetype kWalkSlice = 1 << 23;

// A line out of sight needing a walk down more lines than this is not coloured just to
// be measured.
constexpr int kFarWalk = 1024;

// An edit that changes the state at its end follows the change down at most this
// far beyond the lines shown; the lines below are then announced as changed and
// worked out when shown.
constexpr int kFollowBeyondShown = 64;

// Lines longer than this keep marks, so that an edit in them rescans a few thousand
// characters rather than the whole line.
constexpr qsizetype kLongLine = 1 << 15;
constexpr qsizetype kMarkStep = 4096;
// An edit in a long line whose new states stay apart from the old ones past this many
// marks has the whole line coloured anew.
constexpr size_t kMendReach = 64;
// Lines longer than this are coloured by all cores at once.
constexpr qsizetype kSharedLine = 1 << 18;
// Beyond the scanner's longest look ahead ("<!--" from its "<"): a scan ended this far
// past a place has coloured everything before it as a scan of the whole line does.
constexpr qsizetype kLookAhead = 16;

// Lines put in by one change beyond this are not kept a place among the coloured ones
// (a paste of a whole page): the colours below them are dropped instead.
constexpr int kMostKeptInserted = 1024;

bool isState(int value)
{
    return value >= 0 && value < kTagScanStateCount;
}

double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour of hue that stands out from base at least as much as wanted, moving its
// lightness away from base's until it does (or as far as it goes).
QColor readableHue(double hue, double saturation, const QColor &text, const QColor &base, double wanted)
{
    const bool darkBase = luminance(base) < luminance(text);
    double lightness = darkBase ? 0.68 : 0.40;
    QColor c = QColor::fromHslF(float(hue), float(saturation), float(lightness));
    for (int step = 0; step < 40 && contrast(c, base) < wanted; ++step) {
        lightness = std::clamp(lightness + (darkBase ? 0.02 : -0.02), 0.0, 1.0);
        c = QColor::fromHslF(float(hue), float(saturation), float(lightness));
    }
    return c;
}

// Comments recede: between text and base, but still readable.
QColor mutedText(const QColor &text, const QColor &base, double wanted)
{
    QColor c;
    for (double t = 0.45; t >= 0.0; t -= 0.05) {
        c = QColor::fromRgbF(float(text.redF() + (base.redF() - text.redF()) * t),
                             float(text.greenF() + (base.greenF() - text.greenF()) * t),
                             float(text.blueF() + (base.blueF() - text.blueF()) * t));
        if (contrast(c, base) >= wanted)
            break;
    }
    return c;
}

} // namespace

TagColouring::TagColouring(EditorControl &editor, Document &document, std::function<bool()> isHtml)
    : QObject(&editor), m_editor(&editor), m_document(document), m_isHtml(std::move(isHtml))
{
    setObjectName(QStringLiteral("tagColouring"));
    updateFormats();
    m_walkTimer.setSingleShot(true);
    m_walkTimer.setInterval(0);
    connect(&m_walkTimer, &QTimer::timeout, this, &TagColouring::walkSlice);
    m_wasActive = isActive();
    editor.installEventFilter(this);
    // After the view's own connections: the view has taken each change in before the
    // colours of the lines below it are announced.
    connect(&document, &Document::contentsChange, this, &TagColouring::follow);
    connect(&document, &Document::textReset, this, &TagColouring::restart);
    connect(&editor, &EditorControl::bulkEditEnded, this, &TagColouring::settle);
    connect(&document, &Document::fileNameChanged, this, &TagColouring::checkActive);
    editor.setLineDecorator(this);
    // Taken down with the editor, this goes once the editor is only a widget: too late
    // to tell it anything.
    connect(&editor, &EditorControl::goingAway, this, [this] { m_editor = nullptr; });
}

TagColouring::~TagColouring()
{
    // Gone before the editor, the editor must not ask any more.
    if (m_editor)
        m_editor->setLineDecorator(nullptr);
}

void TagColouring::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (!on)
        m_lines.clear();
    checkActive();
}

bool TagColouring::isActive() const
{
    return m_enabled && (!m_isHtml || m_isHtml());
}

void TagColouring::checkActive()
{
    const bool active = isActive();
    if (active == m_wasActive)
        return;
    m_wasActive = active;
    recolourAll();
}

void TagColouring::recolourAll()
{
    if (m_editor)
        m_editor->repaintLines(0, m_document.buffer().lineCount() - 1);
}

int TagColouring::colouredLines() const
{
    if (!isActive())
        return 0;
    int n = 0;
    for (int line = m_first; line < m_first + int(m_lines.size()); ++line)
        n += holdsColours(line) ? 1 : 0;
    return n;
}

void TagColouring::restart()
{
    m_pendingLine = -1;
    m_known = 1;
    m_lines.clear();
    m_first = 0;
    m_shownFirst = 0;
    m_shownLast = -1;
    m_plainLast = -1;
    m_guessedLast = -1;
    m_wrongLast = -1;
    checkActive();
}

bool TagColouring::holdsColours(int line) const
{
    const Colours *c = kept(line);
    return isActive() && c && c->valid && c->generation == m_generation && !c->ranges.isEmpty();
}

TagColouring::Colours *TagColouring::kept(int line)
{
    return const_cast<Colours *>(std::as_const(*this).kept(line));
}

const TagColouring::Colours *TagColouring::kept(int line) const
{
    const qsizetype at = qsizetype(line) - m_first;
    return at >= 0 && at < qsizetype(m_lines.size()) ? &m_lines[size_t(at)] : nullptr;
}

void TagColouring::keepWindow(int first, int last)
{
    // The colours of the lines shown, of those asked for, and of a screen's worth
    // around them (just scrolled away, soon back); the rest go.
    const int span = std::max(1, m_shownLast - m_shownFirst + 1);
    const int low = std::min(first, m_shownLast >= 0 ? m_shownFirst : first) - span;
    const int high = std::max(last, m_shownLast) + span;
    while (!m_lines.empty() && m_first < low) {
        m_lines.pop_front();
        ++m_first;
    }
    while (!m_lines.empty() && m_first + int(m_lines.size()) - 1 > high)
        m_lines.pop_back();
    if (m_lines.empty())
        m_first = first;
    while (m_first > first) {
        m_lines.emplace_front();
        --m_first;
    }
    while (m_first + int(m_lines.size()) - 1 < last)
        m_lines.emplace_back();
}

void TagColouring::noteState(int line, TagScanState state)
{
    // States are worked out top down: the line after the last known one is the only
    // one that can become known.
    if (line == m_known && line < m_document.buffer().lineCount()) {
        putState(line, state);
        ++m_known;
    }
}

const TagColouring::Colours &TagColouring::colour(int line, TagScanState start)
{
    Colours *c = kept(line);
    Q_ASSERT(c);
    if (!c->valid || c->start != start || c->generation != m_generation)
        colourWhole(*c, m_document.buffer().lineView(line), start);
    if (line >= m_known)
        handOutGuess(line, start);
    noteState(line + 1, c->end);
    return *c;
}

namespace {

// Scans text[from, to) from state, noting the state at a "<" every few thousand
// characters in marks; the state at to.
TagScanState scanMarking(QStringView text, qsizetype from, qsizetype to, TagScanState state,
                         std::vector<TagColouring::Mark> &marks)
{
    qsizetype at = from;
    for (qsizetype next = from + kMarkStep; next < to;) {
        const qsizetype lt = text.indexOf(u'<', next);
        if (lt < 0 || lt >= to)
            break;
        state = scanTags(text.sliced(at, lt - at), state, false);
        marks.push_back(TagColouring::Mark{lt, state});
        at = lt;
        next = lt + kMarkStep;
    }
    return scanTags(text.sliced(at, to - at), state, to == text.size());
}

} // namespace

void TagColouring::colourWhole(Colours &c, QStringView text, TagScanState start) const
{
    c.start = start;
    c.generation = m_generation;
    c.valid = true;
    c.marked = text.size() > kLongLine;
    c.plain = text.size() > kLongestColoured;
    c.marks.clear();
    c.ranges.clear();
    if (text.size() >= kSharedLine) {
        colourShared(c, text, start);
        return;
    }
    c.ranges = rangesFor(text, start, true, &c.end);
    if (c.marked)
        scanMarking(text, 0, text.size(), start, c.marks);
}

void TagColouring::colourShared(Colours &c, QStringView text, TagScanState start) const
{
    // A very long line is shared out among the cores, cut at a "<" each. All shares but
    // the first are scanned as if they started in text; once the share before is known
    // to end otherwise, its marks are scanned again from there as far as they differ.
    // Each share then colours its part from its true state, a little past its end so
    // that nothing is a guess, into its place in the line's ranges.
    const qsizetype length = text.size();
    const int count = std::clamp(QThread::idealThreadCount(), 1, 8);
    struct Share
    {
        qsizetype from = 0;
        qsizetype to = 0;
        TagScanState state = TagScanState::Text; // at from: guessed, then known
        TagScanState end = TagScanState::Text;
        std::vector<Mark> marks;
        QList<TagSpan> spans;
        qsizetype skip = 0;  // spans joined to the share before's last
        qsizetype place = 0; // where its ranges go
        std::array<QTextCharFormat, 6> formats;
    };
    std::vector<Share> shares;
    for (qsizetype from = 0; from < length;) {
        const int k = int(shares.size());
        qsizetype to = k + 1 >= count ? -1 : text.indexOf(u'<', std::max(from + 1, length * (k + 1) / count));
        if (to < 0)
            to = length;
        Share share;
        share.from = from;
        share.to = to;
        share.state = from == 0 ? start : TagScanState::Text;
        shares.push_back(std::move(share));
        from = to;
    }
    QtConcurrent::blockingMap(shares, [&](Share &share) {
        share.end = scanMarking(text, share.from, share.to, share.state, share.marks);
    });
    TagScanState before = start;
    for (Share &share : shares) {
        if (share.from > 0 && share.state != before) {
            TagScanState state = before;
            qsizetype at = share.from;
            bool met = false;
            for (Mark &mark : share.marks) {
                state = scanTags(text.sliced(at, mark.offset - at), state, false);
                at = mark.offset;
                if (state == mark.state) {
                    met = true;
                    break;
                }
                mark.state = state;
            }
            if (!met)
                share.end = scanTags(text.sliced(at, share.to - at), state, share.to == length);
            share.state = before;
        }
        before = share.end;
        // Formats of its own, so that the shares do not all count references to one.
        for (int k = 0; k < int(share.formats.size()); ++k)
            share.formats[size_t(k)].setForeground(m_formats[size_t(k)].foreground());
    }
    c.end = before;
    if (c.plain) {
        for (Share &share : shares)
            c.marks.insert(c.marks.end(), share.marks.begin(), share.marks.end());
        return;
    }
    QtConcurrent::blockingMap(shares, [&](Share &share) {
        const qsizetype scanEnd = std::min(length, share.to + kLookAhead);
        scanTags(text.sliced(share.from, scanEnd - share.from), share.state, scanEnd == length, &share.spans);
        const qsizetype end = share.to - share.from;
        while (!share.spans.isEmpty() && share.spans.last().start >= end)
            share.spans.removeLast();
        if (!share.spans.isEmpty() && share.spans.last().start + share.spans.last().length > end)
            share.spans.last().length = int(end - share.spans.last().start);
    });
    // A range running over a cut is one range, as a scan of the whole line gives it.
    qsizetype total = 0;
    for (size_t k = 0; k < shares.size(); ++k) {
        Share &share = shares[k];
        if (k > 0 && !share.spans.isEmpty()) {
            // The range it might join is the last of the nearest share to the left with
            // any of its own.
            for (size_t j = k; j-- > 0;) {
                Share &left = shares[j];
                if (left.spans.size() == left.skip)
                    continue;
                TagSpan &last = left.spans.last();
                const TagSpan &first = share.spans.first();
                if (left.from + last.start + last.length == share.from + first.start && last.kind == first.kind) {
                    last.length += first.length;
                    share.skip = 1;
                }
                break;
            }
        }
        share.place = total;
        total += share.spans.size() - share.skip;
    }
    c.ranges = QList<QTextLayout::FormatRange>(total);
    QTextLayout::FormatRange *out = c.ranges.data();
    QtConcurrent::blockingMap(shares, [&](Share &share) {
        QTextLayout::FormatRange *r = out + share.place;
        for (qsizetype i = share.skip; i < share.spans.size(); ++i, ++r) {
            const TagSpan &s = share.spans[i];
            r->start = int(share.from + s.start);
            r->length = s.length;
            r->format = share.formats[size_t(s.kind)];
        }
    });
    for (Share &share : shares)
        c.marks.insert(c.marks.end(), share.marks.begin(), share.marks.end());
}

bool TagColouring::mend(Colours &c, QStringView text, qsizetype at, qsizetype removed, qsizetype added) const
{
    // An edit within a long line: scanned again from the last mark well before it to
    // the first mark after it whose state comes out as before (the rest of the line, if
    // none does); the colours of that stretch replace the old ones, the rest move along.
    const qsizetype moved = added - removed;
    const qsizetype length = text.size();
    if (c.plain != (length > kLongestColoured))
        return false; // grown too long to colour, or short enough again
    std::vector<Mark> &marks = c.marks;
    const auto keptEnd = std::partition_point(marks.begin(), marks.end(),
                                              [&](const Mark &m) { return m.offset + kLookAhead <= at; });
    const qsizetype from = keptEnd == marks.begin() ? 0 : (keptEnd - 1)->offset;
    const TagScanState fromState = keptEnd == marks.begin() ? c.start : (keptEnd - 1)->state;

    std::vector<Mark> fresh;
    qsizetype scanned = from;
    TagScanState state = fromState;
    const qsizetype editEnd = at + added;
    for (qsizetype next = from + kMarkStep; next < editEnd;) {
        const qsizetype lt = text.indexOf(u'<', next);
        if (lt < 0 || lt >= editEnd)
            break;
        state = scanTags(text.sliced(scanned, lt - scanned), state, false);
        fresh.push_back(Mark{lt, state});
        scanned = lt;
        next = lt + kMarkStep;
    }
    auto old = std::partition_point(keptEnd, marks.end(), [&](const Mark &m) { return m.offset < at + removed; });
    qsizetype met = -1;
    for (; old != marks.end(); ++old) {
        if (fresh.size() > kMendReach)
            return false; // an edit that changes much of the line: coloured anew, by all cores
        const qsizetype lt = old->offset + moved;
        state = scanTags(text.sliced(scanned, lt - scanned), state, false);
        scanned = lt;
        if (state == old->state) {
            met = lt;
            break;
        }
        fresh.push_back(Mark{lt, state});
    }
    if (met < 0)
        c.end = scanTags(text.sliced(scanned), state, true);
    if (!c.plain)
        mendRanges(c, text, from, fromState, met, moved);

    // The marks: those before the stretch, the stretch's own, those after moved along.
    std::vector<Mark> after;
    if (met >= 0) {
        after.assign(old, marks.end());
        for (Mark &m : after)
            m.offset += moved;
    }
    marks.erase(keptEnd, marks.end());
    marks.insert(marks.end(), fresh.begin(), fresh.end());
    marks.insert(marks.end(), after.begin(), after.end());
    c.marked = true;
    return true;
}

void TagColouring::mendRanges(Colours &c, QStringView text, qsizetype from, TagScanState fromState, qsizetype met,
                              qsizetype moved) const
{
    const qsizetype length = text.size();
    const qsizetype stretchEnd = met < 0 ? length : met;
    const qsizetype oldStretchEnd = met < 0 ? length - moved : met - moved;
    // The stretch's colours, scanned a little past its end so that none is a guess.
    const qsizetype scanEnd = met < 0 ? length : std::min(length, met + kLookAhead);
    QList<TagSpan> spans;
    scanTags(text.sliced(from, scanEnd - from), fromState, scanEnd == length, &spans);
    QList<QTextLayout::FormatRange> middle;
    QList<QTextLayout::FormatRange> &ranges = c.ranges;
    const auto rangeEnd = [](const QTextLayout::FormatRange &r) { return qsizetype(r.start) + r.length; };
    const qsizetype first = std::partition_point(ranges.cbegin(), ranges.cend(),
                                                 [&](const QTextLayout::FormatRange &r) { return rangeEnd(r) <= from; })
                            - ranges.cbegin();
    const qsizetype last = std::partition_point(ranges.cbegin() + first, ranges.cend(),
                                                [&](const QTextLayout::FormatRange &r) { return r.start < oldStretchEnd; })
                           - ranges.cbegin();
    if (first < last && ranges[first].start < from)
        middle.append({ranges[first].start, int(from - ranges[first].start), ranges[first].format});
    for (const TagSpan &s : spans) {
        if (from + s.start >= stretchEnd)
            break;
        const qsizetype end = std::min(stretchEnd, from + s.start + s.length);
        middle.append({int(from + s.start), int(end - from - s.start), m_formats[size_t(s.kind)]});
    }
    if (first < last && rangeEnd(ranges[last - 1]) > oldStretchEnd)
        middle.append({int(stretchEnd), int(rangeEnd(ranges[last - 1]) - oldStretchEnd), ranges[last - 1].format});
    // Neighbours of one kind are one range, as a scan of the whole line gives them.
    QList<QTextLayout::FormatRange> merged;
    merged.reserve(middle.size());
    for (const QTextLayout::FormatRange &r : std::as_const(middle)) {
        if (!merged.isEmpty() && rangeEnd(merged.last()) == r.start && merged.last().format == r.format)
            merged.last().length += r.length;
        else
            merged.append(r);
    }
    qsizetype replaceFrom = first;
    qsizetype replaceTo = last;
    if (!merged.isEmpty() && replaceFrom > 0 && rangeEnd(ranges[replaceFrom - 1]) == merged.first().start
        && ranges[replaceFrom - 1].format == merged.first().format) {
        merged.first().start = ranges[replaceFrom - 1].start;
        merged.first().length += ranges[replaceFrom - 1].length;
        --replaceFrom;
    }
    if (!merged.isEmpty() && replaceTo < ranges.size() && ranges[replaceTo].start + moved == rangeEnd(merged.last())
        && ranges[replaceTo].format == merged.last().format) {
        merged.last().length += ranges[replaceTo].length;
        ++replaceTo;
    }
    const qsizetype common = std::min(replaceTo - replaceFrom, merged.size());
    for (qsizetype k = 0; k < common; ++k)
        ranges[replaceFrom + k] = merged[k];
    if (merged.size() > common)
        ranges.insert(replaceFrom + common, merged.size() - common, QTextLayout::FormatRange{});
    else
        ranges.remove(replaceFrom + common, (replaceTo - replaceFrom) - common);
    for (qsizetype k = common; k < merged.size(); ++k)
        ranges[replaceFrom + k] = merged[k];
    if (moved != 0) {
        for (auto r = ranges.begin() + replaceFrom + merged.size(); r != ranges.end(); ++r)
            r->start += int(moved);
    }
}

bool TagColouring::shownNow(int first, int last) const
{
    if (!m_editor)
        return true;
    const int top = m_editor->firstShownLine();
    const int rows = m_editor->viewport()->height() / std::max(1, m_editor->fontMetrics().lineSpacing()) + 2;
    return last >= top && first <= top + rows;
}

bool TagColouring::measuredOnly(int first, int last)
{
    // The view lays out lines it does not show to measure them (the last screen, for the
    // scroll bar's range). Colours change no size: lines far below the known states and
    // out of sight are handed out plain rather than worked out, and the view is told to
    // forget them once it is done, so that it asks again when it shows them.
    if ((first < m_known + kFarWalk && !farBelowKnown(first)) || shownNow(first, last))
        return false;
    m_plainFirst = m_plainLast < 0 ? first : std::min(m_plainFirst, first);
    m_plainLast = std::max(m_plainLast, last);
    if (!m_plainForgetting) {
        m_plainForgetting = true;
        QMetaObject::invokeMethod(this, &TagColouring::forgetPlain, Qt::QueuedConnection);
    }
    return true;
}

void TagColouring::forgetPlain()
{
    m_plainForgetting = false;
    if (m_plainLast < 0 || !m_editor)
        return;
    const int first = m_plainFirst;
    const int last = m_plainLast;
    m_plainLast = -1;
    m_editor->repaintLines(first, last);
}

void TagColouring::aboutToShow(int first, int last)
{
    settle();
    checkActive();
    if (!isActive())
        return;
    first = std::max(first, 0);
    last = std::min(last, m_document.buffer().lineCount() - 1);
    if (first > last)
        return;
    if (!shownNow(first, last)) {
        // Laid out to be measured: coloured line by line as asked, the lines shown kept.
        measuredOnly(first, last);
        return;
    }
    m_shownFirst = first;
    m_shownLast = last;
    keepWindow(first, last);
    TagScanState state = startOf(first);
    for (int line = first; line <= last; ++line)
        state = colour(line, state).end;
}

bool TagColouring::farBelowKnown(int line) const
{
    const TextBuffer &buffer = m_document.buffer();
    return line >= m_known && buffer.lineStart(line) - buffer.lineStart(m_known - 1) > kLongestWalkAtOnce;
}

TagScanState TagColouring::startOf(int line)
{
    if (!farBelowKnown(line))
        return stateAt(line);
    // Guessed: the state the colours already handed out for it were made from, or that
    // of the line above them, or a scan from some way above.
    if (guessed(line) && isState(m_document.lineState(line)))
        return TagScanState(m_document.lineState(line));
    if (guessed(line - 1)) {
        if (const Colours *c = kept(line - 1); c && c->valid && c->generation == m_generation)
            return c->end;
    }
    const TextBuffer &buffer = m_document.buffer();
    int from = buffer.lineAt(std::max<qsizetype>(0, buffer.lineStart(line) - kGuessReach));
    if (buffer.lineStart(from) < buffer.lineStart(line) - 2 * kGuessReach)
        ++from; // a long line above: the guess starts after it
    TagScanState state = TagScanState::Text;
    for (int at = from; at < line; ++at)
        state = scanTags(buffer.lineView(at), state, true);
    return state;
}

bool TagColouring::guessed(int line) const
{
    return m_guessedLast >= 0 && line >= m_guessedFirst && line <= m_guessedLast;
}

void TagColouring::handOutGuess(int line, TagScanState start)
{
    // The start of the colours handed out is kept as the line's state (beyond the known
    // ones), which the walk compares with the true state when it gets there.
    if (m_guessedLast >= 0 && (line < m_guessedFirst - 1 || line > m_guessedLast + 1)) {
        // Apart from the guessed lines so far: those are forgotten by the view.
        m_plainFirst = m_plainLast < 0 ? m_guessedFirst : std::min(m_plainFirst, m_guessedFirst);
        m_plainLast = std::max(m_plainLast, m_guessedLast);
        if (!m_plainForgetting) {
            m_plainForgetting = true;
            QMetaObject::invokeMethod(this, &TagColouring::forgetPlain, Qt::QueuedConnection);
        }
        m_guessedLast = -1;
    }
    m_guessedFirst = m_guessedLast < 0 ? line : std::min(m_guessedFirst, line);
    m_guessedLast = std::max(m_guessedLast, line);
    m_document.setLineState(line, int(start));
    walkOn();
}

void TagColouring::putState(int line, TagScanState state)
{
    // A guessed line whose true state differs is coloured again when the walk is done.
    if (guessed(line) && m_document.lineState(line) != int(state)) {
        m_wrongFirst = m_wrongLast < 0 ? line : std::min(m_wrongFirst, line);
        m_wrongLast = std::max(m_wrongLast, line);
        walkOn();
    }
    m_document.setLineState(line, int(state));
}

void TagColouring::walkOn()
{
    // A timer rather than a posted call: the window system's events come between slices.
    if (!m_walkTimer.isActive())
        m_walkTimer.start();
}

void TagColouring::walkSlice()
{
    if (m_guessedLast >= 0 && m_known <= m_guessedLast) {
        const TextBuffer &buffer = m_document.buffer();
        const int reach = buffer.lineAt(buffer.lineStart(m_known - 1) + kWalkSlice);
        walkTo(std::clamp(reach, m_known, m_guessedLast + 1));
        if (m_known <= m_guessedLast) {
            walkOn();
            return;
        }
    }
    m_guessedLast = -1;
    if (m_wrongLast >= 0) {
        const int first = m_wrongFirst;
        const int last = m_wrongLast;
        m_wrongLast = -1;
        if (m_editor)
            m_editor->repaintLines(first, last);
    }
}

QList<QTextLayout::FormatRange> TagColouring::formats(int line)
{
    settle();
    if (!isActive() || line < 0 || line >= m_document.buffer().lineCount() || measuredOnly(line, line))
        return {};
    const TagScanState start = startOf(line);
    if (!kept(line)) {
        const int span = std::max(1, m_shownLast - m_shownFirst + 1);
        if (m_shownLast >= 0 && (line < m_shownFirst - span || line > m_shownLast + span)) {
            // Far from the lines shown: not kept.
            TagScanState end;
            QList<QTextLayout::FormatRange> ranges = rangesFor(m_document.buffer().lineView(line), start, true, &end);
            noteState(line + 1, end);
            return ranges;
        }
        keepWindow(line, line);
    }
    return colour(line, start).ranges;
}

void TagColouring::follow(const TextBuffer::Change &change)
{
    const int line = change.line;
    const int added = change.linesAdded;
    const int removed = change.linesRemoved;
    const int moved = added - removed;
    if (m_pendingLine >= 0 && (line != m_pendingLine || removed != 0 || added != 0))
        settle();

    // The kept colours: old lines [line, line + removed] are now [line, line + added],
    // those below moved along. A long line typed into is mended rather than made anew.
    bool mended = false;
    if (removed == 0 && added == 0) {
        if (Colours *c = kept(line)) {
            const TextBuffer &buffer = m_document.buffer();
            mended = c->valid && c->marked && c->generation == m_generation && isActive();
            if ((mended || m_pendingLine == line) && m_editor && m_editor->inBulkEdit()) {
                // A run of edits in one long line (Replace All): mending it at each edit
                // costs a walk over its colours every time; it is coloured once at the end.
                if (m_pendingLine < 0) {
                    m_pendingLine = line;
                    m_pendingKnown = m_known;
                }
                c->valid = false;
                m_known = std::clamp(line + 1, 1, m_known);
                return;
            }
            if (mended && !mend(*c, buffer.lineView(line), change.position - buffer.lineStart(line), change.removed,
                                change.added))
                colourWhole(*c, buffer.lineView(line), c->start);
            c->valid = mended;
        }
    } else if (!m_lines.empty()) {
        const int end = m_first + int(m_lines.size());
        if (line + removed < m_first) {
            m_first += moved;
        } else if (line < m_first) {
            const int gone = line + removed + 1 - m_first;
            if (gone >= int(m_lines.size())) {
                m_lines.clear();
            } else {
                m_lines.erase(m_lines.begin(), m_lines.begin() + gone);
                m_first = line + added + 1;
            }
        } else if (line < end) {
            const auto at = m_lines.begin() + (line - m_first);
            m_lines.erase(at, at + std::min(removed + 1, end - line));
            if (added < kMostKeptInserted)
                m_lines.insert(m_lines.begin() + (line - m_first), size_t(added + 1), Colours{});
            else
                m_lines.erase(m_lines.begin() + (line - m_first), m_lines.end());
        }
    }
    if (m_guessedLast >= 0) {
        if (line + removed < m_guessedFirst) {
            m_guessedFirst += moved;
            m_guessedLast += moved;
        } else if (line <= m_guessedLast) {
            m_guessedFirst = std::min(m_guessedFirst, line);
            m_guessedLast = std::max(m_guessedLast + moved, line + added);
        }
    }
    if (m_wrongLast >= 0) {
        if (line + removed < m_wrongFirst) {
            m_wrongFirst += moved;
            m_wrongLast += moved;
        } else if (line <= m_wrongLast) {
            m_wrongFirst = std::min(m_wrongFirst, line);
            m_wrongLast = std::max(m_wrongLast + moved, line + added);
        }
    }
    if (m_plainLast >= 0) {
        if (line + removed < m_plainFirst) {
            m_plainFirst += moved;
            m_plainLast += moved;
        } else if (line <= m_plainLast) {
            m_plainFirst = std::min(m_plainFirst, line);
            m_plainLast = std::max(m_plainLast + moved, line + added);
        }
    }
    if (m_shownLast >= 0) {
        if (line + removed < m_shownFirst) {
            m_shownFirst += moved;
            m_shownLast += moved;
        } else if (line <= m_shownLast) {
            m_shownFirst = std::min(m_shownFirst, line);
            m_shownLast = std::max(m_shownLast + moved, line + added);
        }
    }

    // The states above the change stay, and so does the state at its first line's start.
    const int oldKnown = m_known;
    m_known = std::clamp(line + 1, 1, m_known);
    followDown(line, added, moved, oldKnown, mended);
}

void TagColouring::settle()
{
    if (m_pendingLine < 0)
        return;
    const int line = m_pendingLine;
    m_pendingLine = -1;
    if (line >= m_document.buffer().lineCount())
        return;
    bool mended = false;
    if (Colours *c = kept(line); c && isActive()) {
        colourWhole(*c, m_document.buffer().lineView(line), c->start);
        mended = true;
    }
    m_known = std::clamp(line + 1, 1, m_known);
    followDown(line, 0, 0, m_pendingKnown, mended);
}

void TagColouring::followDown(int line, int added, int moved, int oldKnown, bool mended)
{
    const bool known = line + 1 < oldKnown;
    if (!isActive() || (!known && !guessed(line)))
        return; // no colours below the change were handed out
    // Colours were handed out below the change, made from states that may no longer
    // hold: the change is followed down until its states meet the old ones (still in
    // the buffer, moved along with their lines: the true ones, or the guesses the
    // colours were made from), and the lines passed announced.
    const TextBuffer &buffer = m_document.buffer();
    const int count = m_document.buffer().lineCount();
    TagScanState state = known ? stateAt(line) : startOf(line);
    int at = line;
    if (mended) {
        state = kept(line)->end;
        ++at;
    }
    for (; at <= line + added; ++at) {
        state = scanTags(buffer.lineView(at), state, true);
        if (at < line + added) {
            if (known)
                noteState(at + 1, state);
            else
                m_document.setLineState(at + 1, int(state));
        }
    }
    const int firstBelow = at;
    const int limit = std::max(m_shownLast, firstBelow) + kFollowBeyondShown;
    bool met = false;
    for (; at < count; ++at) {
        if ((at - moved < oldKnown || guessed(at)) && m_document.lineState(at) == int(state)) {
            met = true;
            break;
        }
        if (!known && !guessed(at)) {
            met = true; // past the guessed lines: nothing handed out below
            break;
        }
        if (at == m_known) {
            putState(at, state);
            ++m_known;
        } else if (!known) {
            m_document.setLineState(at, int(state));
        }
        if (at >= limit)
            break;
        state = scanTags(buffer.lineView(at), state, true);
    }
    if (met || at >= count) {
        if (met)
            m_known = std::max(m_known, oldKnown + moved);
        if (at > firstBelow && m_editor)
            m_editor->repaintLines(firstBelow, at - 1);
    } else if (m_editor) {
        // Not met within reach: every line below may change.
        m_editor->repaintLines(firstBelow, count - 1);
    }
}

TagScanState TagColouring::stateAt(int line)
{
    settle();
    if (line <= 0)
        return TagScanState::Text;
    line = std::min(line, m_document.buffer().lineCount() - 1);
    if (line >= m_known)
        walkTo(line);
    const int known = m_document.lineState(line);
    return isState(known) ? TagScanState(known) : TagScanState::Text;
}

void TagColouring::walkTo(int line)
{
    // From the last line whose start is known; a state that went missing (it should
    // not) takes the walk further up.
    while (m_known > 1 && !isState(m_document.lineState(m_known - 1)))
        --m_known;
    if (line - m_known >= kSharedWalk && walkShared(line))
        return;
    const TextBuffer &buffer = m_document.buffer();
    int at = m_known - 1;
    TagScanState state = at == 0 ? TagScanState::Text : TagScanState(m_document.lineState(at));
    for (; at < line; ++at) {
        state = scanTags(buffer.lineView(at), state, true);
        putState(at + 1, state);
    }
    m_known = std::max(m_known, line + 1);
}

bool TagColouring::walkShared(int line)
{
    // The lines from the last known one to line are shared out among the cores by
    // their characters. All shares but the first are scanned as if they started in
    // text; once the share before is known to end otherwise, its lines are scanned
    // again from there, as far as the states differ from the guessed ones (most pages
    // meet them again within a line or two).
    const TextBuffer &buffer = m_document.buffer();
    const int from = m_known - 1;
    const TagScanState state = from == 0 ? TagScanState::Text : TagScanState(m_document.lineState(from));
    const qsizetype begin = buffer.lineStart(from);
    const qsizetype length = buffer.lineStart(line) - begin;
    const int shares = std::clamp(QThread::idealThreadCount(), 1, 8);
    struct Share
    {
        int first = 0;
        int end = 0;
        std::vector<TagScanState> after; // the state after each of its lines
    };
    std::vector<Share> parts(static_cast<size_t>(shares));
    int previous = from;
    for (int k = 0; k < shares; ++k) {
        parts[size_t(k)].first = previous;
        previous = k + 1 == shares ? line : std::clamp(buffer.lineAt(begin + length * (k + 1) / shares), previous, line);
        parts[size_t(k)].end = previous;
    }
    QtConcurrent::blockingMap(parts, [&](Share &part) {
        TagScanState s = part.first == from ? state : TagScanState::Text;
        part.after.reserve(size_t(part.end - part.first));
        for (int at = part.first; at < part.end; ++at) {
            s = scanTags(buffer.lineView(at), s, true);
            part.after.push_back(s);
        }
    });
    TagScanState before = state;
    for (Share &part : parts) {
        if (part.first != from && before != TagScanState::Text) {
            TagScanState s = before;
            for (int at = part.first; at < part.end; ++at) {
                s = scanTags(buffer.lineView(at), s, true);
                TagScanState &guessed = part.after[size_t(at - part.first)];
                if (s == guessed)
                    break;
                guessed = s;
            }
        }
        for (int at = part.first; at < part.end; ++at)
            putState(at + 1, part.after[size_t(at - part.first)]);
        if (part.end > part.first)
            before = part.after.back();
    }
    m_known = std::max(m_known, line + 1);
    return true;
}

QTextCharFormat TagColouring::formatFor(TagSpanKind kind, const QPalette &palette)
{
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    QColor c;
    switch (kind) {
    case TagSpanKind::Tag:
        c = readableHue(0.60, 0.80, text, base, 4.5);
        break;
    case TagSpanKind::AttributeName:
        c = readableHue(0.07, 0.85, text, base, 4.5);
        break;
    case TagSpanKind::AttributeValue:
        c = readableHue(0.36, 0.80, text, base, 4.5);
        break;
    case TagSpanKind::Comment:
        c = mutedText(text, base, 3.0);
        break;
    case TagSpanKind::CharRef:
        c = readableHue(0.92, 0.75, text, base, 4.5);
        break;
    case TagSpanKind::Doctype:
        c = readableHue(0.78, 0.60, text, base, 4.5);
        break;
    }
    QTextCharFormat f;
    f.setForeground(c);
    return f;
}

void TagColouring::updateFormats()
{
    const QPalette palette = m_editor ? m_editor->palette() : QPalette();
    for (int k = 0; k < int(m_formats.size()); ++k)
        m_formats[size_t(k)] = formatFor(TagSpanKind(k), palette);
}

QList<QTextLayout::FormatRange> TagColouring::rangesFor(QStringView text, TagScanState state, bool lineEnds,
                                                        TagScanState *end) const
{
    QList<TagSpan> spans;
    const TagScanState after = scanTags(text, state, lineEnds, &spans);
    if (end)
        *end = after;
    QList<QTextLayout::FormatRange> ranges;
    ranges.reserve(spans.size());
    for (const TagSpan &s : spans)
        ranges.append(QTextLayout::FormatRange{s.start, s.length, m_formats[size_t(s.kind)]});
    return ranges;
}

bool TagColouring::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && watched == m_editor) {
        updateFormats();
        ++m_generation;
        recolourAll();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorni
