#pragma once

#include "platform/textfile.h"

#include <QObject>
#include <QString>

class QLabel;
class QStatusBar;
class QTimer;

namespace vorni {

class EditorControl;

// The status bar's words for an encoding and a line-end style.
QString encodingName(TextEncoding encoding);
QString lineEndName(LineEnd lineEnd);

// The fields below the editor: the caret's line and column, the document's encoding
// and line ends, and whether it has unsaved changes. Every change of the editor asks
// for one refresh on the next turn of the event loop, so a burst of changes costs one.
class StatusLine : public QObject
{
    Q_OBJECT
public:
    StatusLine(QStatusBar &bar, EditorControl &editor);

    // Brings the fields up to date now.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void schedule();

    QStatusBar &m_bar;
    EditorControl &m_editor;
    QLabel *m_position = nullptr;
    QLabel *m_encoding = nullptr;
    QLabel *m_lineEnd = nullptr;
    QLabel *m_modified = nullptr;
    QTimer *m_timer = nullptr;
};

} // namespace vorni
