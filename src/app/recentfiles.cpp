#include "app/recentfiles.h"

#include "app/install.h"
#include "app/quon3.h"
#include "file/linelist.h"

#include <QAction>

namespace vorni {

void AddRecentFile(Quon3 &window, const QString &path)
{
    QStringList &list = window.recentFiles();
    if (list.isEmpty()) {
        list.append(path);
    } else {
        if (list.contains(path, Qt::CaseSensitive))
            return;
        if (list.size() != 9)
            list.prepend(path);
    }
    // The menu shows the new entry at once, also when the file cannot be written.
    RefreshRecentMenu(window);
    SaveLineList(window.programFile(QStringLiteral("VorniR.Dat")), list);
}

void RefreshRecentMenu(Quon3 &window)
{
    const QStringList &list = window.recentFiles();
    QAction *sep = window.action(QStringLiteral("mnuSepF2"));
    sep->setVisible(true);
    if (list.isEmpty()) {
        sep->setVisible(false);
        return;
    }
    for (int i = 0; i < 9; ++i) {
        QAction *item = window.action(QStringLiteral("mnuRecent(%1)").arg(i));
        const QString entry = i < list.size() ? list[i] : QString();
        if (isEmptySlot(entry)) {
            item->setVisible(false);
            return;
        }
        item->setText(QLatin1Char('&') + QString::number(i + 1) + QLatin1Char(' ') + entry);
        item->setVisible(true);
    }
}

void RefreshPhraseMenu(Quon3 &window)
{
    const QStringList &list = window.phrases();
    if (list.isEmpty())
        return;
    for (int i = 0; i < 9; ++i) {
        QAction *item = window.action(QStringLiteral("mnuPiece(%1)").arg(i));
        const QString n = QString::number(i + 1);
        const QString phrase = i < list.size() ? list[i] : QString();
        if (isEmptySlot(phrase)) {
            item->setText(QStringLiteral("\"\" (") + n + QLatin1Char(')'));
            item->setEnabled(false);
        } else {
            item->setText(QLatin1Char('"') + phrase + QStringLiteral("\" (") + n + QLatin1Char(')'));
            item->setEnabled(true);
        }
    }
}

void OpenRecentFile(Quon3 &window, int index)
{
    if (!window.askSaveChanges())
        return;
    // The caption is "&N " + path.
    const QString path = window.action(QStringLiteral("mnuRecent(%1)").arg(index))->text().mid(3);
    window.mainModule().OpenDocument(path);
}

void installRecentFiles(Quon3 &window)
{
    for (int i = 0; i < 9; ++i)
        window.setHandler(QStringLiteral("mnuRecent(%1)").arg(i), [&window, i] { OpenRecentFile(window, i); });
}

} // namespace vorni
