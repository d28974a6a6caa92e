/*
 * Runs a helper process for a test: Start launches it with separate output channels and the
 * end-with-the-test modifier, then waits for its first line; ProcessReport builds failure text
 * from its state and output; the destructor ends whatever still runs.
 */
#include "PeerProcess.h"

#include <QDeadlineTimer>

#include <csignal>
#include <sys/prctl.h>

namespace testsupport {

// Terminate first and give it up to 5 s to end; kill only if it lingers, then wait up to 5 s more.
PeerProcess::~PeerProcess()
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

void EndWithTheTest(QProcess& process)
{
    // PR_SET_PDEATHSIG has the kernel send SIGKILL to the child when its parent ends, even by a
    // kill the test cannot catch.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

std::string ProcessReport(QProcess& process, const QByteArray& errorRead)
{
    std::string report;
    if (process.state() != QProcess::NotRunning)
        report = "it still runs";
    else if (process.error() == QProcess::FailedToStart)
        report = "it did not start: " + process.errorString().toStdString();
    else if (process.exitStatus() == QProcess::CrashExit)
        report = "it ended by a signal (" + process.errorString().toStdString() + ")";
    else
        report = "it ended with exit code " + std::to_string(process.exitCode());
    // Forwarded output cannot be read back here.
    if (process.processChannelMode() == QProcess::ForwardedChannels)
        return report + "; its output is in the test's own";
    // What the caller already read of the error output goes first, so the report shows it whole
    // and in order.
    const QByteArray err = errorRead + process.readAllStandardError();
    const QByteArray out = process.readAllStandardOutput();
    return report + "\n--- its error output:\n" + err.toStdString() + "\n--- its output:\n" + out.toStdString();
}

Started PeerProcess::Start(const QString& program, const QStringList& args, int startMs, int lineMs)
{
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    EndWithTheTest(process);
    process.start();
    const std::string name = program.toStdString();
    if (!process.waitForStarted(startMs))
        return ::testing::AssertionFailure() << name << " did not start: " << ProcessReport(process);
    // The whole line within lineMs, however it trickles in.
    const QDeadlineTimer deadline(lineMs);
    // Each wait gets only the time left, so a line arriving in several chunks still shares one
    // lineMs budget.
    while (!process.canReadLine())
        if (deadline.hasExpired() || !process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return ::testing::AssertionFailure() << name << " named no place within " << lineMs << " ms; "
                                                 << ProcessReport(process);
    first = QString::fromUtf8(process.readLine()).trimmed();
    if (first.isEmpty())
        return ::testing::AssertionFailure() << name << " wrote an empty first line; " << ProcessReport(process);
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
