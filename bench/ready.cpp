/*
 * Finds out when an editor has its document and reacts to keys, and times an open up to that
 * point. ReadyProbe counts paints through an event filter while poll() moves from waiting for the
 * length, to a typed key, to a paint after it. Events must be processed between polls, or that
 * paint cannot arrive.
 */
#include "ready.h"

#include "app/quon3.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

namespace vorni::bench {

void sendKey(QWidget *w, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

ReadyProbe::ReadyProbe(EditorControl &editor, qsizetype textLength) : m_editor(editor), m_length(textLength)
{
    m_editor.viewport()->installEventFilter(this);
}

ReadyProbe::~ReadyProbe()
{
    m_editor.viewport()->removeEventFilter(this);
}

bool ReadyProbe::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        ++m_paints;
    return false;
}

bool ReadyProbe::poll()
{
    if (m_ready)
        return true;
    if (m_paintsAtKey < 0) {
        if (m_editor.TextLength() != m_length)
            return false;
        // A view still taking the file in may refuse keys: tried again at the next poll.
        sendKey(&m_editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        // For a document of 1000 positions, only 1001 shows that the key was taken.
        if (m_editor.TextLength() != m_length + 1)
            return false;
        m_paintsAtKey = m_paints;
        return false;
    }
    m_ready = m_paints > m_paintsAtKey;
    return m_ready;
}

void ReadyProbe::finish()
{
    // Without an accepted key there is nothing to take back, and a Backspace could delete the
    // document's own text.
    if (m_paintsAtKey >= 0) {
        sendKey(&m_editor, Qt::Key_Backspace);
        m_editor.clearModified();
        QApplication::processEvents();
    }
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    // The wait below blocks until an event comes; this timer supplies one, so done() and the
    // timeout are still checked when nothing else happens.
    QTimer tick;
    tick.start(5);
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void waitUntilLoaded(Quon3 &window)
{
    waitFor([&window] { return !window.isLoading(); }, 300000);
}

double openUntilReady(Quon3 &window, const QString &path, qsizetype textLength, const std::function<bool()> &refused,
                      int timeoutMs)
{
    ReadyProbe probe(window.editor(), textLength);
    QElapsedTimer t;
    t.start();
    window.mainModule().OpenDocument(path);
    // waitFor() also succeeds on a refusal, so poll() is asked again to tell the two apart; once
    // ready, it stays true.
    const bool ready = waitFor([&] { return probe.poll() || (refused && refused()); }, timeoutMs) && probe.poll();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    probe.finish();
    if (!ready || window.editor().TextLength() != textLength)
        return -1;
    return ms;
}

} // namespace vorni::bench
