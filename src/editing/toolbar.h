#pragma once

#include <QList>
#include <QString>

class QPalette;

namespace vorni {

class Quon3;

// One position of Toolbar1, from left to right. A button is told apart by its key,
// which is also its QAction's object name and data.
struct ToolbarButton
{
    enum Kind { Separator, Command, Popup };
    Kind kind = Separator;
    QString key;     // "new", "open", ...; "" for a separator
    QString toolTip;
    QString picture; // resource path of the 16 by 16 drawing
    QString target;  // the menu item run (Command) or the submenu popped up (Popup)
};

// The positions of the toolbar, from left to right.
const QList<ToolbarButton> &toolbarTable();

// The drawing of a button for a palette: the light-ink variant on a dark window colour.
QString toolbarPicture(const ToolbarButton &button, const QPalette &palette);

// A click on the button with key: runs its menu command or pops its submenu up at the
// mouse pointer, then gives the editor the keyboard focus. An unknown key only does
// the latter.
void ToolbarButtonClick(Quon3 &window, const QString &key);

} // namespace vorni
