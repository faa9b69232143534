#include "app/install.h"
#include "app/quon3.h"
#include "editor/editorcontrol.h"

#include <QAction>
#include <QFontDatabase>
#include <QSettings>
#include <optional>

namespace vorni {

namespace {

const QString kNumbersKey = QStringLiteral("View/LineNumbers");
const QString kFontKey = QStringLiteral("View/EditorFont");

QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorni"), QStringLiteral("Vorni"));
}

std::optional<QFont> keptFont()
{
    const QString text = userSettings().value(kFontKey).toString();
    QFont font;
    if (text.isEmpty() || !font.fromString(text))
        return std::nullopt;
    return font;
}

// The text, its rows and the number margin all take it.
void applyFont(EditorControl &editor, const QFont &font)
{
    editor.setFont(font);
}

} // namespace

// 表示 › 行番号 and 表示 › フォント: the editing area's number margin and its font,
// both kept in the settings.
void installEditorView(Quon3 &window)
{
    EditorControl &editor = window.editor();
    const QSettings settings = userSettings();
    if (const std::optional<QFont> kept = keptFont())
        applyFont(editor, *kept);
    const bool numbers = settings.value(kNumbersKey, false).toBool();
    editor.setLineNumbersShown(numbers);
    QAction *item = window.action(QStringLiteral("mnuLineNumbers"));
    item->setCheckable(true);
    item->setChecked(numbers);
    window.setHandler(QStringLiteral("mnuLineNumbers"), [&window, item] {
        EditorControl &e = window.editor();
        const bool on = !e.lineNumbersShown();
        e.setLineNumbersShown(on);
        item->setChecked(on);
        QSettings s = userSettings();
        s.setValue(kNumbersKey, on);
    });
    window.setHandler(QStringLiteral("mnuEditorFont"), [&window] {
        EditorControl &e = window.editor();
        // Until a font is picked, a fixed-pitch one is offered first, at the text's size.
        QFont initial = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        initial.setPointSizeF(e.font().pointSizeF());
        const QFont kept = keptFont().value_or(initial);
        const std::optional<QFont> font = window.platform().pickers->font(&window, kept);
        if (!font)
            return;
        applyFont(e, *font);
        QSettings s = userSettings();
        s.setValue(kFontKey, font->toString());
    });
}

} // namespace vorni
