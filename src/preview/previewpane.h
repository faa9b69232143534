#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;

namespace vorni {

// The rendered page beside the source: a browser engine view behind a one-line note.
// It shows bytes it is handed, never a file of its own choosing, and it is only a
// viewer: links are handed back through linkActivated, everything else that would
// leave the page (navigation, new windows, form posts, files outside the document's
// folder) is refused. This header needs no engine headers, so the rest of the build
// does not either.
class PreviewPane : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewPane(QWidget *parent = nullptr);
    ~PreviewPane() override;

    // Why the engine cannot run here, or "" when it can. Checked before anything of
    // the engine is created, since a missing helper process would abort the program.
    static QString engineProblem();
    // Running as root, the engine's sandbox refuses to start: it is switched off
    // then, and only then. True when this run does so.
    static bool sandboxDisabledForRoot();

    // False when the engine could not start; the note then says why.
    bool isWorking() const { return m_engine != nullptr; }

    // Shows bytes as the page found at documentPath; its folder answers relative URLs.
    // textEncoding is the browser's guess for a page that declares no charset.
    void render(const QByteArray &bytes, const QString &documentPath, const QString &textEncoding);

    // The one line above the page; "" hides it.
    void setNote(const QString &text);
    QString note() const;

    // Runs script in the page and hands its result to done (on this thread).
    void runScript(const QString &script, std::function<void(const QVariant &)> done);
    // The page's view, for the keyboard and the mouse.
    QWidget *view() const;
    // Number of renders finished (successfully or not) since creation.
    int renderCount() const { return m_renderCount; }

signals:
    // A link the user followed in the page, as a file: URL for the document's own files.
    void linkActivated(const QUrl &url);
    void renderFinished(bool ok);

private:
    struct Engine;
    void renderFinishedByEngine(bool ok);
    void showNotes();

    QLabel *m_note = nullptr;
    std::unique_ptr<Engine> m_engine;
    QString m_baseNote;   // why the engine cannot run, or how it runs
    QString m_engineNote; // the engine stopped
    QString m_callerNote;
    int m_renderCount = 0;
};

// The file: URL a page URL of the pane stands for; other URLs as they are.
QUrl previewUrlToFileUrl(const QUrl &url);

} // namespace vorni
