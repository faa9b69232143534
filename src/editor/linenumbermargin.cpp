/*
 * Draws the editor's line numbers in a side strip and repaints only when something visible
 * differs. Text changes lead to updateWidth(), which announces a new width; caret moves lead to
 * followCaret(), and the view's own changes come in through followView(). The last two compare the
 * present state with m_caretLine and m_shown, the state last drawn or already scheduled for
 * drawing, and a paint covering the whole margin refreshes both.
 */
#include "editor/linenumbermargin.h"

#include "editor/editorcontrol.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace vorni {

namespace {

// Room for this many digits at least, so that the text does not shift while a short
// document grows.
constexpr int kLeastDigits = 3;

// Counts divisions by ten: 1000 takes three, giving 4 digits, and an empty count of 0 still gives
// 1.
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
    // Qt then clears nothing beforehand, so paintEvent() has to fill the whole dirty area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&editor.textDocument(), &Document::textChanged, this, &LineNumberMargin::updateWidth);
    connect(&editor.textDocument(), &Document::textReset, this, &LineNumberMargin::updateWidth);
    connect(&editor, &EditorControl::caretMoved, this, &LineNumberMargin::followCaret);
    updateWidth();
    m_caretLine = caretLine();
}

QSize LineNumberMargin::sizeHint() const
{
    return QSize(m_width, 0);
}

qsizetype LineNumberMargin::caretLine() const
{
    return qsizetype(m_editor.textDocument().buffer().lineAt(m_editor.caretFlat())) + 1;
}

void LineNumberMargin::updateWidth()
{
    const int digits = std::max(kLeastDigits, digitsOf(m_editor.textDocument().lineCount()));
    // With the font unchanged, the same digit count means the same width: growing from 100 to 999
    // lines measures nothing, the 1000th does.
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
    m_editor.forEachShownLine([&](int line, qreal top, qreal) { numbers.append({qsizetype(line) + 1, qRound(top)}); });
    return numbers;
}

void LineNumberMargin::followView()
{
    // Typing into a line repaints it, and the caret blinks: the numbers stay as they
    // are, and a paint of the margin would cost about a tenth of the key's.
    QList<Number> now = numbersShown();
    if (now == m_shown)
        return;
    // Stored before the paint happens, so further calls with the same numbers schedule nothing
    // more.
    m_shown = std::move(now);
    update();
}

void LineNumberMargin::followCaret()
{
    const qsizetype line = caretLine();
    if (line == m_caretLine)
        return;
    m_caretLine = line;
    update();
}

void LineNumberMargin::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // No real count is 0, so this gets updateWidth() past its digit check and makes it measure
        // the new font.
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
    const qsizetype current = caretLine();
    const QColor faint = palette().color(QPalette::PlaceholderText);
    const QColor strong = palette().color(QPalette::Text);
    QFont plain = font();
    QFont bold = plain;
    bold.setBold(true);
    const int height = fontMetrics().height();
    const int right = width() - fontMetrics().horizontalAdvance(QLatin1Char(' '));
    // The margin and the viewport share their top.
    const int offset = m_editor.viewport()->geometry().top() - geometry().top();
    const QRect dirty = event->rect();
    const QList<Number> numbers = numbersShown();
    for (const Number &n : numbers) {
        const int top = n.top + offset;
        // With a height of 16 and dirty rows 40 to 59, tops from 24 to 59 are drawn.
        if (top > dirty.bottom() || top + height < dirty.top())
            continue;
        const bool isCurrent = n.line == current;
        painter.setFont(isCurrent ? bold : plain);
        painter.setPen(isCurrent ? strong : faint);
        painter.drawText(0, top, right, height, Qt::AlignRight | Qt::AlignTop, QString::number(n.line));
        m_painted.append({n.line, top, isCurrent});
    }
    // After a partial paint the rest of the margin may still show older numbers, so only a full
    // one may record them as shown.
    if (dirty.contains(rect())) {
        m_shown = numbers;
        m_caretLine = current;
    }
}

} // namespace vorni
