#include "preview/previewcontroller.h"
#include "base/messages.h"
#include "file/charset.h"
#include "file/textwriter.h"

#include "app/install.h"
#include "app/quon3.h"
#include "preview/previewview.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLibrary>
#include <QVBoxLayout>
#include <QFileInfo>
#include <QSettings>
#include <QSplitter>

namespace vorni {

namespace {

QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorni"), QStringLiteral("Vorni"));
}

const QString kShownKey = QStringLiteral("Preview/Shown");
const QString kSplitterKey = QStringLiteral("Preview/Splitter");


const QString kLargeNote = messages::previewOnlyOnUpdate();

// The phrase whose key (Ctrl+F5) the large note tells the user to press for the update.
const QString kKeyOwner = QStringLiteral("mnuPiece(4)");

// Stands in for the pane when its module cannot be loaded: one line, and nothing else.
class PreviewFailure : public PreviewView
{
public:
    PreviewFailure(const QString &why, QWidget *parent) : PreviewView(parent)
    {
        setObjectName(QStringLiteral("PreviewPane"));
        auto *layout = new QVBoxLayout(this);
        m_note = new QLabel(why, this);
        m_note->setObjectName(QStringLiteral("lblPreviewNote"));
        m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // As the pane's own note: wrapped, never widening the pane.
        m_note->setWordWrap(true);
        m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(m_note);
        layout->addStretch(1);
    }
    bool isWorking() const override { return false; }
    void render(const QByteArray &, const QString &, const QString &) override {}
    void setPrivateFolders(const QStringList &) override {}
    void setNote(const QString &) override {}
    QString note() const override { return m_note->text(); }
    void runScript(const QString &, std::function<void(const QVariant &)> done) override { done(QVariant()); }
    QWidget *view() const override { return nullptr; }
    int renderCount() const override { return 0; }
    void setLinkHandler(std::function<void(const QUrl &)>) override {}

private:
    QLabel *m_note;
};

PreviewView *createPane(QWidget *parent)
{
    // Never unloaded: the engine's threads live as long as the program.
    static QLibrary module;
    static PreviewFactory factory = nullptr;
    if (!factory) {
        module.setFileName(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libvorni-preview.so")));
        if (module.load())
            factory = reinterpret_cast<PreviewFactory>(module.resolve(kPreviewFactoryName));
        if (!factory)
            return new PreviewFailure(messages::previewModuleMissing(module.errorString()), parent);
    }
    return factory(parent);
}

} // namespace

PreviewController::PreviewController(Quon3 &window) : QObject(&window), m_window(window)
{
    setObjectName(QStringLiteral("PreviewController"));
    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMs);
    connect(&m_pause, &QTimer::timeout, this, [this] { render(false); });
    m_renamed.setSingleShot(true);
    m_renamed.setInterval(0);
    connect(&m_renamed, &QTimer::timeout, this, [this] {
        if (m_shown)
            render(false);
    });
}

PreviewController::~PreviewController() = default;

void PreviewController::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_window.action(QStringLiteral("mnuPreview"))->setChecked(shown);
    m_window.action(QStringLiteral("mnuPreviewUpdate"))->setEnabled(shown);
    if (shown) {
        if (!m_pane) {
            QSplitter &splitter = m_window.splitter();
            connect(&splitter, &QSplitter::splitterMoved, this, [this] { remember(); });
            m_pane = createPane(&splitter);
            // The program's lists and template, wherever the document stands.
            m_pane->setPrivateFolders({QFileInfo(m_window.programFile(QStringLiteral("VorniR.Dat"))).absolutePath(),
                                       QCoreApplication::applicationDirPath()});
            m_pane->setLinkHandler([this](const QUrl &url) {
                if (m_window.platform().urls)
                    m_window.platform().urls->openUrl(url);
            });
            splitter.addWidget(m_pane);
            splitter.setStretchFactor(0, 1);
            splitter.setStretchFactor(1, 1);
            const QByteArray state = userSettings().value(kSplitterKey).toByteArray();
            // Half and half at first, whatever the splitter's width is yet (it may not
            // be laid out): the sizes count as proportions.
            if (state.isEmpty() || !splitter.restoreState(state))
                splitter.setSizes({10000, 10000});
        }
        m_pane->show();
        // The editor's own changes are all it listens to; hidden, it costs nothing.
        m_changes = connect(&m_window.editor().textDocument(), &Document::textChanged, this,
                            &PreviewController::documentChanged);
        render(false);
    } else {
        disconnect(m_changes);
        m_pause.stop();
        setOverLimit(false);
        if (m_pane)
            m_pane->hide();
    }
    remember();
}

