#pragma once

#include "checker/checker.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

namespace vorni {

class CheckerPane;
class Quon3;

// Runs the checker over the editor's text and shows its findings in the pane under
// the editor. A check runs on a thread of its own over a copy of the text, so the
// editor never waits for it; a newer check cuts short one still running, whose
// findings are never shown. With live checking on, the text is checked again a
// moment after typing pauses, up to kLiveLimit. Remembers whether the pane is shown, its height and
// live checking.
class CheckerController : public QObject
{
    Q_OBJECT
public:
    // The pause in typing after which a live check starts.
    static constexpr int kPauseMs = 400;
    // Longer texts are checked only when asked to: the copy a check takes of them
    // would make the next key wait (some 5 ms a megabyte), as the preview's would.
    static constexpr qsizetype kLiveLimit = 2 * 1024 * 1024;
    // What runs a check on the pool's thread; checkPage unless a test says otherwise.
    using Runner = std::function<CheckReport(const CheckRequest &, const std::atomic_bool &cancel)>;

    explicit CheckerController(Quon3 &window);
    ~CheckerController() override;

    // Shows the pane and checks the current text.
    void checkNow();
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    bool isLive() const { return m_live; }
    // Whether typing checks again; setting it starts no check by itself.
    void setLive(bool live);
    // Puts the caret where the row's finding points, gives the editor the focus and
    // leaves the row selected.
    void activate(int row);
    // The row after (before) the selected one, round to the first (last).
    void goToNext();
    void goToPrevious();

    // Created on first showing; null before.
    CheckerPane *pane() const { return m_pane; }
    bool isChecking() const { return bool(m_cancel); }
    // Typing has been seen and a live check waits for the pause to end.
    bool isLiveCheckDue() const { return m_pause.isActive(); }
    void setRunner(Runner runner) { m_runner = std::move(runner); }
    // The document's name changed: another page, or references resolved elsewhere.
    void documentRenamed();

signals:
    // A check has been handed its copy of the text.
    void checkStarted();
    // The findings of a check are in the pane.
    void reportShown();

private:
    void start();
    void finished(quint64 id, const CheckReport &report);
    void documentChanged();
    // Live checking is on and the text too long for it; the pane says so.
    bool overLimit();
    void step(int by);
    void remember();

    Quon3 &m_window;
    CheckerPane *m_pane = nullptr;
    QTimer m_pause;
    bool m_shown = false;
    bool m_live = false;
    int m_height = 0;
    Runner m_runner;
    quint64 m_started = 0;
    // The running check's flag; null while none runs.
    std::shared_ptr<std::atomic_bool> m_cancel;
    QMetaObject::Connection m_changes;
};

} // namespace vorni
