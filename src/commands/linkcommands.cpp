#include "app/install.h"
#include "app/quon3.h"

namespace vorni {

void installLinkCommands(Quon3 &)
{
}

} // namespace vorni
