#pragma once

#include <QString>

namespace vorni {

class Quon3;

// Adds path at the top of the recent files unless it is listed or nine are there, shows
// the list in the menu and rewrites VorniR.Dat unless it was listed. Throws FileError
// when the write fails.
void AddRecentFile(Quon3 &window, const QString &path);
// Shows the recent files in the File menu.
void RefreshRecentMenu(Quon3 &window);
// Shows the phrase slots in the Edit menu's phrase submenu.
void RefreshPhraseMenu(Quon3 &window);
// The click of mnuRecent(index).
void OpenRecentFile(Quon3 &window, int index);

} // namespace vorni
