#include "highlight/tagcolouring.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace vorni {

namespace {

// Longer blocks are left uncoloured: their layout would cost more than a frame.
constexpr int kLongestColouredBlock = 1 << 16;

// Marks a block whose layout carries colours, so that switching off finds them all.
struct ColouredMark : QTextBlockUserData
{
};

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

bool blockEndsLine(const QTextBlock &)
{
    // Every block is one line today; a line shown in several blocks answers false for
    // all of its blocks but the last, so that a tag cut there goes on in the next.
    return true;
}

TagColouring::TagColouring(QPlainTextEdit &editor, std::function<bool()> isHtml)
    : QObject(&editor), m_editor(editor), m_isHtml(std::move(isHtml))
{
    setObjectName(QStringLiteral("tagColouring"));
    updateFormats();
    editor.viewport()->installEventFilter(this);
    editor.installEventFilter(this);
    connect(editor.document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int) { forgetFrom(position); });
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

void TagColouring::forgetFrom(int position)
{
    // The state at the start of the edited block depends only on the blocks above it.
    const QTextBlock block = m_editor.document()->findBlock(position);
    const int number = block.isValid() ? block.blockNumber() : m_editor.document()->blockCount() - 1;
    m_known = std::clamp(number + 1, 1, m_known);
}

TagScanState TagColouring::stateAt(const QTextBlock &target)
{
    const int number = target.blockNumber();
    if (number <= 0)
        return TagScanState::Text;
    if (number < m_known)
        return TagScanState(target.userState());
    QTextBlock block = m_editor.document()->findBlockByNumber(m_known - 1);
    TagScanState state = m_known == 1 ? TagScanState::Text : TagScanState(block.userState());
    while (block.blockNumber() < number) {
        state = scanTags(block.text(), state, blockEndsLine(block));
        block = block.next();
        block.setUserState(int(state));
        ++m_known;
    }
    return state;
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
    if (!layout || layout->formats() == ranges)
        return;
    setLayoutFormats(block, ranges);
    if (!ranges.isEmpty() && !block.userData()) {
        block.setUserData(new ColouredMark);
        ++m_coloured;
    }
}

void TagColouring::setLayoutFormats(const QTextBlock &block, const QList<QTextLayout::FormatRange> &ranges)
{
    block.layout()->setFormats(ranges);
    // New formats leave a note of a change to this block with the document, which the
    // next real edit would otherwise report as its own (a wider change, relaid and
    // repainted whole). Settle it now: the block is laid out again at once; the view
    // is about to paint, so the layout's own repaint request is held back.
    QTextDocument *doc = m_editor.document();
    const QSignalBlocker quiet(doc->documentLayout());
    doc->markContentsDirty(block.position(), block.length());
}

void TagColouring::colourShownBlocks()
{
    if (!isActive()) {
        if (m_coloured > 0)
            clearColours();
        return;
    }
    QTextDocument *doc = m_editor.document();
    QTextBlock block = m_editor.cursorForPosition(QPoint(0, 0)).block();
    if (!block.isValid())
        return;
    const int height = m_editor.viewport()->height();
    const int lineSpacing = std::max(1, m_editor.fontMetrics().lineSpacing());
    // Every block takes at least one line, so no more blocks than lines can show.
    const int most = height / lineSpacing + 2;
    QAbstractTextDocumentLayout *docLayout = doc->documentLayout();
    TagScanState state = stateAt(block);
    qreal used = 0;
    for (int i = 0; i < most && block.isValid() && used <= height; ++i) {
        const QString text = block.text();
        const bool lineEnds = blockEndsLine(block);
        TagScanState next;
        if (text.size() <= kLongestColouredBlock) {
            applyRanges(block, rangesFor(text, state, lineEnds, &next));
        } else {
            next = scanTags(text, state, lineEnds);
            applyRanges(block, {});
        }
        used += docLayout->blockBoundingRect(block).height();
        const QTextBlock following = block.next();
        if (following.isValid() && following.blockNumber() == m_known) {
            QTextBlock f = following;
            f.setUserState(int(next));
            ++m_known;
        }
        state = next;
        block = following;
    }
}

void TagColouring::clearColours()
{
    for (QTextBlock block = m_editor.document()->begin(); block.isValid() && m_coloured > 0; block = block.next()) {
        if (!dynamic_cast<ColouredMark *>(block.userData()))
            continue;
        setLayoutFormats(block, {});
        block.setUserData(nullptr);
        --m_coloured;
    }
    m_coloured = 0;
    m_editor.viewport()->update();
}

bool TagColouring::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor.viewport() && event->type() == QEvent::Paint)
        colourShownBlocks();
    else if (watched == &m_editor && event->type() == QEvent::PaletteChange) {
        updateFormats();
        m_editor.viewport()->update();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorni
