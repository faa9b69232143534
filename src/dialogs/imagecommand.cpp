#include "app/install.h"
#include "app/quon3.h"
#include "dialogs/imageform.h"

namespace vorni {

void installImageDialog(Quon3 &w)
{
    // The dialog writes its element itself on OK.
    w.setHandler(QStringLiteral("mnuImage"), [&w] { w.platform().modal->runModal(w.dialogs().ensure<ImageForm>(w)); });
}

} // namespace vorni
