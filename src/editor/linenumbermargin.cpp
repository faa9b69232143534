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

void LineNumberMargin::followView(const QRect &rect, int dy)
{
    if (dy)
        scroll(0, dy);
    else
        update(0, rect.y(), width(), rect.height());
    if (rect.contains(m_editor.viewport()->rect()))
        updateWidth();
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
    const Document &document = m_editor.textDocument();
    const bool pieces = document.holdsPieces();
    const qsizetype caretLine = document.lineOfBlock(m_editor.textCursor().blockNumber());
    const QColor faint = palette().color(QPalette::PlaceholderText);
    const QColor strong = palette().color(QPalette::Text);
    QFont plain = font();
    QFont bold = plain;
    bold.setBold(true);
    const int height = fontMetrics().height();
    const int right = width() - fontMetrics().horizontalAdvance(QLatin1Char(' '));
    const QRect dirty = event->rect();
    // The first block shown is asked of the document; below it, each block that is no
    // piece starts the next line.
    qsizetype line = -1;
    m_editor.forEachShownBlock([&](const QTextBlock &block, qreal top, qreal blockHeight) {
        const bool piece = pieces && blockstate::continuesLine(block);
        if (line < 0)
            line = document.lineOfBlock(block.blockNumber());
        else if (!piece)
            ++line;
        if (piece || top > dirty.bottom() || top + blockHeight < dirty.top())
            return;
        const bool current = line == caretLine;
        painter.setFont(current ? bold : plain);
        painter.setPen(current ? strong : faint);
        const int y = qRound(top);
        painter.drawText(0, y, right, height, Qt::AlignRight | Qt::AlignTop, QString::number(line));
        m_painted.append({line, block.blockNumber(), y, current});
    });
}

} // namespace vorni
