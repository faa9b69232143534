#include "app/install.h"
#include "app/quon3.h"

namespace vorni {

void installFormCommands(Quon3 &)
{
}

} // namespace vorni
