#include "app/install.h"
#include "app/quon3.h"

namespace vorni {

void installMarkupCommands(Quon3 &)
{
}

} // namespace vorni
