#include "highlight/tagcolouring.h"

#include "document/blockstate.h"
#include "document/document.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>

namespace vorni {

namespace {

// Longer blocks are left uncoloured: their layout would cost more than a frame.
constexpr int kLongestColouredBlock = 1 << 16;

// Text is copied from the document in pieces of about this many characters while
// working out states far down, rather than line by line.
constexpr int kWalkPiece = 1 << 18;

// A walk down the whole text over at least this many lines shares them out among the
// processor's cores.
constexpr int kSharedWalk = 4096;

// An edit over more lines than this marks all colours at once rather than line by line.
constexpr int kMostMarkedByEdit = 256;

using blockstate::ColourMark;

bool isState(int value)
{
    return value >= 0 && value < kTagScanStateCount;
}

ColourMark *markOf(const QTextBlock &block)
{
    return blockstate::colourMark(block);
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

// A coloured line walked over from another state than its colours were made for no
// longer vouches for the state after it.
void walkedFrom(const QTextBlock &block, TagScanState state)
{
    if (ColourMark *mark = markOf(block); mark && mark->start != state)
        mark->stale = true;
}

} // namespace

bool blockEndsLine(const QTextBlock &block)
{
    // A long line is shown in several blocks: all of them but the last answer false, so
    // that a tag cut there goes on in the next.
    const QTextBlock next = block.next();
    return !(next.isValid() && blockstate::continuesLine(next));
}

TagColouring::TagColouring(QPlainTextEdit &editor, Document &document, std::function<bool()> isHtml)
    : QObject(&editor), m_editor(editor), m_document(document),
      m_viewport(editor.viewport()), m_isHtml(std::move(isHtml))
{
    setObjectName(QStringLiteral("tagColouring"));
    updateFormats();
    editor.viewport()->installEventFilter(this);
    editor.installEventFilter(this);
    connect(editor.document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { forgetFrom(position, added); });
    connect(editor.document(), &QTextDocument::contentsChanged, this, &TagColouring::settleEdit);
}

void TagColouring::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (!on)
        clearColours();
    m_editor.viewport()->update();
}

bool TagColouring::isActive() const
{
    return m_enabled && (!m_isHtml || m_isHtml());
}

void TagColouring::forgetFrom(int position, int added)
{
    // A change made while the last one is still being settled (by someone answering
    // it) must find the document layout's signals free.
    settleEdit();
    QTextDocument *doc = m_document.document();
    QTextBlock block = doc->findBlock(position);
    if (!block.isValid())
        block = doc->lastBlock();
    // The blocks above the edited one keep their start states. The edited block's own
    // may have gone with the block that held it (a line removed whole), and with it the
    // state the coloured block above vouched for.
    m_known = std::clamp(block.blockNumber(), 1, m_known);
    QTextBlock last = doc->findBlock(position + added);
    if (!last.isValid())
        last = doc->lastBlock();
    m_editedFirst = std::min(m_editedFirst, block.blockNumber());
    m_editedLast = m_editedLast == kNoEdit ? last.blockNumber() : std::max(m_editedLast, last.blockNumber());
    if (m_coloured == 0)
        return;
    if (last.blockNumber() - block.blockNumber() > kMostMarkedByEdit) {
        // A change over many lines (Replace All) makes every colour suspect at once.
        ++m_generation;
        return;
    }
    QTextBlock edited = block;
    if (block.previous().isValid())
        block = block.previous();
    for (; block.isValid(); block = block.next()) {
        if (ColourMark *mark = markOf(block))
            mark->stale = true;
        if (block == last)
            break;
    }
    if (edited == last)
        recolourInEdit(edited);
}

void TagColouring::recolourInEdit(QTextBlock &block)
{
    // An edit within one coloured line on screen (a key typed): its new colours are
    // given before the document layout hears of the edit, so the line is laid out once,
    // with them, rather than first with colours that no longer fit it and again at the
    // paint.
    QTextDocument *doc = m_document.document();
    if (m_heldBlock >= 0 || !isActive() || !m_window || m_window->generation != m_generation
        || m_window->blocks != doc->blockCount())
        return;
    const int number = block.blockNumber();
    ColourMark *mark = markOf(block);
    QTextLayout *layout = block.layout();
    if (number < m_windowFirst || number >= m_windowEnd || !mark || mark->generation != m_generation || !layout
        || layout->lineCount() == 0)
        return;
    const QString text = block.text();
    if (text.size() > kLongestColouredBlock)
        return;
    const TagScanState start = stateAt(block);
    TagScanState end;
    const QList<QTextLayout::FormatRange> ranges = rangesFor(text, start, blockEndsLine(block), &end);
    if (layout->formats() != ranges) {
        // The new formats widen the edit to the whole line, which the document layout
        // takes for a change of several lines and answers with a repaint of the whole
        // view; that repaint is held back until the edit is over, when only this line is
        // repainted (or all, if its height changed as a real change of lines would).
        QAbstractTextDocumentLayout *docLayout = doc->documentLayout();
        m_heldHeight = docLayout->blockBoundingRect(block).height();
        m_heldSize = docLayout->documentSize();
        m_heldBlock = number;
        m_heldWasBlocked = docLayout->blockSignals(true);
        layout->setFormats(ranges);
        m_document.layOutAlone(block);
    }
    mark->start = start;
    mark->generation = m_generation;
    mark->stale = false;
    if (QTextBlock next = block.next(); next.isValid())
        blockstate::setScanState(next, end);
}

void TagColouring::settleEdit()
{
    if (m_heldBlock < 0)
        return;
    QTextDocument *doc = m_document.document();
    QAbstractTextDocumentLayout *docLayout = doc->documentLayout();
    docLayout->blockSignals(m_heldWasBlocked);
    const QTextBlock block = doc->findBlockByNumber(m_heldBlock);
    m_heldBlock = -1;
    if (docLayout->documentSize() != m_heldSize)
        emit docLayout->documentSizeChanged(docLayout->documentSize());
    if (block.isValid() && docLayout->blockBoundingRect(block).height() == m_heldHeight)
        emit docLayout->updateBlock(block);
    else
        emit docLayout->update(QRectF(0, -doc->documentMargin(), 1e9, 1e9));
}

TagScanState TagColouring::scanWalked(const QTextBlock &block, QStringView text, TagScanState state)
{
    walkedFrom(block, state);
    return scanTags(text, state, !m_document.holdsPieces() || blockEndsLine(block));
}

TagScanState TagColouring::stateAt(const QTextBlock &target)
{
    const int number = target.blockNumber();
    if (number <= 0)
        return TagScanState::Text;
    if (number < m_known) {
        if (const std::optional<TagScanState> known = blockstate::scanState(target))
            return *known;
    }
    m_known = std::min(m_known, number);
    QTextDocument *doc = m_document.document();
    QTextBlock block = doc->findBlockByNumber(m_known - 1);
    while (m_known > 1 && !blockstate::scanState(block)) {
        block = block.previous();
        --m_known;
    }
    TagScanState state = m_known == 1 ? TagScanState::Text : *blockstate::scanState(block);
    int current = m_known - 1;
    // A walk over much of the document copies all of it at once, which is several times
    // cheaper per character than copying stretches of it (and a page unchanged since it
    // was opened needs no copy: the text it was loaded from is handed over); a short
    // walk copies pieces.
    const bool whole = qint64(target.position() - block.position()) * 8 > doc->characterCount();
    QString all;
    QChar separator = QChar::ParagraphSeparator;
    if (whole)
        all = m_document.takeLoadedText();
    if (!all.isNull())
        separator = QLatin1Char('\n');
    else if (whole)
        all = m_document.blockText();
    if (whole && !m_document.holdsPieces() && number - current >= kSharedWalk) {
        if (const TagScanState end = walkShared(block, number, state, all, separator); isState(int(end)))
            return end;
    }
    QTextCursor copier(doc);
    while (current < number) {
        const int from = block.position();
        int count = number - current;
        QStringView piece;
        QString copied;
        if (whole) {
            piece = QStringView(all).mid(from);
        } else {
            int length = block.length();
            count = 1;
            for (QTextBlock b = block; current + count < number && length < kWalkPiece; ++count) {
                b = b.next();
                length += b.length();
            }
            copier.setPosition(from);
            copier.setPosition(from + length - 1, QTextCursor::KeepAnchor);
            copied = copier.selectedText();
            piece = copied;
        }
        // Each line scanned in place, its separator skipped.
        int offset = 0;
        for (int i = 0; i < count; ++i) {
            const int lineLength = block.length() - 1;
            state = scanWalked(block, piece.mid(offset, lineLength), state);
            offset += lineLength + 1;
            block = block.next();
            blockstate::setScanState(block, state);
            ++current;
        }
        m_known = current + 1;
    }
    return state;
}

TagScanState TagColouring::walkShared(QTextBlock block, int number, TagScanState state, QStringView all,
                                      QChar separator)
{
    // Every line ends at a line break here (none is held in pieces), which the copy
    // holds as separator: the lines from block to the target are found in it without a
    // walk through the blocks, and shared out among the cores by length.
    const int count = number - block.blockNumber();
    const QStringView lines = all.sliced(block.position(), m_document.document()->findBlockByNumber(number).position()
                                                                - block.position());
    const int shares = std::clamp(QThread::idealThreadCount(), 1, 8);
    struct Share
    {
        qsizetype from = 0;
        qsizetype to = 0;
        std::vector<TagScanState> after; // the state after each line that ends in it
    };
    std::vector<Share> parts(shares);
    for (int k = 0; k < shares; ++k) {
        parts[k].from = lines.size() * k / shares;
        parts[k].to = lines.size() * (k + 1) / shares;
    }
    // Each share takes the lines that end in it. All but the first are scanned as if
    // they started in text; once the share before is known to end otherwise, its lines
    // are scanned again from there, as far as the states differ from the guessed ones
    // (most pages meet them again within a line or two).
    QtConcurrent::blockingMap(parts, [&](Share &part) {
        qsizetype at = part.from;
        if (at > 0) {
            const qsizetype end = lines.indexOf(separator, at - 1);
            at = end < 0 ? lines.size() : end + 1;
        }
        part.from = at;
        TagScanState s = at == 0 ? state : TagScanState::Text;
        while (at < part.to) {
            const qsizetype end = lines.indexOf(separator, at);
            if (end < 0)
                break;
            s = scanTags(lines.sliced(at, end - at), s, true);
            part.after.push_back(s);
            at = end + 1;
        }
        part.to = at;
    });
    std::vector<TagScanState> after;
    after.reserve(count);
    for (Share &part : parts) {
        if (!after.empty() && after.back() != TagScanState::Text) {
            TagScanState s = after.back();
            qsizetype at = part.from;
            for (TagScanState &guessed : part.after) {
                const qsizetype end = lines.indexOf(separator, at);
                s = scanTags(lines.sliced(at, end - at), s, true);
                if (s == guessed)
                    break;
                guessed = s;
                at = end + 1;
            }
        }
        after.insert(after.end(), part.after.begin(), part.after.end());
    }
    // A separator inside a line would break the count: the lines are walked one by one.
    if (int(after.size()) != count)
        return TagScanState(-1);

    TagScanState before = state;
    for (int i = 0; i < count; ++i) {
        walkedFrom(block, before);
        block = block.next();
        blockstate::setScanState(block, after[i]);
        before = after[i];
    }
    m_known = number + 1;
    return before;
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
    const QPalette palette = m_editor.palette();
    for (int k = 0; k < int(m_formats.size()); ++k)
        m_formats[k] = formatFor(TagSpanKind(k), palette);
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
        ranges.append(QTextLayout::FormatRange{s.start, s.length, m_formats[int(s.kind)]});
    return ranges;
}

void TagColouring::applyRanges(QTextBlock &block, const QList<QTextLayout::FormatRange> &ranges)
{
    QTextLayout *layout = block.layout();
    if (!layout)
        return;
    if (layout->formats() != ranges)
        setLayoutFormats(block, ranges);
    // Lines without colours are marked too, so that they are not scanned again while
    // they stay as they are.
    if (!markOf(block)) {
        blockstate::putColourMark(block);
        ++m_coloured;
    }
}

void TagColouring::setLayoutFormats(const QTextBlock &block, const QList<QTextLayout::FormatRange> &ranges)
{
    block.layout()->setFormats(ranges);
    // New formats leave a note of a change to this block with the document, which the
    // next real edit would otherwise report as its own (a wider change, relaid and
    // repainted whole). Settle it now: the document layout drops the lines of this
    // block (and of the next, by its reckoning) for the paint to lay out again. Its
    // own repaint request is held back: the view is painting, or updated by the caller.
    QTextDocument *doc = m_document.document();
    const QSignalBlocker quiet(doc->documentLayout());
    doc->markContentsDirty(block.position(), block.length());
}

TagScanState TagColouring::colourBlock(QTextBlock &block, TagScanState start)
{
    QTextBlock next = block.next();
    ColourMark *mark = markOf(block);
    if (mark && !mark->stale && mark->start == start && mark->generation == m_generation) {
        // Unchanged since it was coloured from this same state: so is the state after it,
        // which was noted in the next block then.
        if (!next.isValid())
            return start;
        if (const std::optional<TagScanState> after = blockstate::scanState(next))
            return *after;
    }
    const QString text = block.text();
    const bool lineEnds = blockEndsLine(block);
    TagScanState end;
    if (text.size() <= kLongestColouredBlock) {
        applyRanges(block, rangesFor(text, start, lineEnds, &end));
    } else {
        end = scanTags(text, start, lineEnds);
        applyRanges(block, {});
    }
    if ((mark = markOf(block))) {
        mark->start = start;
        mark->generation = m_generation;
        mark->stale = false;
    }
    if (next.isValid())
        blockstate::setScanState(next, end);
    return end;
}

TagColouring::Window TagColouring::currentWindow() const
{
    return Window{m_editor.verticalScrollBar()->value(), m_editor.horizontalScrollBar()->value(),
                  m_editor.viewport()->size(), m_document.document()->blockCount(), m_generation};
}

void TagColouring::colourShownBlocks()
{
    settleEdit();
    if (!isActive()) {
        if (m_coloured > 0)
            clearColours();
        m_window.reset();
        // Nothing uncoloured walks down the page: the text kept for it goes.
        m_document.takeLoadedText();
        return;
    }
    const Window window = currentWindow();
    if (m_window && *m_window == window) {
        // The same view as last time: only what was edited since needs a look.
        if (m_editedFirst == kNoEdit)
            return;
        if (m_editedFirst > m_windowFirst && recolourEdited())
            return;
    }
    m_editedFirst = m_editedLast = kNoEdit;
    QTextDocument *doc = m_document.document();
    const QTextBlock first = m_editor.cursorForPosition(QPoint(0, 0)).block();
    if (!first.isValid())
        return;
    const int height = m_editor.viewport()->height();
    const int lineSpacing = std::max(1, m_editor.fontMetrics().lineSpacing());
    // Every block takes at least one line, so no more blocks than lines can show.
    const int most = height / lineSpacing + 2;
    // A screen's worth above and below is coloured too: a block coloured before it is
    // first laid out is laid out once, so scrolling and paging find theirs ready.
    QTextBlock block = first;
    for (int i = 0; i < most && block.previous().isValid(); ++i)
        block = block.previous();
    QAbstractTextDocumentLayout *docLayout = doc->documentLayout();
    TagScanState state = stateAt(block);
    int number = block.blockNumber();
    m_windowFirst = number;
    bool shown = false;
    int after = 0;
    qreal used = 0;
    while (block.isValid() && after < most) {
        state = colourBlock(block, state);
        if (number + 1 == m_known && block.next().isValid())
            ++m_known;
        if (block == first)
            shown = true;
        if (shown) {
            if (used <= height)
                used += docLayout->blockBoundingRect(block).height();
            else
                ++after;
        }
        block = block.next();
        ++number;
    }
    m_windowEnd = number;
    m_window = window;
}

bool TagColouring::recolourEdited()
{
    // From the block above the first edited one (an edit may have taken what it
    // vouched for) down to where the states meet the old ones again.
    QTextBlock block = m_document.document()->findBlockByNumber(m_editedFirst - 1);
    if (!block.isValid())
        return false;
    int number = m_editedFirst - 1;
    TagScanState state = stateAt(block);
    for (; block.isValid() && number < m_windowEnd; block = block.next(), ++number) {
        const ColourMark *mark = markOf(block);
        const bool unchanged = mark && !mark->stale && mark->start == state && mark->generation == m_generation;
        if (unchanged && number > m_editedLast)
            break;
        state = colourBlock(block, state);
        if (number + 1 == m_known && block.next().isValid())
            ++m_known;
    }
    m_editedFirst = m_editedLast = kNoEdit;
    return true;
}

void TagColouring::clearColours()
{
    for (QTextBlock block = m_document.document()->begin(); block.isValid() && m_coloured > 0; block = block.next()) {
        if (!markOf(block))
            continue;
        if (!block.layout()->formats().isEmpty())
            setLayoutFormats(block, {});
        blockstate::dropColourMark(block);
        --m_coloured;
    }
    m_coloured = 0;
    m_editor.viewport()->update();
}

bool TagColouring::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: events still come while the editor is being taken down, when it
    // can no longer be asked for its viewport.
    if (event->type() == QEvent::Paint && watched == m_viewport)
        colourShownBlocks();
    else if (event->type() == QEvent::PaletteChange && watched == &m_editor) {
        updateFormats();
        ++m_generation;
        m_editor.viewport()->update();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorni
