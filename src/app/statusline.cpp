#include "app/statusline.h"

#include "app/quon3.h"
#include "base/messages.h"
#include "editor/editorcontrol.h"
#include "markup/documentkind.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace vorni {

namespace {

QLabel *field(const QString &name, QStatusBar &bar, const QString &widest)
{
    auto *label = new QLabel(&bar);
    label->setObjectName(name);
    label->setContentsMargins(6, 0, 6, 0);
    // A fixed size: a caret move then repaints the field without laying out the bar.
    const QMargins m = label->contentsMargins();
    label->setFixedSize(label->fontMetrics().horizontalAdvance(widest) + m.left() + m.right() + 4, label->sizeHint().height());
    bar.addPermanentWidget(label);
    return label;
}

void setText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

StatusLine::StatusLine(QStatusBar &bar, EditorControl &editor) : QObject(&bar), m_bar(bar), m_editor(editor)
{
    m_position = field(QStringLiteral("staPosition"), bar, messages::caretAt(9999999, 99999999));
    m_modified = field(QStringLiteral("staModified"), bar, messages::modified());
    m_encoding = field(QStringLiteral("staEncoding"), bar, QStringLiteral("UTF-8 (BOM付き)"));
    m_lineEnd = field(QStringLiteral("staLineEnd"), bar, QStringLiteral("CR LF"));
    m_kind = field(QStringLiteral("staKind"), bar, messages::pageKindClassic());
    // The field names the encoding and changes it, as in other editors.
    m_encoding->setCursor(Qt::PointingHandCursor);
    m_encoding->setToolTip(messages::encodingFieldTip());
    m_encoding->installEventFilter(this);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &StatusLine::refresh);
    connect(&editor, &EditorControl::caretMoved, this, &StatusLine::schedule);
    connect(&editor.textDocument(), &Document::textChanged, this, &StatusLine::schedule);
    connect(&editor.textDocument(), &Document::modificationChanged, this, &StatusLine::schedule);
    connect(&editor.textDocument(), &Document::encodingChanged, this, &StatusLine::schedule);
    // A flat position is never beyond the text position it stands for, so comparing it
    // with the reach errs on the side of reading again.
    connect(&editor.textDocument(), &Document::contentsChange, this, [this](const TextBuffer::Change &change) {
        if (change.position < m_kindReach)
            m_kindStale = true;
    });
    connect(&editor.textDocument(), &Document::textReset, this, [this] {
        m_kindStale = true;
        schedule();
    });
    // The window's caption names the document: a new name may make it a text document.
    connect(bar.window(), &QWidget::windowTitleChanged, this, &StatusLine::schedule);
    connect(&bar, &QStatusBar::messageChanged, this, &StatusLine::showWholeMessage);
    bar.installEventFilter(this);

    // Where the bar's messages go, which a load has no need of meanwhile.
    m_loadProgress = new QProgressBar(&bar);
    m_loadProgress->setObjectName(QStringLiteral("staLoadProgress"));
    // As wide as its text at the largest, beside the fields of the caret and the file.
    m_loadProgress->setFixedWidth(m_loadProgress->fontMetrics().horizontalAdvance(messages::loadProgress(1024, 1024)) + 24);
    m_loadCancel = new QPushButton(messages::loadCancel(), &bar);
    m_loadCancel->setObjectName(QStringLiteral("cmdLoadCancel"));
    m_loadCancel->setFixedWidth(m_loadCancel->fontMetrics().horizontalAdvance(messages::loadCancel()) + 24);
    // The keys stay with the editor, whose first screen may be scrolled and copied.
    m_loadCancel->setFocusPolicy(Qt::NoFocus);
    bar.addWidget(m_loadProgress);
    bar.addWidget(m_loadCancel);
    m_loadProgress->hide();
    m_loadCancel->hide();
    connect(m_loadCancel, &QPushButton::clicked, this, &StatusLine::loadCancelClicked);
    refresh();
}

namespace {

// The bar's range is an int; a file of up to the reader's gigabyte fits, counted in bytes.
int barValue(qint64 bytes)
{
    return int(std::clamp<qint64>(bytes, 0, std::numeric_limits<int>::max()));
}

// Done rounded down, so that the whole size shows only once all is read.
qint64 megabytesDone(qint64 bytes)
{
    return bytes / (1024 * 1024);
}

qint64 megabytesOf(qint64 bytes)
{
    return (bytes + 512 * 1024) / (1024 * 1024);
}

} // namespace

void StatusLine::showLoading(qint64 total)
{
    m_bar.clearMessage();
    setLoadProgress(0, total);
    m_loadProgress->show();
    m_loadCancel->show();
}

void StatusLine::setLoadProgress(qint64 done, qint64 total)
{
    m_loadProgress->setRange(0, barValue(total));
    m_loadProgress->setValue(barValue(std::min(done, total)));
    m_loadProgress->setFormat(messages::loadProgress(megabytesDone(done), megabytesOf(total)));
}

void StatusLine::hideLoading()
{
    m_loadProgress->hide();
    m_loadCancel->hide();
}

namespace {

// One refresh a frame at most: a held arrow key moves the caret faster than a screen
// shows it.
constexpr qint64 kFrameMs = 16;

} // namespace

void StatusLine::schedule()
{
    if (m_timer->isActive())
        return;
    const qint64 since = m_lastRefresh.isValid() ? m_lastRefresh.elapsed() : kFrameMs;
    m_timer->start(int(since >= kFrameMs ? 0 : kFrameMs - since));
}

bool StatusLine::pending() const
{
    return m_timer->isActive();
}

bool StatusLine::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden bar is not kept up to date; it catches up when it is shown.
    if (watched == &m_bar && event->type() == QEvent::Show)
        refresh();
    if (watched == &m_bar && event->type() == QEvent::Resize)
        showWholeMessage();
    if (watched == m_encoding && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_encoding->rect().contains(mouse->position().toPoint())) {
            emit encodingClicked();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void StatusLine::showWholeMessage()
{
    const QString text = m_bar.currentMessage();
    // The bar writes its text from 6 pixels in up to 2 short of its first field, cut
    // where it does not fit.
    int right = m_bar.width() - 12;
    for (const QLabel *field : {m_position, m_modified, m_encoding, m_lineEnd}) {
        if (field->isVisible())
            right = std::min(right, field->x() - 2);
    }
    const bool cut = m_bar.fontMetrics().horizontalAdvance(text) > right - 6;
    m_bar.setToolTip(cut ? text : QString());
}

void StatusLine::refresh()
{
    m_timer->stop();
    m_lastRefresh.start();
    if (!m_bar.isVisibleTo(m_bar.window()))
        return;
    const EditorControl::LineColumn at = m_editor.lineColumn(m_editor.caretPosition());
    setText(m_position, messages::caretAt(at.line, at.column));
    setText(m_encoding, encodingName(m_editor.encoding()));
    setText(m_lineEnd, lineEndName(m_editor.lineEnd()));
    setText(m_modified, m_editor.isModifiedFlag() ? messages::modified() : QString());
    Quon3 *window = qobject_cast<Quon3 *>(m_bar.window());
    const bool page = window && !isTextDocumentName(window->mainModule().GetCurrentFileName());
    if (page && m_kindStale) {
        m_html5 = documentKind(m_editor.textDocument().textTop(kDocumentKindTop), &m_kindReach) == DocumentKind::Html5;
        m_kindStale = false;
    }
    setText(m_kind, !page ? QString() : m_html5 ? messages::pageKindHtml5() : messages::pageKindClassic());
}

} // namespace vorni
