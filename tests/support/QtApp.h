// The Qt application object a test needs, made once per test program. Widgets need a
// QApplication, always offscreen in the tests. A test that only starts processes or uses sockets
// would do with a QCoreApplication, but a later test of the same program may make widgets, which
// a QCoreApplication cannot carry: every test program gets a QApplication, so that its tests run
// in one process, in any order, as well as one by one.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QString>
#include <ostream>

namespace testsupport {

inline char* TestArgv0()
{
    static char name[] = "sunvane_test";
    return name;
}

inline void EnsureApplication()
{
    static int argc = 1;
    static char* argv[] = {TestArgv0(), nullptr};
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
}

inline void EnsureCoreApplication()
{
    EnsureApplication();
}

} // namespace testsupport

// Readable texts in the messages of failed assertions.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
