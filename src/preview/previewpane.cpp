#include "preview/previewpane.h"
#include "base/messages.h"
#include "preview/pageaccess.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QMutex>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QPointer>
#include <QSGRendererInterface>
#include <QTemporaryDir>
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
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
// The page's own files come through a second scheme: another origin, and an opaque
// one for every document it serves. The engine refuses fetch() of both schemes and any
// other read of a file crosses origins, so a page shows its images, style sheets,
// scripts and frames but reads none of them. Style sheets are the exception: the engine
// lets a page read the rules of every sheet our schemes give, whatever the origin, so a
// sheet is given under file: instead (which the page's scheme may show), through a link
// standing for the folder; the engine's own file loading keeps such a sheet's rules from
// the page, and the images, fonts and sheets it names come the same way.
const QByteArray kPageScheme = QByteArrayLiteral("vorni-preview");
const QByteArray kFileScheme = QByteArrayLiteral("vorni-file");
const QString kHost = QStringLiteral("doc");

// A port of this machine that refuses every connection: bound and never listened on,
// for as long as the program runs, so that nothing else takes it. 0 where none is had.
quint16 refusingPort()
{
    static const quint16 port = [] {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return quint16(0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0
            || getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
            close(fd);
            return quint16(0);
        }
        return ntohs(address.sin_port);
    }();
    return port;
}

// A peer connection's TCP (ICE-TCP, TURN over TCP) passes no request filter: the
// engine opens it itself, to any address a page names, through the proxy it would
// take for https://address:port. So every https address goes to a proxy at a port
// that refuses, but for the public address blocks and the names of the world, which
// go direct (the request filter still judges every request of the page by its name).
// The loopback, which the engine never sends through a proxy of its own accord, goes
// there too. Names of the world are those with a letter after a dot: never an IP
// address in the form the engine writes it.
QList<QByteArray> peerTcpFlags()
{
    const quint16 port = refusingPort();
    if (port == 0)
        return {QByteArrayLiteral("--force-webrtc-ip-handling-policy=disable_non_proxied_udp")};
    QStringList direct{QStringLiteral("<-loopback>")};
    for (char c = 'a'; c <= 'z'; ++c)
        direct << QStringLiteral("*.*%1*").arg(QLatin1Char(c));
    direct << LocalHosts::ofThisMachine().publicRanges();
    return {QByteArrayLiteral("--force-webrtc-ip-handling-policy=disable_non_proxied_udp"),
            "--proxy-server=https=127.0.0.1:" + QByteArray::number(port),
            "--proxy-bypass-list=" + direct.join(QLatin1Char(';')).toLatin1()};
}

// What the engine is told before it starts, for every page: no script reads back the
// pixels of a canvas (the engine counts our schemes' images as its page's own, so a
// local image drawn there would be readable), none decodes them another way (video
// frames), and none talks to anything the request filter does not see (WebTransport,
// peer connections over UDP, or over TCP to this machine or its network).
void setPageFlags()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QByteArray blinkOff = QByteArrayLiteral("WebCodecs,WebTransport");
    QList<QByteArray> flags;
    for (const QByteArray &flag : qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ')) {
        if (flag.startsWith("--disable-blink-features="))
            blinkOff += ',' + flag.mid(int(qstrlen("--disable-blink-features=")));
        else if (flag.startsWith("--proxy-") || flag == "--no-proxy-server")
            continue; // the proxy is ours
        else if (!flag.isEmpty())
            flags << flag;
    }
    flags << QByteArrayLiteral("--disable-reading-from-canvas") << "--disable-blink-features=" + blinkOff << peerTcpFlags();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(' '));
}

QLoggingCategory::CategoryFilter g_rulesFilter = nullptr;

void withoutEngineReport(QLoggingCategory *category)
{
    g_rulesFilter(category);
    if (qstrcmp(category->categoryName(), "qt.webenginecontext") == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

// The engine's report of its start (qt.webenginecontext, on unless the rules say
// otherwise) reads the format of the program's shared GL context without asking whether
// there is one: in Qt 6.4 it crashes where there is none, and the program makes none
// (it would load the GL driver into every start). The report stays off, whatever the
// rules say; warnings still come, among them two that say there is no shared context
// and no GL to draw with: the engine draws without (see the scene graph's choice below).
void keepEngineReportOff()
{
    if (g_rulesFilter || QOpenGLContext::globalShareContext())
        return;
    // A filter is run over every category as it is installed, before the one it
    // replaces is known: that one is taken out first behind a filter that changes nothing.
    g_rulesFilter = QLoggingCategory::installFilter([](QLoggingCategory *) {});
    QLoggingCategory::installFilter(withoutEngineReport);
}

void registerSchemes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QWebEngineUrlScheme page(kPageScheme);
    page.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    page.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(page);
    QWebEngineUrlScheme files(kFileScheme);
    files.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    files.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::NoAccessAllowed);
    QWebEngineUrlScheme::registerScheme(files);
}

