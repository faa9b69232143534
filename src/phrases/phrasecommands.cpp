#include "app/install.h"
#include "app/quon3.h"

namespace vorni {

void installPhraseCommands(Quon3 &)
{
}

} // namespace vorni
