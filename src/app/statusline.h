#pragma once

#include "file/textformat.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;

namespace vorni {

class EditorControl;

// The fields below the editor: the caret's line and column, the document's encoding
// and line ends, whether it has unsaved changes, and the markup a page takes (HTML5
// or classic; nothing for a text document). The kind is read again only after an edit
// within the part of the top that decided it, or a new document name. A status text
// that the bar cuts off stands whole in the bar's tooltip. A change of the editor is shown on
// the next turn of the event loop, or at the next frame when the fields were refreshed
// less than a frame ago, so a burst of changes costs one refresh a frame.
class StatusLine : public QObject
{
    Q_OBJECT
public:
    StatusLine(QStatusBar &bar, EditorControl &editor);

    // Brings the fields up to date now.
    void refresh();
    // True while a change waits to be shown.
    bool pending() const;

    // A file read in the background (app/backgroundload.h): its bytes done, and 中止
    // beside them. Shown from showLoading to hideLoading only.
    void showLoading(qint64 total);
    void setLoadProgress(qint64 done, qint64 total);
    void hideLoading();

signals:
    // The encoding field was clicked: the user asks to change the encoding.
    void encodingClicked();
    // 中止 was clicked while a file was read in the background.
    void loadCancelClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void schedule();
    void showWholeMessage();

    QStatusBar &m_bar;
    EditorControl &m_editor;
    QLabel *m_position = nullptr;
    QLabel *m_encoding = nullptr;
    QLabel *m_lineEnd = nullptr;
    QLabel *m_modified = nullptr;
    QLabel *m_kind = nullptr;
    QProgressBar *m_loadProgress = nullptr;
    QPushButton *m_loadCancel = nullptr;
    bool m_kindStale = true;
    bool m_html5 = false;
    // The kind depends on the text before this position alone.
    qsizetype m_kindReach = 0;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_lastRefresh;
};

} // namespace vorni