QUrl pageUrl(const QString &path)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(kPageScheme));
    url.setHost(kHost);
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

bool isPageUrl(const QUrl &url)
{
    return url.scheme() == QLatin1String(kPageScheme) && url.host() == kHost;
}

bool isFileUrl(const QUrl &url)
{
    return url.scheme() == QLatin1String(kFileScheme) && url.host() == kHost;
}

// The local path an address of either scheme names, every escape undone.
QString localPath(const QUrl &url)
{
    return url.path(QUrl::FullyDecoded);
}

// What the engine may be given, shared by the scheme handlers and the request filter.
struct Sources
{
    QMutex mutex;
    QString documentPath;
    QByteArray bytes;
    QByteArray contentType;
    QString folder;
    QStringList privateFolders;
    LocalHosts hosts{{}, {}};
    // The link that stands for the folder under file:, or "" where there is none.
    QString sheetRoot;

    // The file to serve for a path, or "".
    QString servable(const QString &path)
    {
        QMutexLocker lock(&mutex);
        return servableFile(path, folder, privateFolders);
    }
    bool isDocument(const QString &path)
    {
        QMutexLocker lock(&mutex);
        return path == documentPath;
    }
    // The path under the folder's link for a path in the folder, or "".
    QString sheetPath(const QString &path)
    {
        QMutexLocker lock(&mutex);
        const QString under = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        return sheetRoot.isEmpty() || !path.startsWith(under) ? QString() : sheetRoot + QLatin1Char('/') + path.mid(under.size());
    }
    // The path in the folder a path under the folder's link stands for, or "".
    QString pathOfSheetPath(const QString &path)
    {
        QMutexLocker lock(&mutex);
        if (sheetRoot.isEmpty() || !path.startsWith(sheetRoot + QLatin1Char('/')))
            return QString();
        const QString under = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        return under + path.mid(sheetRoot.size() + 1);
    }
    bool isLocal(const QString &host)
    {
        QMutexLocker lock(&mutex);
        return hosts.contains(host);
    }
};

QMimeType mimeTypeOf(const QString &file)
{
    return QMimeDatabase().mimeTypeForFile(file);
}

void replyWith(QWebEngineUrlRequestJob *job, const QByteArray &contentType, QIODevice *device)
{
    QObject::connect(job, &QObject::destroyed, device, &QObject::deleteLater);
    job->reply(contentType, device);
}

// The page itself, from memory, in the editor's encoding whatever it declares. Any
// other address of its origin stands for a file of the folder, which only the files'
// origin serves.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    PageSchemeHandler(Sources &sources, QObject *parent) : QWebEngineUrlSchemeHandler(parent), m_sources(sources) {}

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        if (job->requestMethod() != "GET" || !isPageUrl(url)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        QByteArray bytes, contentType;
        bool isDocument = false;
        {
            QMutexLocker lock(&m_sources.mutex);
            if (localPath(url) == m_sources.documentPath) {
                isDocument = true;
                bytes = m_sources.bytes;
                contentType = m_sources.contentType;
            }
        }
        if (!isDocument) {
            // A style sheet goes through the folder's link under file:, anything else
            // to the files' origin.
            const QString path = localPath(url);
            const QString sheet = m_sources.sheetPath(path);
            const QString servable = sheet.isEmpty() ? QString() : m_sources.servable(path);
            if (!servable.isEmpty() && typeFitsUse(mimeTypeOf(servable), PageUse::StyleSheet)) {
                job->redirect(QUrl::fromLocalFile(sheet));
                return;
            }
            QUrl file = url;
            file.setScheme(QString::fromLatin1(kFileScheme));
            file.setQuery(QString());
            file.setFragment(QString());
            job->redirect(file);
            return;
        }
        auto *buffer = new QBuffer;
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        replyWith(job, contentType, buffer);
    }

private:
    Sources &m_sources;
};

class FileSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    FileSchemeHandler(Sources &sources, QObject *parent) : QWebEngineUrlSchemeHandler(parent), m_sources(sources) {}

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        const QString path = job->requestMethod() == "GET" && isFileUrl(url) ? m_sources.servable(localPath(url)) : QString();
        if (path.isEmpty()) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        auto *file = new QFile(path);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        replyWith(job, mimeTypeOf(path).name().toLatin1(), file);
    }

private:
    Sources &m_sources;
};

// What a request for a local file is for, when a page may make it at all.
std::optional<PageUse> useOf(QWebEngineUrlRequestInfo::ResourceType type)
{
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeObject:
        return PageUse::Frame;
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
        return PageUse::StyleSheet;
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
        return PageUse::Script;
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        return PageUse::Image;
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
        return PageUse::Font;
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        return PageUse::Media;
    default:
        // Fetches, workers, prefetches, beacons, reports and the main frame.
        return std::nullopt;
    }
}

// Every request of the page passes here: local files only as what they are and where
// the rules allow, the web but not this machine or its network, nothing else.
class RequestFilter : public QWebEngineUrlRequestInterceptor
{
public:
    RequestFilter(Sources &sources, QObject *parent) : QWebEngineUrlRequestInterceptor(parent), m_sources(sources) {}

    void interceptRequest(QWebEngineUrlRequestInfo &info) override { info.block(!allows(info)); }

private:
    bool allows(const QWebEngineUrlRequestInfo &info)
    {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ws")
            || scheme == QLatin1String("wss"))
            return !m_sources.isLocal(url.host());
        if (isPageUrl(url))
            return info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame || m_sources.isDocument(localPath(url));
        if (isFileUrl(url)) {
            const std::optional<PageUse> use = useOf(info.resourceType());
            const QString file = use ? m_sources.servable(localPath(url)) : QString();
            if (file.isEmpty() || !typeFitsUse(mimeTypeOf(file), *use))
                return false;
            return true;
        }
        if (url.isLocalFile()) {
            // Only through the folder's link, and only what a style sheet takes in.
            const std::optional<PageUse> use = useOf(info.resourceType());
            if (!use || (*use != PageUse::StyleSheet && *use != PageUse::Image && *use != PageUse::Font))
                return false;
            const QString path = m_sources.pathOfSheetPath(localPath(url));
            const QString file = path.isEmpty() ? QString() : m_sources.servable(path);
            return !file.isEmpty() && typeFitsUse(mimeTypeOf(file), *use);
        }
        // In the page itself, not fetched; file:, qrc: and anything else are not the page's.
        return scheme == QLatin1String("data") || scheme == QLatin1String("blob") || scheme == QLatin1String("about");
    }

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
            return type != NavigationTypeRedirect || isPageUrl(url) || isFileUrl(url) || !url.isLocalFile();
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

