/*
 * Turns the build's compiled-in path macros into the strings the tests ask for.
 */
#include "Paths.h"

namespace testsupport {

QString SunvaneBin() { return QStringLiteral(SUNVANE_BIN); }
QString InvsimBin() { return QStringLiteral(INVSIM_BIN); }
QString SourceDir() { return QStringLiteral(SUNVANE_SOURCE_DIR); }

} // namespace testsupport
