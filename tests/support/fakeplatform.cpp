#include "fakeplatform.h"

#include <QAction>
#include <QFile>
#include <QPointer>
#include <stdexcept>

namespace vorni::test {

MsgAnswer FakeMessages::show(QWidget *, const QString &text, MsgIcon icon, MsgButtons buttons)
{
    shown.append({text, icon, buttons});
    if (buttons == MsgButtons::Ok)
        return MsgAnswer::Ok;
    if (answers.isEmpty())
        return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
    return answers.takeFirst();
}

QStringList FakeMessages::texts() const
{
    QStringList t;
    for (const Shown &s : shown)
        t << s.text;
    return t;
}

QString FakePrompt::ask(QWidget *, const QString &message, const QString &title, const QString &defaultAnswer)
{
    asked.append({message, title, defaultAnswer});
    return answers.isEmpty() ? QString() : answers.takeFirst();
}

bool FakePrinter::printText(const QString &text)
{
    if (!available)
        return false;
    printed.append(text);
    return true;
}

namespace {

// The test's hook; then a picker that cannot be shown (no display, out of memory)
// ends its caller by a throw.
void beforeAnswer(const FakePickers &pickers)
{
    if (pickers.onAsk)
        pickers.onAsk();
    const QString &failure = pickers.failure;
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
}

} // namespace

std::optional<QString> FakePickers::openFile(QWidget *, const QList<FileFilter> &filters, const QString &initialPath)
{
    beforeAnswer(*this);
    calls.append({QStringLiteral("open"), filters, initialPath});
    return files.isEmpty() ? std::nullopt : files.takeFirst();
}

std::optional<QString> FakePickers::saveFile(QWidget *, const QList<FileFilter> &filters, const QString &initialPath)
{
    beforeAnswer(*this);
    calls.append({QStringLiteral("save"), filters, initialPath});
    lastFilter = filterChoices.isEmpty() ? -1 : filterChoices.takeFirst();
    return files.isEmpty() ? std::nullopt : files.takeFirst();
}

std::optional<qint32> FakePickers::color(QWidget *, qint32)
{
    beforeAnswer(*this);
    calls.append({QStringLiteral("color"), {}, {}});
    return colors.isEmpty() ? std::nullopt : colors.takeFirst();
}

std::optional<QFont> FakePickers::font(QWidget *, const QFont &initial)
{
    beforeAnswer(*this);
    calls.append({QStringLiteral("font"), {}, {}, initial});
    return fonts.isEmpty() ? std::nullopt : fonts.takeFirst();
}

void FakeModal::runModal(QDialog &dialog)
{
    ++runs;
    QPointer<QDialog> guard(&dialog);
    dialog.show();
    if (!scripts.isEmpty())
        scripts.takeFirst()(dialog);
    leftOpen = guard && guard->isVisible();
    if (leftOpen)
        guard->hide();
}

void FakePopups::popup(QMenu &menu)
{
    popped.append(menu.objectName());
    // A real popup announces itself before it shows, as the menu bar's menus do.
    emit menu.aboutToShow();
    const QString pick = picks.isEmpty() ? QString() : picks.takeFirst();
    if (pick.isEmpty())
        return;
    // Searches the popped menu and its submenus for the item, as a user would.
    const QList<QAction *> actions = menu.findChildren<QAction *>();
    for (QAction *a : menu.actions() + actions) {
        if (a->objectName() == pick) {
            a->trigger();
            return;
        }
    }
}

bool FakeUrlOpener::openUrl(const QUrl &url)
{
    Opened o{url, std::nullopt};
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        if (file.open(QIODevice::ReadOnly))
            o.bytes = file.readAll();
    }
    opened.append(o);
    return starts;
}

FakePlatform FakePlatform::make(Platform &p)
{
    FakePlatform f;
    auto messages = std::make_unique<FakeMessages>();
    auto prompt = std::make_unique<FakePrompt>();
    auto clipboard = std::make_unique<FakeClipboard>();
    auto printer = std::make_unique<FakePrinter>();
    auto pickers = std::make_unique<FakePickers>();
    auto modal = std::make_unique<FakeModal>();
    auto popups = std::make_unique<FakePopups>();
    auto urls = std::make_unique<FakeUrlOpener>();
    f = {messages.get(), prompt.get(), clipboard.get(), printer.get(), pickers.get(), modal.get(), popups.get(), urls.get()};
    p.messages = std::move(messages);
    p.prompt = std::move(prompt);
    p.clipboard = std::move(clipboard);
    p.printer = std::move(printer);
    p.pickers = std::move(pickers);
    p.modal = std::move(modal);
    p.popups = std::move(popups);
    p.urls = std::move(urls);
    return f;
}

} // namespace vorni::test
