#include "app/install.h"
#include "app/quon3.h"

namespace vorni {

void installFindCommand(Quon3 &)
{
}

} // namespace vorni
