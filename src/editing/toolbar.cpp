/*
 * Builds the icon toolbar from one static table and routes its clicks. installToolbar turns each
 * row into a separator or a QAction named after the row's key. ToolbarButtonClick looks that key
 * up again, clicks the menu item or pops up the submenu, then returns the keyboard to the editor.
 * PictureFollower finds the actions by the same key to redraw their icons, so keys must stay
 * unique and the actions must exist before it is created.
 */
#include "editing/toolbar.h"

#include "app/install.h"
#include "app/quon3.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QPalette>
#include <QToolBar>

namespace vorni {

namespace {

ToolbarButton separator()
{
    return {};
}

// The key doubles as the file name of the drawing: "new" gives ":/icons/new.svg".
ToolbarButton command(const char *key, const QString &toolTip, const char *target)
{
    const QString k = QString::fromLatin1(key);
    return {ToolbarButton::Command, k, toolTip, QStringLiteral(":/icons/%1.svg").arg(k), QString::fromLatin1(target)};
}

ToolbarButton popup(const char *key, const QString &toolTip, const char *menu)
{
    const QString k = QString::fromLatin1(key);
    return {ToolbarButton::Popup, k, toolTip, QStringLiteral(":/icons/%1.svg").arg(k), QString::fromLatin1(menu)};
}

void giveEditorFocus(Quon3 &w)
{
    // A command may have brought one of its modeless dialogs to the front; the
    // keyboard belongs to the editor all the same.
    if (w.isVisible() && !w.isActiveWindow())
        w.activateWindow();
    w.editor().SetFocus();
}

} // namespace

// Built on the first call and shared from then on; callers hold a reference, so the loops below
// walk it without copying.
const QList<ToolbarButton> &toolbarTable()
{
    // The undo button runs the Edit menu's undo, the command its key and tooltip name.
    static const QList<ToolbarButton> table = {
        separator(),
        command("new", QStringLiteral("新規作成"), "mnuNewHTML"),
        command("open", QStringLiteral("ファイルを開く"), "mnuOpen"),
        command("save", QStringLiteral("ファイルの上書き保存"), "mnuSave"),
        separator(),
        command("undo", QStringLiteral("元に戻す"), "mnuUndo"),
        command("copy", QStringLiteral("コピー"), "mnuCopy"),
        command("cut", QStringLiteral("切り取り"), "mnuCut"),
        command("paste", QStringLiteral("貼り付け"), "mnuPaste"),
        command("del", QStringLiteral("削除"), "mnuDel"),
        command("find", QStringLiteral("検索 / 置換"), "mnuFind"),
        separator(),
        popup("letter", QStringLiteral("文字"), "mnuLetter"),
        popup("font", QStringLiteral("フォントサイズ"), "mnuFont"),
        popup("separate", QStringLiteral("段落"), "mnuSeparate"),
        command("list", QStringLiteral("リストの作成"), "mnuList"),
        separator(),
        popup("color", QStringLiteral("色の指定"), "mnuColor"),
        popup("image", QStringLiteral("イメージの指定"), "mnuImg"),
        command("sound", QStringLiteral("サウンド"), "mnuSound"),
        separator(),
        popup("link", QStringLiteral("リンクの指定"), "mnuLnk"),
        separator(),
        popup("form", QStringLiteral("フォーム"), "mnuForm"),
        command("table", QStringLiteral("テーブル"), "mnuTableMake"),
        separator(),
        command("browser", QStringLiteral("ブラウザで確認"), "mnuBrowser"),
    };
    return table;
}

QString toolbarPicture(const ToolbarButton &button, const QPalette &palette)
{
    // Lightness runs from 0 to 255, so 128 splits it in half. A window colour of 32, 32, 32 has
    // lightness 32, and the "open" button gets ":/icons/dark/open.svg". A separator's empty
    // picture comes back unchanged.
    if (button.picture.isEmpty() || palette.color(QPalette::Window).lightness() >= 128)
        return button.picture;
    return QStringLiteral(":/icons/dark/%1.svg").arg(button.key);
}

namespace {

// Draws every button for the toolbar's palette, again whenever the palette changes
// (a switch of the desktop's colour scheme).
class PictureFollower : public QObject
{
public:
    // The bar is the parent, so it deletes this object along with itself.
    explicit PictureFollower(QToolBar &bar) : QObject(&bar), m_bar(bar)
    {
        bar.installEventFilter(this);
        // The event filter reports later palette changes only, so the palette in force now is
        // applied here.
        apply();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_bar && event->type() == QEvent::PaletteChange)
            apply();
        // The event goes on to the bar, which still has to handle the change itself.
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        for (const ToolbarButton &b : toolbarTable()) {
            if (b.kind == ToolbarButton::Separator)
                continue;
            // Actions made by the bar's addAction are its children, which is why findChild reaches
            // them; a key without an action is skipped.
            if (QAction *a = m_bar.findChild<QAction *>(b.key))
                a->setIcon(QIcon(toolbarPicture(b, m_bar.palette())));
        }
    }
    QToolBar &m_bar;
};

} // namespace

void ToolbarButtonClick(Quon3 &w, const QString &key)
{
    for (const ToolbarButton &b : toolbarTable()) {
        if (b.kind == ToolbarButton::Separator || b.key != key)
            continue;
        // Commands run through the menu item's click, whatever state the item shows.
        if (b.kind == ToolbarButton::Command)
            w.click(b.target);
        else
            w.platform().popups->popup(*w.menu(b.target));
        break;
    }
    giveEditorFocus(w);
}

void installToolbar(Quon3 &w)
{
    QToolBar &bar = w.toolbar();
    bar.setIconSize(QSize(16, 16));
    bar.setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const ToolbarButton &b : toolbarTable()) {
        if (b.kind == ToolbarButton::Separator) {
            bar.addSeparator();
            continue;
        }
        // The text is never shown; it names the button for screen readers.
        QAction *a = bar.addAction(QIcon(b.picture), b.toolTip);
        a->setObjectName(b.key);
        a->setData(b.key);
        a->setToolTip(b.toolTip);
        // The lambda keeps its own copy of the key. The window is the connection's context object,
        // so the connection ends with it.
        const QString key = b.key;
        QObject::connect(a, &QAction::triggered, &w, [&w, key] { ToolbarButtonClick(w, key); });
    }
    // Comes after the loop because the constructor sets the icons of actions that already exist.
    // The bar owns the object, so no pointer is kept.
    new PictureFollower(bar);
}

} // namespace vorni
