#include "app/install.h"
#include "app/quon3.h"
#include "markup/documentkind.h"
#include "typinghelp/typinghelp.h"

#include <QAction>
#include <QSettings>

namespace vorni {

namespace {

const QString kSettingKey = QStringLiteral("View/AutoEndTag");

QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorni"), QStringLiteral("Vorni"));
}

} // namespace

void installTypingHelp(Quon3 &window)
{
    auto *help = new TypingHelp(window.editor(), [&window] {
        return !isTextDocumentName(window.mainModule().GetCurrentFileName());
    });
    const bool on = userSettings().value(kSettingKey, true).toBool();
    help->setAddsEndTags(on);
    QAction *item = window.action(QStringLiteral("mnuAutoEndTag"));
    item->setCheckable(true);
    item->setChecked(on);
    window.setHandler(QStringLiteral("mnuAutoEndTag"), [help, item] {
        const bool on = !help->addsEndTags();
        help->setAddsEndTags(on);
        item->setChecked(on);
        QSettings settings = userSettings();
        settings.setValue(kSettingKey, on);
    });
}

} // namespace vorni
