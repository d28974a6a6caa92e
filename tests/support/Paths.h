// Where the test programs find the built programs and the source tree. The paths are compiled
// into one small file of the support library (Paths.cpp) and nowhere else, so that every other
// file compiles to the same object in any checkout and build folder, and a compiler cache shared
// between clones hits.
//   process.start(testsupport::SunvaneBin(), {});
//   QFile f(testsupport::SourceDir() + "/resources/program/profile/LangTable.RQX");
//   QFile d(testsupport::TestData() + "/pymodbus_master.py");   // tests/<program>/data
#pragma once

#include <QString>

namespace testsupport {

// The built program and the inverter simulator of this build tree.
QString SunvaneBin();
QString InvsimBin();
// The source tree the build tree was made from.
QString SourceDir();

#ifdef SUNVANE_TEST_DIR
// This test program's own data folder: SUNVANE_TEST_DIR is the program's folder below tests/,
// a relative name that is the same in every checkout.
inline QString TestData()
{
    return SourceDir() + QStringLiteral("/tests/" SUNVANE_TEST_DIR "/data");
}
#endif

} // namespace testsupport
