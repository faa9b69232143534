#include "preview/previewpane.h"
#include "base/messages.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMimeDatabase>
#include <QMutex>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace vorni {

namespace {

// How far below the editor the page's render process runs. On a machine with few
// cores the engine, laying out a big page after each pause, would take the processor
// from the next keystroke; lowered, it uses only the time the editor leaves.
constexpr int kRendererNiceness = 10;

// Lowers every thread of the render process (Linux keeps a niceness per thread, and
// the process has started its threads by the time it is known).
void lowerRenderProcess(qint64 pid)
{
    if (pid <= 0)
        return;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids.isEmpty() ? QStringList{QString::number(pid)} : ids) {
        const id_t tid = id_t(id.toLongLong());
        errno = 0;
        const int now = getpriority(PRIO_PROCESS, tid);
        if (errno == 0 && now < kRendererNiceness)
            setpriority(PRIO_PROCESS, tid, kRendererNiceness);
    }
}

// The page comes from memory through a scheme of our own: a data URL (setContent)
// holds at most 2 MB after percent-encoding, which a page of a few hundred kilobytes
// already exceeds. The host form keeps relative URLs resolving as under file:.
const QByteArray kScheme = QByteArrayLiteral("vorni-preview");
const QString kHost = QStringLiteral("doc");

void registerScheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl pageUrl(const QString &path)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    url.setHost(kHost);
    url.setPath(QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath()));
    return url;
}

bool isPageUrl(const QUrl &url)
{
    return url.scheme() == QLatin1String(kScheme) && url.host() == kHost;
}

// True when path lies in folder or below it, after links are followed.
bool isInside(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    QFileInfo info(path);
    // A file that does not exist yet: judge by its folder, which must exist.
    const QString canonical = info.exists() ? info.canonicalFilePath()
                                            : QFileInfo(info.absolutePath()).canonicalFilePath() + QLatin1Char('/') + info.fileName();
    if (canonicalFolder.isEmpty() || canonical.isEmpty())
        return false;
    return canonical.startsWith(canonicalFolder + QLatin1Char('/'));
}

// What the engine may read, shared by the scheme handler and the request filter.
struct Sources
{
    QMutex mutex;
    QString documentPath;
    QString folder;
    QByteArray bytes;

    bool allowsFile(const QString &path)
    {
        QMutexLocker lock(&mutex);
        return isInside(path, folder);
    }
};

class PageSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    PageSchemeHandler(Sources &sources, QObject *parent) : QWebEngineUrlSchemeHandler(parent), m_sources(sources) {}

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        if (job->requestMethod() != "GET" || url.host() != kHost) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QString path = url.path();
        QByteArray bytes;
        bool isDocument = false;
        {
            QMutexLocker lock(&m_sources.mutex);
            if (path == m_sources.documentPath) {
                isDocument = true;
                bytes = m_sources.bytes;
            }
        }
        if (isDocument) {
            auto *buffer = new QBuffer;
            buffer->setData(bytes);
            buffer->open(QIODevice::ReadOnly);
            connect(job, &QObject::destroyed, buffer, &QObject::deleteLater);
            job->reply(QByteArrayLiteral("text/html"), buffer);
            return;
        }
        if (!m_sources.allowsFile(path)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        QFileInfo info(path);
        if (!info.isFile()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto *file = new QFile(path);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        connect(job, &QObject::destroyed, file, &QObject::deleteLater);
        job->reply(QMimeDatabase().mimeTypeForFile(info).name().toLatin1(), file);
    }

private:
    Sources &m_sources;
};

// Local files outside the document's folder stay unread, whatever the page asks for.
class LocalFileFilter : public QWebEngineUrlRequestInterceptor
{
public:
    LocalFileFilter(Sources &sources, QObject *parent) : QWebEngineUrlRequestInterceptor(parent), m_sources(sources) {}

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        if (url.isLocalFile() || url.scheme() == QLatin1String("file")) {
            if (!m_sources.allowsFile(url.toLocalFile()))
                info.block(true);
        } else if (isPageUrl(url)) {
            bool isDocument;
            {
                QMutexLocker lock(&m_sources.mutex);
                isDocument = url.path() == m_sources.documentPath;
            }
            if (!isDocument && !m_sources.allowsFile(url.path()))
                info.block(true);
        }
    }

private:
    Sources &m_sources;
};

