#pragma once

#include "harness.h"

#include "preview/previewcontroller.h"
#include "preview/previewview.h"

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>

namespace vorni::test {

QByteArray cp932(const QString &text);

// The settings the window keeps (the Harness points them at a folder of this run).
QSettings userSettings();

struct PreviewFixture;

// What the window finds at start.
struct PreviewSetup
{
    QString settingsFolder; // "" for settings of this window's own
    // The pane was shown when the program last ended: it comes up with the window.
    bool paneShownAtStart = false;
    // Run once the window exists, before the document is opened.
    std::function<void(PreviewFixture &)> beforeStart;
};

// A shown main window with a document opened from a site folder of its own, beside
// the program's folder rather than in it (the program's folder is never served).
struct PreviewFixture
{
    QTemporaryDir sites;
    QTemporaryDir ownSettings;
    Harness h;
    PreviewController *controller = nullptr;

    explicit PreviewFixture(const QByteArray &page = QByteArray("<html><body><p id=\"p\">abc</p></body></html>"),
                            const PreviewSetup &setup = PreviewSetup());
    ~PreviewFixture();

    // A file of the site folder, or beside it ("../name").
    QString sitePath(const QString &name) const;
    void writeSiteFile(const QString &name, const QByteArray &bytes) const;

    PreviewView *pane() const { return controller->pane(); }
    bool waitRender(int before, int timeoutMs = 15000);
    void showPane();
    // The script's value in the page, run to its end.
    QVariant js(const QString &script);
    // Waits until the page's script sets window.RESULT; returns it, or "" on timeout.
    QString waitResult(int timeoutMs = 15000);

private:
    Harness::Options optionsFor(const PreviewSetup &setup);
};

// A real key through the X server, as the user's keyboard would send it.
void pressKey(const char *key);
// Characters typed through the X server, one key event each.
void typeKeys(const QString &text);

// The engine's render processes started for this program.
QList<qint64> renderProcesses();

} // namespace vorni::test
