#include "app/statusline.h"

#include "platform/editorcontrol.h"

#include <QEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

namespace vorni {

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Cp932: return QStringLiteral("Shift_JIS");
    case TextEncoding::Utf8: return QStringLiteral("UTF-8");
    case TextEncoding::Utf8Bom: return QStringLiteral("UTF-8 (BOM付き)");
    case TextEncoding::EucJp: return QStringLiteral("EUC-JP");
    case TextEncoding::Iso2022Jp: return QStringLiteral("ISO-2022-JP");
    }
    return QString();
}

QString lineEndName(LineEnd lineEnd)
{
    switch (lineEnd) {
    case LineEnd::CrLf: return QStringLiteral("CR+LF");
    case LineEnd::Lf: return QStringLiteral("LF");
    case LineEnd::Cr: return QStringLiteral("CR");
    }
    return QString();
}

namespace {

QLabel *field(const QString &name, QStatusBar &bar, bool stretch)
{
    auto *label = new QLabel(&bar);
    label->setObjectName(name);
    label->setContentsMargins(6, 0, 6, 0);
    if (stretch)
        bar.addWidget(label, 1);
    else
        bar.addPermanentWidget(label);
    return label;
}

} // namespace

StatusLine::StatusLine(QStatusBar &bar, EditorControl &editor) : QObject(&bar), m_bar(bar), m_editor(editor)
{
    m_position = field(QStringLiteral("staPosition"), bar, true);
    m_modified = field(QStringLiteral("staModified"), bar, false);
    m_encoding = field(QStringLiteral("staEncoding"), bar, false);
    m_lineEnd = field(QStringLiteral("staLineEnd"), bar, false);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &StatusLine::refresh);
    connect(&editor, &QPlainTextEdit::cursorPositionChanged, this, &StatusLine::schedule);
    connect(editor.document(), &QTextDocument::contentsChanged, this, &StatusLine::schedule);
    connect(editor.document(), &QTextDocument::modificationChanged, this, &StatusLine::schedule);
    bar.installEventFilter(this);
    refresh();
}

void StatusLine::schedule()
{
    if (!m_timer->isActive())
        m_timer->start();
}

bool StatusLine::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden bar is not kept up to date; it catches up when it is shown.
    if (watched == &m_bar && event->type() == QEvent::Show)
        refresh();
    return QObject::eventFilter(watched, event);
}

void StatusLine::refresh()
{
    m_timer->stop();
    if (!m_bar.isVisibleTo(m_bar.window()))
        return;
    const EditorControl::LineColumn at = m_editor.lineColumn(m_editor.fromQt(m_editor.textCursor().position()));
    m_position->setText(QStringLiteral("%1 行、%2 列").arg(at.line).arg(at.column));
    m_encoding->setText(encodingName(m_editor.encoding()));
    m_lineEnd->setText(lineEndName(m_editor.lineEnd()));
    m_modified->setText(m_editor.isModifiedFlag() ? QStringLiteral("変更あり") : QString());
}

} // namespace vorni
