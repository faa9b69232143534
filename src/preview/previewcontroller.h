#pragma once

#include <QObject>
#include <QTimer>

namespace vorni {

class PreviewView;
class Quon3;

// Keeps the preview pane beside the editor in step with the document: it creates the
// pane when it is first shown, follows the document's changes after a pause in typing,
// and remembers the pane's place and whether it is shown.
class PreviewController : public QObject
{
    Q_OBJECT
public:
    // Pages above this many bytes update only when asked to.
    static constexpr qsizetype kAutoUpdateLimit = 2 * 1024 * 1024;
    // The pause in typing after which the page follows.
    static constexpr int kPauseMs = 120;

    explicit PreviewController(Quon3 &window);
    ~PreviewController() override;

    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    // Renders the current text now, whatever its size.
    void updateNow();
    // The document's name changed: relative addresses now resolve elsewhere.
    void documentRenamed();
    // Created on first showing; null before.
    PreviewView *pane() const { return m_pane; }
    // An update waits for the pause in typing (or a new name) to end.
    bool updateScheduled() const { return m_pause.isActive() || m_renamed.isActive(); }
    // Pages handed to the pane since it was created.
    int renderRequests() const { return m_renderRequests; }

private:
    void documentChanged();
    void render(bool asked);
    // The note the pane shows; kLargeNote also hands the update the key it names.
    void setNote(const QString &note);
    void setOverLimit(bool over);
    void remember();

    Quon3 &m_window;
    PreviewView *m_pane = nullptr;
    QTimer m_pause;
    QTimer m_renamed;
    bool m_shown = false;
    // The page updates only when asked: Ctrl+F5 is the update's rather than phrase 5's.
    bool m_overLimit = false;
    int m_renderRequests = 0;
    QMetaObject::Connection m_changes;
};

} // namespace vorni
