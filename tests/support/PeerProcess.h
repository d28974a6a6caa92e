// A helper process whose first line of output names where it serves (a pseudo-terminal, an
// address, a port): the simulator program, a Python Modbus server. Start() waits for that line;
// the process is terminated (killed if it lingers) with the object.
#pragma once

#include "Deadlines.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>

namespace testsupport {

// Whether a started program is ready, and when not, why: how it ended (its exit code or signal)
// and its own output. It reads as a bool; ASSERT_TRUE(run.Start()) prints the reason.
class Started : public ::testing::AssertionResult {
public:
    Started(const ::testing::AssertionResult& result) : ::testing::AssertionResult(result) {}
    operator bool() const { return static_cast<bool>(static_cast<const ::testing::AssertionResult&>(*this)); }
};

// How a process ended (or that it still runs) and what it wrote, for a failure message: its error
// output (after `errorRead`, what the test has already read of it) and its output.
std::string ProcessReport(QProcess& process, const QByteArray& errorRead = {});

// Makes a process started later end with the test that started it, also when the test is killed
// (CTest's time-out ends the test, not what it started): a program left running would load the
// machine for every test after it.
void EndWithTheTest(QProcess& process);

class PeerProcess {
public:
    PeerProcess() = default;
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    ~PeerProcess();

    // Fails when the program does not start within startMs, or says nothing within lineMs, saying
    // how it ended and what it wrote.
    Started Start(const QString& program, const QStringList& args, int startMs = kEndMs, int lineMs = kEndMs);

    QProcess process;
    QString first;   // its first line of output, trimmed
};

} // namespace testsupport
