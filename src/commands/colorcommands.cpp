#include "app/install.h"
#include "app/quon3.h"

namespace vorni {

void installColorCommands(Quon3 &)
{
}

} // namespace vorni
