#include "fakeplatform.h"

#include <QAction>
#include <QPointer>

namespace vorni::test {

MsgAnswer FakeMessages::show(QWidget *, const QString &text, MsgIcon icon, MsgButtons buttons)
{
    shown.append({text, icon, buttons});
    if (buttons == MsgButtons::Ok)
        return MsgAnswer::Ok;
    return answers.isEmpty() ? MsgAnswer::Cancel : answers.takeFirst();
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

std::optional<QString> FakePickers::openFile(QWidget *, const QList<FileFilter> &filters, const QString &initialPath)
{
    calls.append({QStringLiteral("open"), filters, initialPath});
    return files.isEmpty() ? std::nullopt : files.takeFirst();
}

std::optional<QString> FakePickers::saveFile(QWidget *, const QList<FileFilter> &filters, const QString &initialPath)
{
    calls.append({QStringLiteral("save"), filters, initialPath});
    return files.isEmpty() ? std::nullopt : files.takeFirst();
}

std::optional<qint32> FakePickers::color(QWidget *, qint32)
{
    calls.append({QStringLiteral("color"), {}, {}});
    return colors.isEmpty() ? std::nullopt : colors.takeFirst();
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
    auto opener = std::make_unique<FakeUrlOpener>();
    f = {messages.get(), prompt.get(), clipboard.get(), printer.get(), pickers.get(), modal.get(), popups.get(),
         opener.get()};
    p.messages = std::move(messages);
    p.prompt = std::move(prompt);
    p.clipboard = std::move(clipboard);
    p.printer = std::move(printer);
    p.pickers = std::move(pickers);
    p.modal = std::move(modal);
    p.popups = std::move(popups);
    p.opener = std::move(opener);
    return f;
}

} // namespace vorni::test