class ViewerPage : public QWebEnginePage
{
public:
    ViewerPage(QWebEngineProfile *profile, PreviewPane &pane, QObject *parent)
        : QWebEnginePage(profile, parent), m_pane(pane)
    {
        // A target="_blank" link comes here rather than to acceptNavigationRequest.
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
            if (request.isUserInitiated() && userJustActed())
                m_pane.linkActivated(previewUrlToFileUrl(request.requestedUrl()));
        });
    }

    // The one main-frame load the pane itself asks for; anything else is refused.
    QUrl expected;
    // The engine calls a script's navigation a link click too: only one that follows
    // the user's own click or key in the view goes to the browser.
    QElapsedTimer lastUserInput;

    bool userJustActed() const { return lastUserInput.isValid() && lastUserInput.elapsed() < 1000; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (type == NavigationTypeLinkClicked) {
            // A jump within the page stays a jump within the page.
            if (isMainFrame && url.hasFragment()
                && url.adjusted(QUrl::RemoveFragment) == this->url().adjusted(QUrl::RemoveFragment))
                return true;
            if (userJustActed())
                m_pane.linkActivated(previewUrlToFileUrl(url));
            return false;
        }
        if (type == NavigationTypeFormSubmitted || type == NavigationTypeBackForward)
            return false;
        if (!isMainFrame)
            return type != NavigationTypeRedirect || isPageUrl(url) || !url.isLocalFile();
        return url.adjusted(QUrl::RemoveFragment) == expected;
    }

    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

    // The page is reloaded after every pause in typing: a box from its scripts would
    // pop up each time and take the keyboard from the editor.
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    PreviewPane &m_pane;
};

// Notes the user's clicks and keys on the view's drawing surface.
class UserInputWatch : public QObject
{
public:
    UserInputWatch(QElapsedTimer &last, QObject *parent) : QObject(parent), m_last(last) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            m_last.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QElapsedTimer &m_last;
};

QString sandboxNote()
{
    return messages::previewSandboxOff();
}

} // namespace

struct PreviewPane::Engine
{
    Sources sources;
    QWebEngineProfile *profile = nullptr;
    ViewerPage *page = nullptr;
    QWebEngineView *view = nullptr;
    QPointF scroll;
    bool loaded = false;

    ~Engine()
    {
        // The page must go before its profile.
        delete view;
        delete page;
        delete profile;
    }
};

QString PreviewPane::engineProblem()
{
    QString process = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (process.isEmpty())
        process = QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath)).filePath(QStringLiteral("QtWebEngineProcess"));
    const QFileInfo processInfo(process);
    if (!processInfo.isFile() || !processInfo.isExecutable())
        return messages::previewProcessMissing(QDir::toNativeSeparators(process));
    QString resources = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    if (resources.isEmpty())
        resources = QDir(QLibraryInfo::path(QLibraryInfo::DataPath)).filePath(QStringLiteral("resources"));
    const QString pak = QDir(resources).filePath(QStringLiteral("qtwebengine_resources.pak"));
    if (!QFileInfo(pak).isFile())
        return messages::previewResourcesMissing(QDir::toNativeSeparators(pak));
    return QString();
}

