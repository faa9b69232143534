#pragma once

#include "app/quon3.h"
#include "fakeplatform.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <memory>

namespace vorni::test {

// A real main window over scripted fakes, with its own program folder. The template
// written there is CP932 with CR LF line ends unless a test says otherwise.
class Harness
{
public:
    struct Options
    {
        bool withTemplate = true;
        QByteArray templateBytes = QByteArray("<html>\r\n<body>\r\n</body>\r\n</html>\r\n");
        // Qt's own message boxes and input prompt instead of the fakes (fakes().messages
        // and fakes().prompt are then null), for the tests that watch them under a real
        // window manager.
        bool realMessages = false;
        // Qt's own file and colour pickers instead of the fake (fakes().pickers is then
        // null).
        bool realPickers = false;
        // Where the window keeps its settings; "" for a fresh folder of its own.
        QString settingsFolder;
    };

    Harness();
    explicit Harness(const Options &options);
    ~Harness();

    // Main's steps without showing the window. A large file, read in the background
    // (app/backgroundload.h), is waited for: the whole text is there afterwards, as it
    // is for a small one. (Tests of the wait itself call Quon3::startup.)
    void start(const QString &argumentText = QString());

    Quon3 &window() { return *m_window; }
    EditorControl &editor() { return m_window->editor(); }
    FakePlatform &fakes() { return m_fakes; }
    QString folder() const { return m_dir.path(); }
    // Where in-place saves keep their copies for this window (never the user's cache).
    QString recoveryFolder() const { return m_cache.filePath(QStringLiteral("recovery")); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    void writeFile(const QString &name, const QByteArray &bytes) const;
    QByteArray readFile(const QString &name) const;

    // Replaces the document's text (CR LF line ends) and puts the caret at 0. The
    // modified flag is cleared afterwards.
    void setText(const QString &text);
    // Selects length characters from start (editor positions).
    void select(qsizetype start, qsizetype length);

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_cache;
    QTemporaryDir m_settings;
    FakePlatform m_fakes{};
    std::unique_ptr<Quon3> m_window;
};

// The undo steps the editor holds: undone one by one, then all done again, the
// selection put back as it was.
inline int undoSteps(EditorControl &e)
{
    const qsizetype anchor = e.anchorFlat();
    const qsizetype caret = e.caretFlat();
    int steps = 0;
    for (; e.CanUndo(); ++steps)
        e.Undo();
    for (int i = 0; i < steps; ++i)
        e.Redo();
    e.selectFlat(anchor, caret);
    return steps;
}

} // namespace vorni::test
