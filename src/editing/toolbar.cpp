#include "app/install.h"
#include "app/quon3.h"

namespace vorni {

void installToolbar(Quon3 &)
{
}

} // namespace vorni