bool PreviewPane::sandboxDisabledForRoot()
{
    if (geteuid() != 0)
        return false;
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")
        && !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

PreviewPane::PreviewPane(QWidget *parent) : PreviewView(parent)
{
    setObjectName(QStringLiteral("PreviewPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("lblPreviewNote"));
    // Wrapped at the pane's width, and no say in it: a long line (a path in it) would
    // otherwise widen the pane until the editor beside it has no room.
    m_note->setWordWrap(true);
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_note->setMargin(3);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_note->hide();
    layout->addWidget(m_note);

    const bool rootRun = sandboxDisabledForRoot();
    const QString problem = engineProblem();
    if (!problem.isEmpty()) {
        m_baseNote = rootRun ? problem + QLatin1Char(' ') + sandboxNote() : problem;
        showNotes();
        layout->addStretch(1);
        return;
    }
    if (rootRun)
        m_baseNote = sandboxNote();

    registerScheme();
    // The page is composed into the view in memory rather than through GL. With GL the
    // view's every new picture of the page is drawn and read back on this thread, and
    // where GL is emulated in software (no GPU, a remote display) that is tens of
    // milliseconds a picture, which a key typed while the page updates waits for. The
    // scene graph's choice holds for the program's life: made here, before the engine
    // and its first window exist, it is the engine's too (it then composes in memory).
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_engine = std::make_unique<Engine>();
    Engine &e = *m_engine;
    // Off the record: cookies, storage and cache stay in memory.
    e.profile = new QWebEngineProfile(static_cast<QObject *>(nullptr));
    e.profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    e.profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    e.profile->installUrlSchemeHandler(kScheme, new PageSchemeHandler(e.sources, e.profile));
    e.profile->setUrlRequestInterceptor(new LocalFileFilter(e.sources, e.profile));

    e.page = new ViewerPage(e.profile, *this, nullptr);
    QWebEngineSettings *s = e.page->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    s->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // Each update is a load; the keyboard stays with the editor.
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

    e.view = new QWebEngineView(this);
    e.view->setObjectName(QStringLiteral("PreviewView"));
    e.view->setPage(e.page);
    e.view->setContextMenuPolicy(Qt::NoContextMenu);
    e.view->setAcceptDrops(false);
    // A window of its own: the engine's picture is composed there, and the main window
    // goes on drawing the editor straight to the screen. Without it every keystroke's
    // repaint would be composed through GL with the page, for as long as the program runs.
    e.view->setAttribute(Qt::WA_DontCreateNativeAncestors);
    e.view->setAttribute(Qt::WA_NativeWindow);
    layout->addWidget(e.view, 1);

    // The surface the engine draws on comes and goes with its render process.
    auto *watch = new UserInputWatch(e.page->lastUserInput, e.view);
    auto watchSurface = [view = e.view, watch] {
        if (QWidget *surface = view->focusProxy())
            surface->installEventFilter(watch);
    };
    watchSurface();
    connect(e.page, &QWebEnginePage::loadStarted, e.view, watchSurface);
    connect(e.page, &QWebEnginePage::loadFinished, this, [this](bool ok) { renderFinishedByEngine(ok); });
    // Known only once the process is up, and the engine itself raises the process's
    // main thread again when it shows a page: lowered as each page comes.
    auto lower = [page = e.page] { lowerRenderProcess(page->renderProcessPid()); };
    connect(e.page, &QWebEnginePage::loadStarted, this, lower);
    connect(e.page, &QWebEnginePage::loadFinished, this, lower);
    connect(e.page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                m_engine->loaded = false;
                m_engineNote = messages::previewEngineStopped(exitCode);
                showNotes();
            });
    showNotes();
}

PreviewPane::~PreviewPane() = default;

void PreviewPane::render(const QByteArray &bytes, const QString &documentPath, const QString &textEncoding)
{
    if (!m_engine)
        return;
    Engine &e = *m_engine;
    const QUrl url = pageUrl(documentPath);
    {
        QMutexLocker lock(&e.sources.mutex);
        e.sources.documentPath = url.path();
        e.sources.folder = QFileInfo(documentPath).absolutePath();
        e.sources.bytes = bytes;
    }
    e.page->settings()->setDefaultTextEncoding(textEncoding);
    e.scroll = e.page->scrollPosition();
    const bool samePage = e.loaded && e.page->expected == url;
    e.page->expected = url;
    // A reload of the same page keeps its scroll position, and the engine keeps the
    // old picture up until the new one is painted: no flash of an empty page.
    if (samePage)
        e.page->triggerAction(QWebEnginePage::Reload);
    else
        e.page->load(url);
}

void PreviewPane::renderFinishedByEngine(bool ok)
{
    Engine &e = *m_engine;
    if (ok) {
        e.loaded = true;
        // Where the engine's own restoring did not reach the old place (the page had
        // not grown far enough yet), put it there once the page is whole.
        if (e.scroll.y() > 0 || e.scroll.x() > 0)
            e.page->runJavaScript(QStringLiteral("if (window.scrollX === 0 && window.scrollY === 0) window.scrollTo(%1, %2);")
                                      .arg(e.scroll.x())
                                      .arg(e.scroll.y()));
        if (!m_engineNote.isEmpty()) {
            m_engineNote.clear();
            showNotes();
        }
    }
    ++m_renderCount;
}

void PreviewPane::setNote(const QString &text)
{
    m_callerNote = text;
    showNotes();
}

void PreviewPane::showNotes()
{
    QStringList parts;
    for (const QString *part : {&m_baseNote, &m_engineNote, &m_callerNote})
        if (!part->isEmpty())
            parts << *part;
    const QString line = parts.join(QLatin1Char(' '));
    m_note->setText(line);
    m_note->setVisible(!line.isEmpty());
}

QString PreviewPane::note() const
{
    return m_note->text();
}

void PreviewPane::runScript(const QString &script, std::function<void(const QVariant &)> done)
{
    if (!m_engine) {
        done(QVariant());
        return;
    }
    m_engine->page->runJavaScript(script, 0, std::move(done));
}

QWidget *PreviewPane::view() const
{
    return m_engine ? m_engine->view : nullptr;
}

QUrl previewUrlToFileUrl(const QUrl &url)
{
    if (!isPageUrl(url))
        return url;
    QUrl file = QUrl::fromLocalFile(url.path());
    file.setFragment(url.fragment());
    file.setQuery(url.query());
    return file;
}

} // namespace vorni

extern "C" Q_DECL_EXPORT vorni::PreviewView *vorniCreatePreviewView(QWidget *parent)
{
    return new vorni::PreviewPane(parent);
}
