#include "app/install.h"
#include "app/quon3.h"
#include "highlight/tagcolouring.h"

#include <QAction>
#include <QSettings>

namespace vorni {

namespace {

const QString kSettingKey = QStringLiteral("View/TagColouring");

QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorni"), QStringLiteral("Vorni"));
}

// Text documents, new or opened from a .txt file, are shown plain.
bool isHtmlName(const QString &name)
{
    return !name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
}

} // namespace

void installTagColouring(Quon3 &window)
{
    auto *colouring = new TagColouring(window.editor(), window.editor().textDocument(), [&window] {
        return isHtmlName(window.mainModule().GetCurrentFileName());
    });
    const bool on = userSettings().value(kSettingKey, true).toBool();
    colouring->setEnabled(on);
    QAction *item = window.action(QStringLiteral("mnuTagColour"));
    item->setCheckable(true);
    item->setChecked(on);
    window.setHandler(QStringLiteral("mnuTagColour"), [&window, colouring, item] {
        const bool on = !colouring->isEnabled();
        colouring->setEnabled(on);
        item->setChecked(on);
        QSettings settings = userSettings();
        settings.setValue(kSettingKey, on);
    });
}

} // namespace vorni
