#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace vorni {
class EditorControl;
class Quon3;
} // namespace vorni

namespace vorni::bench {

// A key's press and release sent to w; no event is processed after them.
void sendKey(QWidget *w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = QString());

// Whether an editor has its document in and is ready for the user: the whole text
// there (textLength editor positions), and a key typed at the caret taken and painted.
// It asks only the editor contract and sends key events, so that it holds for any engine
// under the document, one that loads in the background included.
class ReadyProbe : public QObject
{
public:
    ReadyProbe(EditorControl &editor, qsizetype textLength);
    ~ReadyProbe() override;
    // Steps on after events were processed; true once ready.
    bool poll();
    // Takes the key away again and clears the modified flag: after the time is taken.
    void finish();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EditorControl &m_editor;
    qsizetype m_length;
    int m_paints = 0;
    int m_paintsAtKey = -1;
    bool m_ready = false;
};

// Processes events until done(), waking at least every few milliseconds; false when
// timeoutMs passed first.
bool waitFor(const std::function<bool()> &done, int timeoutMs);

// Processes events until the window's document is all in (a large file is read in
// the background): what a case that works on the text waits for after an open.
void waitUntilLoaded(Quon3 &window);

// Opens path through the open command and waits until it is ready: the milliseconds
// from the command to ready, or -1 when it was not ready within timeoutMs or refused()
// became true first (a message shown instead).
double openUntilReady(Quon3 &window, const QString &path, qsizetype textLength,
                      const std::function<bool()> &refused = {}, int timeoutMs = 300000);

} // namespace vorni::bench
