#pragma once

#include <QLoggingCategory>

namespace vorni {

// The program's log categories. Nothing the user sees goes through them: they keep a
// trace of failures that are handled quietly, for whoever runs the program from a
// terminal or with QT_LOGGING_RULES (e.g. "vorni.*.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcFile)    // "vorni.file": reading, writing and picking files
Q_DECLARE_LOGGING_CATEGORY(lcCommand) // "vorni.command": menu commands and their handlers

} // namespace vorni
