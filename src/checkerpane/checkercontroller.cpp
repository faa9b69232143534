#include "checkerpane/checkercontroller.h"

#include "app/install.h"
#include "app/quon3.h"
#include "checkerpane/checkerpane.h"
#include "base/messages.h"

#include <QAction>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSettings>
#include <QtConcurrent>

namespace vorni {

namespace {

QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorni"), QStringLiteral("Vorni"));
}

const QString kShownKey = QStringLiteral("Checker/Shown");
const QString kHeightKey = QStringLiteral("Checker/Height");
const QString kLiveKey = QStringLiteral("Checker/Live");

} // namespace

CheckerController::CheckerController(Quon3 &window)
    : QObject(&window),
      m_window(window),
      m_runner([](const CheckRequest &request, const std::atomic_bool &cancel) { return checkPage(request, &cancel); })
{
    setObjectName(QStringLiteral("CheckerController"));
    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &CheckerController::start);
    m_height = userSettings().value(kHeightKey, 0).toInt();
}

CheckerController::~CheckerController()
{
    // The thread ends soon and its findings go nowhere.
    if (m_cancel)
        m_cancel->store(true);
}

void CheckerController::checkNow()
{
    setShown(true);
    m_pause.stop();
    start();
}

void CheckerController::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown) {
        if (!m_pane) {
            m_pane = new CheckerPane(&m_window);
            connect(m_pane, &CheckerPane::rowActivated, this, &CheckerController::activate);
            connect(m_pane, &CheckerPane::closed, this, [this] { setShown(false); });
            connect(m_pane, &CheckerPane::heightChanged, this, [this](int height) {
                // A window made wider resizes the pane too, at the same height.
                if (height == m_height)
                    return;
                m_height = height;
                remember();
            });
            m_window.addDockWidget(Qt::BottomDockWidgetArea, m_pane);
        }
        m_pane->show();
        overLimit();
        if (m_height > 0)
            m_window.resizeDocks({m_pane}, {m_height}, Qt::Vertical);
        m_changes = connect(&m_window.editor().textDocument(), &Document::textChanged, this,
                            &CheckerController::documentChanged);
    } else {
        disconnect(m_changes);
        m_pause.stop();
        if (m_pane)
            m_pane->hide();
    }
    remember();
}

void CheckerController::setLive(bool live)
{
    // Unchanged, nothing is written: the start sets what it read.
    if (live == m_live)
        return;
    m_live = live;
    overLimit();
    m_window.action(QStringLiteral("mnuCheckLive"))->setChecked(live);
    if (!live)
        m_pause.stop();
    remember();
}

void CheckerController::documentChanged()
{
    // Per keystroke: a length read and a timer restart.
    if (!m_live)
        return;
    if (overLimit())
        m_pause.stop();
    else
        m_pause.start();
}

bool CheckerController::overLimit()
{
    const bool over = m_live && m_window.editor().TextLength() > kLiveLimit;
    if (m_pane)
        m_pane->setNotice(over ? messages::checkerLiveOnlyOnRequest() : QString());
    return over;
}

void CheckerController::documentRenamed()
{
    // Another page, or the same one in another folder: the rows were the old one's.
    if (m_shown)
        start();
}

void CheckerController::start()
{
    if (!m_shown)
        return;
    if (m_cancel)
        m_cancel->store(true);
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;
    const quint64 id = ++m_started;
    EditorControl &editor = m_window.editor();
    CheckRequest request;
    request.text = editor.Text();
    request.encoding = editor.encoding();
    const QString name = m_window.mainModule().GetCurrentFileName();
    if (!name.isEmpty() && !MainModule::isPlaceholder(name))
        request.pagePath = QFileInfo(name).absoluteFilePath();
    auto *watcher = new QFutureWatcher<CheckReport>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        finished(id, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([runner = m_runner, request = std::move(request), cancel] {
        return runner(request, *cancel);
    }));
    m_pane->showRunning();
    emit checkStarted();
}

void CheckerController::finished(quint64 id, const CheckReport &report)
{
    if (id != m_started)
        return; // a newer check replaced it
    m_cancel.reset();
    if (!m_pane)
        return;
    m_pane->showReport(report);
    emit reportShown();
}

void CheckerController::activate(int row)
{
    if (!m_pane || row < 0 || row >= m_pane->model().rowCount())
        return;
    EditorControl &editor = m_window.editor();
    // A row of an older text may point past the end of this one.
    editor.setSelStart(std::min(m_pane->model().finding(row).position, editor.TextLength()));
    editor.ensureCaretVisible();
    m_pane->selectRow(row);
    editor.SetFocus();
}

void CheckerController::goToNext()
{
    step(1);
}

void CheckerController::goToPrevious()
{
    step(-1);
}

void CheckerController::step(int by)
{
    if (!m_pane || !m_shown)
        return;
    const int rows = m_pane->model().rowCount();
    if (rows == 0)
        return;
    const int current = m_pane->currentRow();
    const int row = current < 0 ? (by > 0 ? 0 : rows - 1) : (current + by + rows) % rows;
    activate(row);
}

void CheckerController::remember()
{
    QSettings settings = userSettings();
    settings.setValue(kShownKey, m_shown);
    settings.setValue(kLiveKey, m_live);
    if (m_height > 0)
        settings.setValue(kHeightKey, m_height);
}

void installChecker(Quon3 &window)
{
    auto *controller = new CheckerController(window);
    QAction *live = window.action(QStringLiteral("mnuCheckLive"));
    live->setCheckable(true);
    window.setHandler(QStringLiteral("mnuCheck"), [controller] { controller->checkNow(); });
    window.setHandler(QStringLiteral("mnuCheckLive"), [controller] {
        controller->setLive(!controller->isLive());
        // Turned on, it starts at once, with the pane to show what it finds.
        if (controller->isLive())
            controller->checkNow();
    });
    window.setHandler(QStringLiteral("mnuCheckNext"), [controller] { controller->goToNext(); });
    window.setHandler(QStringLiteral("mnuCheckPrevious"), [controller] { controller->goToPrevious(); });
    // Queued: the caption changes before the document's name does.
    QObject::connect(&window, &QWidget::windowTitleChanged, controller, &CheckerController::documentRenamed,
                     Qt::QueuedConnection);
    // Both read before either is set: setting one writes the other as it stands.
    const QSettings settings = userSettings();
    const bool wasLive = settings.value(kLiveKey, false).toBool();
    const bool wasShown = settings.value(kShownKey, false).toBool();
    controller->setLive(wasLive);
    controller->setShown(wasShown);
}

} // namespace vorni