// Watches the surfaces the engine draws the page on (one for each render process):
// notes the user's clicks and keys there, and keeps the keyboard where the user put
// it. A surface takes the focus from a click, or back when its window is active
// again; never because the engine or a script of the page asks for it.
class SurfaceWatch : public QObject
{
public:
    SurfaceWatch(QWidget *pane, QElapsedTimer &last, QObject *parent) : QObject(parent), m_pane(pane), m_last(last)
    {
        // Called once the widgets have had their focus events, whose reason said
        // whether the change was the user's.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
            for (QWidget *w : {old, now})
                if (w && !m_pane->isAncestorOf(w) && w->window() == m_pane->window())
                    m_outside = w;
            const bool unwanted = m_unwanted;
            m_unwanted = false;
            if (unwanted && now && m_pane->isAncestorOf(now) && !(old && m_pane->isAncestorOf(old)))
                giveBack();
        });
    }

    // The view: its surfaces are watched as they come.
    void watchView(QWidget *view)
    {
        view->installEventFilter(this);
        if (QWidget *surface = view->focusProxy())
            surface->installEventFilter(this);
    }

    // Gives the keyboard back to the widget outside the pane that had it last.
    void giveBack()
    {
        if (m_outside && QApplication::focusWidget() != m_outside)
            m_outside->setFocus(Qt::OtherFocusReason);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                child->installEventFilter(this);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            m_last.start();
            break;
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            m_unwanted = reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason;
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    QWidget *m_pane;
    QElapsedTimer &m_last;
    QPointer<QWidget> m_outside;
    bool m_unwanted = false;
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
    SurfaceWatch *watch = nullptr;
    // Where a document not saved yet stands: empty, and the pane's alone.
    std::unique_ptr<QTemporaryDir> emptyFolder;
    // Where the link for the folder's style sheets stands; a new one for each folder.
    std::unique_ptr<QTemporaryDir> sheetLinks;
    QString sheetLink;
    QString sheetLinkFolder;
    int sheetLinkCount = 0;
    QPointF scroll;
    bool loaded = false;

    ~Engine()
    {
        // The page must go before its profile.
        delete view;
        delete page;
        delete profile;
        // The link goes by itself, before its folder: nothing it leads to is touched.
        if (!sheetLink.isEmpty())
            QFile::remove(sheetLink);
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

    setPageFlags();
    registerSchemes();
    keepEngineReportOff();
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
    e.profile->installUrlSchemeHandler(kPageScheme, new PageSchemeHandler(e.sources, e.profile));
    e.profile->installUrlSchemeHandler(kFileScheme, new FileSchemeHandler(e.sources, e.profile));
    e.profile->setUrlRequestInterceptor(new RequestFilter(e.sources, e.profile));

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
    // WebGL would read a local image's pixels back, whatever the canvas rule says.
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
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
    e.watch = new SurfaceWatch(this, e.page->lastUserInput, e.view);
    e.watch->watchView(e.view);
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
                // The surface that had the keyboard (after a click) goes with the process.
                if (isAncestorOf(QApplication::focusWidget()))
                    m_engine->watch->giveBack();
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
    QString path, folder;
    if (QDir::isAbsolutePath(documentPath)) {
        path = QDir::cleanPath(QDir::fromNativeSeparators(documentPath));
        folder = QFileInfo(path).absolutePath();
    } else {
        if (!e.emptyFolder)
            e.emptyFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vorni-preview-XXXXXX"));
        folder = e.emptyFolder->isValid() ? e.emptyFolder->path() : QString();
        path = (folder.isEmpty() ? QStringLiteral("/") : folder + QLatin1Char('/')) + QFileInfo(documentPath).fileName();
    }
    const QUrl url = pageUrl(path);
    if (folder != e.sheetLinkFolder) {
        // A request for the old folder's link that comes late finds nothing.
        if (!e.sheetLink.isEmpty())
            QFile::remove(e.sheetLink);
        e.sheetLink.clear();
        e.sheetLinkFolder = folder;
        if (!e.sheetLinks)
            e.sheetLinks = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vorni-sheets-XXXXXX"));
        const QString link = e.sheetLinks->isValid() ? e.sheetLinks->filePath(QString::number(++e.sheetLinkCount)) : QString();
        if (!folder.isEmpty() && !link.isEmpty() && QFile::link(folder, link))
            e.sheetLink = link;
    }
    // The machine's addresses change with its networks: taken afresh for each page.
    LocalHosts hosts = LocalHosts::ofThisMachine();
    {
        QMutexLocker lock(&e.sources.mutex);
        e.sources.documentPath = localPath(url);
        e.sources.folder = folder;
        e.sources.bytes = bytes;
        e.sources.contentType = textEncoding.isEmpty() ? QByteArrayLiteral("text/html")
                                                       : QByteArrayLiteral("text/html; charset=") + textEncoding.toLatin1();
        e.sources.hosts = std::move(hosts);
        e.sources.sheetRoot = e.sheetLink;
    }
    // Frames and other documents of the folder that declare nothing.
    e.page->settings()->setDefaultTextEncoding(textEncoding);
    e.scroll = e.page->scrollPosition();
    // A page that gave itself another address (history.pushState) is loaded afresh:
    // a reload would ask for that address, which is not the document's.
    const bool samePage = e.loaded && e.page->expected == url && e.page->url().adjusted(QUrl::RemoveFragment) == url;
    e.page->expected = url;
    // A reload of the same page keeps its scroll position, and the engine keeps the
    // old picture up until the new one is painted: no flash of an empty page.
    if (samePage)
        e.page->triggerAction(QWebEnginePage::Reload);
    else
        e.page->load(url);
}

void PreviewPane::setPrivateFolders(const QStringList &folders)
{
    if (!m_engine)
        return;
    QMutexLocker lock(&m_engine->sources.mutex);
    m_engine->sources.privateFolders = folders;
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
    if (!isPageUrl(url) && !isFileUrl(url))
        return url;
    QUrl file = QUrl::fromLocalFile(localPath(url));
    file.setFragment(url.fragment());
    file.setQuery(url.query());
    return file;
}

} // namespace vorni

extern "C" Q_DECL_EXPORT vorni::PreviewView *vorniCreatePreviewView(QWidget *parent)
{
    return new vorni::PreviewPane(parent);
}
