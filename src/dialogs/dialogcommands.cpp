#include "app/install.h"
#include "app/quon3.h"

namespace vorni {

void installInsertionDialogs(Quon3 &)
{
}

} // namespace vorni
