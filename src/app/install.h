#pragma once

namespace vorni {

class Quon3;

// Each command family registers its menu handlers (and widgets) on the main window.
void installDocumentCommands(Quon3 &window); // app/documentcommands.cpp
void installRecentFiles(Quon3 &window);      // app/recentfiles.cpp
void installEditCommands(Quon3 &window);     // editing/editcommands.cpp
void installFindCommand(Quon3 &window);      // editing/findform.cpp
void installToolbar(Quon3 &window);          // editing/toolbar.cpp
void installMarkupCommands(Quon3 &window);   // commands/markupcommands.cpp
void installColorCommands(Quon3 &window);    // commands/colorcommands.cpp
void installMediaCommands(Quon3 &window);    // commands/mediacommands.cpp
void installLinkCommands(Quon3 &window);     // commands/linkcommands.cpp
void installPageCommands(Quon3 &window);     // commands/pagecommands.cpp
void installInsertionDialogs(Quon3 &window); // dialogs/dialogcommands.cpp
void installImageDialog(Quon3 &window);      // dialogs/imagecommand.cpp
void installFormCommands(Quon3 &window);     // forms/formcommands.cpp
void installPhraseCommands(Quon3 &window);   // phrases/phrasecommands.cpp
void installTagColouring(Quon3 &window);     // highlight/colouringcommand.cpp
void installTypingHelp(Quon3 &window);       // typinghelp/typinghelpcommand.cpp
void installEditorView(Quon3 &window);       // editor/viewcommands.cpp
void installFileDrops(Quon3 &window);        // app/filedrops.cpp
void installFileWatch(Quon3 &window);        // app/filewatch.cpp
void installPreview(Quon3 &window);          // preview/previewcontroller.cpp
void installSiteFind(Quon3 &window);         // sitesearchui/sitefind.cpp
void installChecker(Quon3 &window);          // checkerpane/checkercontroller.cpp

} // namespace vorni
