#include "app/install.h"
#include "app/quon3.h"

namespace vorni {

void installEditCommands(Quon3 &)
{
}

} // namespace vorni
