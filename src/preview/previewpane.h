#pragma once

#include "preview/previewview.h"

#include <memory>

class QLabel;

namespace vorni {

// The rendered page beside the source: a browser engine view behind a one-line note.
// It shows bytes it is handed, never a file of its own choosing, and it is only a
// viewer: links are handed back through linkActivated, everything else that would
// leave the page (navigation, new windows, form posts) is refused. The page shows the
// files of its folder but reads none of them, and reaches neither this machine nor its
// network (pageaccess.h has the rules). This header needs no engine headers, so the
// rest of the build does not either.
class PreviewPane : public PreviewView
{
public:
    explicit PreviewPane(QWidget *parent = nullptr);
    ~PreviewPane() override;

    // Why the engine cannot run here, or "" when it can. Checked before anything of
    // the engine is created, since a missing helper process would abort the program.
    static QString engineProblem();
    // Running as root, the engine's sandbox refuses to start: it is switched off
    // then, and only then. True when this run does so.
    static bool sandboxDisabledForRoot();

    bool isWorking() const override { return m_engine != nullptr; }
    void render(const QByteArray &bytes, const QString &documentPath, const QString &textEncoding) override;
    void setPrivateFolders(const QStringList &folders) override;
    void setNote(const QString &text) override;
    QString note() const override;
    void runScript(const QString &script, std::function<void(const QVariant &)> done) override;
    QWidget *view() const override;
    int renderCount() const override { return m_renderCount; }
    void setLinkHandler(std::function<void(const QUrl &)> handler) override { m_linkHandler = std::move(handler); }

    // A link the user followed in the page.
    void linkActivated(const QUrl &url)
    {
        if (m_linkHandler)
            m_linkHandler(url);
    }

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
    std::function<void(const QUrl &)> m_linkHandler;
};

// The file: URL a page URL of the pane stands for; other URLs as they are.
QUrl previewUrlToFileUrl(const QUrl &url);

} // namespace vorni
