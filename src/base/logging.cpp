#include "base/logging.h"

namespace vorni {

Q_LOGGING_CATEGORY(lcFile, "vorni.file")
Q_LOGGING_CATEGORY(lcCommand, "vorni.command")

} // namespace vorni
