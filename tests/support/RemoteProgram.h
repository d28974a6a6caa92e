// The real program (testsupport::SunvaneBin()) started as a user would, with its own program folder, lock
// folder and remote-driver socket, and a client that drives it: one request line out, one JSON
// reply line back ({"ok": …, "text": …, "enabled": …, "items": […], …}).
//   testsupport::RemoteProgram run(home, runtime);   // socket: runtime + "/driver.sock"
//   ASSERT_TRUE(run.Start());
//   run.Do("click OpenPort"); run.WaitFor([&] { return run.TextOf("Label_PacR") == "2800 W"; }, testsupport::kWaitMs);
// Needs a Qt application object (testsupport::EnsureCoreApplication). The program is killed at the
// end of the object if it still runs. Made while a SettleScope lives, the program keeps the
// test's simulated device on its own clock (support/Settle.h).
#pragma once

#include "PeerProcess.h"
#include "Settle.h"

#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace testsupport {

class RemoteProgram {
public:
    RemoteProgram(const QString& home, const QString& instanceDir, const QString& socket = QString());
    ~RemoteProgram();
    RemoteProgram(const RemoteProgram&) = delete;
    RemoteProgram& operator=(const RemoteProgram&) = delete;

    // Starts the program and connects once it says on its error output that its driver listens;
    // fails when it ends first or does not listen within a minute (a sanitizer build on a busy
    // machine is slow to start), saying how it ended and what it wrote.
    Started Start();
    // Starts the program with its output going where the test's goes (a program it starts again,
    // after a language choice, must not write into a pipe that closes with this process); ready
    // once its driver accepts a connection.
    Started StartForwarded();
    // Waits until the program has ended (a generous deadline: it ends on its own).
    bool Finished(int timeoutMs = kFinishMs) { return process.waitForFinished(timeoutMs); }

    // A program that ends or fails to listen is seen at once; only one that hangs takes the whole
    // wait. The sanitizer build on a loaded 2-core machine may take tens of seconds to start or end.
    static constexpr int kStartMs = kEndMs;
    static constexpr int kFinishMs = kEndMs;

    // One request and its reply; {"ok": false, "error": "no answer"} after kAnswerMs of silence.
    // A reply that comes after its request was given up is dropped when it comes, so that every
    // later request still gets its own reply.
    QJsonObject Ask(const QString& request);
    static constexpr int kAnswerMs = kWaitMs;
    bool Do(const QString& request) { return Ask(request)["ok"].toBool(); }
    QString TextOf(const QString& name) { return Ask("get " + name)["text"].toString(); }
    bool EnabledOf(const QString& name) { return Ask("get " + name)["enabled"].toBool(); }
    QString ColourOf(const QString& name) { return Ask("get " + name)["color"].toString(); }
    // The text of a panel of the status bar.
    QString Status(int n) { return Ask(QStringLiteral("status %1").arg(n))["text"].toString(); }
    // The items of the inverter tree.
    QStringList Tree();
    // The lines of a log pane (List_Event, List_UpgradeEvent).
    QStringList LinesOf(const QString& name);
    // A string grid's cells, row by row (its fixed row and column included).
    QList<QStringList> CellsOf(const QString& name);
    // Asks again and again until the condition holds (the program works meanwhile). The deadline
    // only bounds a failure: on a busy machine (a sanitizer build, other work on the cores) the
    // program may take many times its usual time, so no deadline is shorter than kMinWaitMs.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
    static constexpr int kMinWaitMs = kWaitMs;

    QProcess process;
    QLocalSocket socket;
    QString socketPath;

    // Runs once each request has gone to the program, before its reply is awaited (empty: nothing):
    // a test that holds the program's clock lets it go on here, so that the program reads the
    // request at its next step.
    std::function<void()> onSent;

    // The settle socket's server while a SettleScope lived at the making (else null).
    std::unique_ptr<SettleServer> settled;

private:
    int unanswered_ = 0;   // requests given up whose replies may still come
};

} // namespace testsupport