void PreviewController::updateNow()
{
    if (!m_shown)
        return;
    m_pause.stop();
    render(true);
}

void PreviewController::documentRenamed()
{
    // The caption changes before the name does, and the text before either: the page
    // is shown once the command is through, under the new name's folder.
    if (m_shown)
        m_renamed.start();
}

void PreviewController::documentChanged()
{
    // Per keystroke: only a length read and a timer restart, so typing never waits.
    if (m_window.editor().TextLength() > kAutoUpdateLimit) {
        m_pause.stop();
        setNote(kLargeNote);
        return;
    }
    m_pause.start();
}

void PreviewController::render(bool asked)
{
    if (!m_pane || !m_pane->isWorking())
        return;
    // This page has the text as it is now.
    m_pause.stop();
    m_renamed.stop();
    EditorControl &editor = m_window.editor();
    if (!asked && editor.TextLength() > kAutoUpdateLimit) {
        setNote(kLargeNote);
        return;
    }
    QByteArray bytes;
    try {
        bytes = encodeText(editor.Text(), editor.encoding(), true);
    } catch (const FileError &e) {
        setNote(e.message());
        return;
    }
    const bool large = bytes.size() > kAutoUpdateLimit;
    if (large && !asked) {
        setNote(kLargeNote);
        return;
    }
    setNote(large ? kLargeNote : QString());
    const QString name = m_window.mainModule().GetCurrentFileName();
    // A document not saved yet has no folder: the pane gives it an empty one.
    const QString path = name.isEmpty() || MainModule::isPlaceholder(name) ? (name.isEmpty() ? MainModule::kUntitledHtml : name)
                                                                            : QFileInfo(name).absoluteFilePath();
    ++m_renderRequests;
    m_pane->render(bytes, path, charsetName(editor.encoding()));
}

void PreviewController::setNote(const QString &note)
{
    m_pane->setNote(note);
    setOverLimit(note == kLargeNote);
}

void PreviewController::setOverLimit(bool over)
{
    // Per keystroke over the limit: one comparison. One item holds the key at a time,
    // or Qt finds it ambiguous and runs neither; the menus show which one has it.
    if (over == m_overLimit)
        return;
    m_overLimit = over;
    QAction *phrase = m_window.action(kKeyOwner);
    QAction *update = m_window.action(QStringLiteral("mnuPreviewUpdate"));
    // The key goes over as the menu table gave it to the phrase.
    QAction *from = over ? phrase : update;
    QAction *to = over ? update : phrase;
    to->setShortcut(from->shortcut());
    from->setShortcut(QKeySequence());
}

void PreviewController::remember()
{
    QSettings settings = userSettings();
    settings.setValue(kShownKey, m_shown);
    if (m_pane)
        settings.setValue(kSplitterKey, m_window.splitter().saveState());
}

void installPreview(Quon3 &window)
{
    auto *controller = new PreviewController(window);
    QAction *toggle = window.action(QStringLiteral("mnuPreview"));
    toggle->setCheckable(true);
    toggle->setShortcut(QKeySequence(Qt::Key_F12));
    toggle->setShortcutContext(Qt::WindowShortcut);
    QAction *update = window.action(QStringLiteral("mnuPreviewUpdate"));
    update->setShortcutContext(Qt::WindowShortcut);
    update->setEnabled(false);
    window.setHandler(QStringLiteral("mnuPreview"), [controller] { controller->setShown(!controller->isShown()); });
    window.setHandler(QStringLiteral("mnuPreviewUpdate"), [controller] { controller->updateNow(); });
    // A new name (save as, open) moves the folder relative addresses resolve in.
    QObject::connect(&window, &QWidget::windowTitleChanged, controller, &PreviewController::documentRenamed);
    if (userSettings().value(kShownKey, false).toBool())
        controller->setShown(true);
}

} // namespace vorni
