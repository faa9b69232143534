#include "app/install.h"
#include "app/quon3.h"

namespace vorni {

void installMediaCommands(Quon3 &)
{
}

} // namespace vorni
