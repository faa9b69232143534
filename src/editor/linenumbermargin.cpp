#include "editor/linenumbermargin.h"

#include "document/blockstate.h"
#include "editor/editorcontrol.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <algorithm>

namespace vorni {

namespace {

// Room for this many digits at least, so that the text does not shift while a short
// document grows.
constexpr int kLeastDigits = 3;

int digitsOf(qsizetype n)
{
    int digits = 1;
    for (; n >= 10; n /= 10)
        ++digits;
    return digits;
}

} // namespace

LineNumberMargin::LineNumberMargin(EditorControl &editor) : QWidget(&editor), m_editor(editor)
{
    setObjectName(QStringLiteral("lineNumbers"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&editor, &QPlainTextEdit::updateRequest, this, &LineNumberMargin::followView);
    connect(&editor, &QPlainTextEdit::blockCountChanged, this, &LineNumberMargin::updateWidth);
    connect(&editor, &QPlainTextEdit::cursorPositionChanged, this, &LineNumberMargin::followCaret);
    updateWidth();
    m_caretLine = m_editor.textDocument().lineOfBlock(m_editor.textCursor().blockNumber());
}

QSize LineNumberMargin::sizeHint() const
{
    return QSize(m_width, 0);
}

void LineNumberMargin::updateWidth()
{
    const int digits = std::max(kLeastDigits, digitsOf(m_editor.textDocument().lineCount()));
    if (digits == m_digits)
        return;
    m_digits = digits;
    // The caret's number is bold, which may be wider.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int width = metrics.horizontalAdvance(QString(digits, QLatin1Char('9'))) + 2 * metrics.horizontalAdvance(QLatin1Char(' '));
    if (width == m_width)
        return;
    m_width = width;
    emit widthChanged(width);
}

QList<LineNumberMargin::Number> LineNumberMargin::numbersShown() const
{
    QList<Number> numbers;
    const Document &document = m_editor.textDocument();
    const bool pieces = document.holdsPieces();
    // The first block shown is asked of the document; below it, each block that is no
    // piece starts the next line.
    qsizetype line = -1;
    m_editor.forEachShownBlock([&](const QTextBlock &block, qreal top, qreal) {
        const bool piece = pieces && blockstate::continuesLine(block);
        if (line < 0)
            line = document.lineOfBlock(block.blockNumber());
        else if (!piece)
            ++line;
        if (!piece)
            numbers.append({line, block.blockNumber(), qRound(top)});
    });
    return numbers;
}

void LineNumberMargin::followView(const QRect &rect, int dy)
{
    if (rect.contains(m_editor.viewport()->rect()))
        updateWidth();
    if (dy) {
        scroll(0, dy);
        m_shown = numbersShown();
        return;
    }
    // Typing into a line repaints it, and the caret blinks: the numbers stay as they
    // are, and a paint of the margin would cost about a tenth of the key's.
    QList<Number> now = numbersShown();
    if (now == m_shown)
        return;
    m_shown = std::move(now);
    update();
}

void LineNumberMargin::followCaret()
{
    const qsizetype line = m_editor.textDocument().lineOfBlock(m_editor.textCursor().blockNumber());
    if (line == m_caretLine)
        return;
    m_caretLine = line;
    update();
}

void LineNumberMargin::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_digits = 0;
        updateWidth();
        update();
    }
}

void LineNumberMargin::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    m_painted.clear();
    const qsizetype caretLine = m_editor.textDocument().lineOfBlock(m_editor.textCursor().blockNumber());
    const QColor faint = palette().color(QPalette::PlaceholderText);
    const QColor strong = palette().color(QPalette::Text);
    QFont plain = font();
    QFont bold = plain;
    bold.setBold(true);
    const int height = fontMetrics().height();
    const int right = width() - fontMetrics().horizontalAdvance(QLatin1Char(' '));
    const QRect dirty = event->rect();
    const QList<Number> numbers = numbersShown();
    for (const Number &n : numbers) {
        if (n.top > dirty.bottom() || n.top + height < dirty.top())
            continue;
        const bool current = n.line == caretLine;
        painter.setFont(current ? bold : plain);
        painter.setPen(current ? strong : faint);
        painter.drawText(0, n.top, right, height, Qt::AlignRight | Qt::AlignTop, QString::number(n.line));
        m_painted.append({n.line, n.block, n.top, current});
    }
    if (dirty.contains(rect())) {
        m_shown = numbers;
        m_caretLine = caretLine;
    }
}

} // namespace vorni
