#include "app/install.h"
#include "app/quon3.h"

namespace vorni {

void installImageDialog(Quon3 &)
{
}

} // namespace vorni
