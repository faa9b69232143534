#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>

namespace vorni {

// What the main window knows of the preview pane. The pane itself lives in a module
// of its own, loaded when it is first shown, so that a program that never shows it
// neither loads nor maps the browser engine.
class PreviewView : public QWidget
{
public:
    using QWidget::QWidget;
    ~PreviewView() override = default;

    // False when the engine could not start; the note then says why.
    virtual bool isWorking() const = 0;
    // Shows bytes as the page found at documentPath, read in textEncoding (a charset
    // name) whatever the page declares; its folder's files answer relative URLs. A bare
    // name stands for a document not saved yet, in an empty folder of the pane's own.
    virtual void render(const QByteArray &bytes, const QString &documentPath, const QString &textEncoding) = 0;
    // Folders whose files no page is ever given, wherever the document stands.
    virtual void setPrivateFolders(const QStringList &folders) = 0;
    // The one line above the page; "" hides the caller's part of it.
    virtual void setNote(const QString &text) = 0;
    virtual QString note() const = 0;
    // Runs script in the page and hands its result to done (on this thread).
    virtual void runScript(const QString &script, std::function<void(const QVariant &)> done) = 0;
    // The page's view, for the keyboard and the mouse; null when not working.
    virtual QWidget *view() const = 0;
    // Renders finished (successfully or not) since creation.
    virtual int renderCount() const = 0;
    // Called with each link the user follows in the page (a file: URL for the
    // document's own files); the page itself never goes there.
    virtual void setLinkHandler(std::function<void(const QUrl &)> handler) = 0;
};

// The module's one entry point.
using PreviewFactory = PreviewView *(*)(QWidget *parent);
inline constexpr const char *kPreviewFactoryName = "vorniCreatePreviewView";

} // namespace vorni
