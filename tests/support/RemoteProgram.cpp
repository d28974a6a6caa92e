/*
 * Drives the real program from a test over a local socket. The constructor prepares the program's
 * environment: its home, its instance folder, its driver socket and the offscreen platform. While
 * a SettleScope lives, it also adds a settle server's socket. Start or StartForwarded then
 * launches the program and connects. Ask sends one request line and reads one JSON line back, and
 * the typed getters and Tree, LinesOf and CellsOf build on it.
 */
#include "RemoteProgram.h"
#include "Paths.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QTest>

namespace testsupport {

RemoteProgram::RemoteProgram(const QString& home, const QString& instanceDir, const QString& socket)
    : socketPath(socket.isEmpty() ? instanceDir + "/driver.sock" : socket)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SUNVANE_HOME", home);
    env.insert("SUNVANE_INSTANCE_DIR", instanceDir);
    env.insert("SUNVANE_DRIVER", socketPath);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (auto settle = SettleScope::Current()) {
        settled = std::make_unique<SettleServer>(instanceDir + "/settle.sock", std::move(settle));
        // The program learns of the settle socket only when the server bound it; otherwise the
        // program runs unsettled while the server object still exists.
        if (settled->Listening())
            env.insert("SUNVANE_SETTLE", settled->Path());
    }
    process.setProcessEnvironment(env);
    EndWithTheTest(process);
}

RemoteProgram::~RemoteProgram()
{
    // Only a program still running is killed, and it gets up to kWaitMs to end, so it does not
    // outlive the object.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(kWaitMs);
    }
}

Started RemoteProgram::Start()
{
    process.start(testsupport::SunvaneBin(), {});
    if (!process.waitForStarted(kStartMs))
        return ::testing::AssertionFailure() << "the program did not start: " << ProcessReport(process);
    QByteArray err;
    // The program announces its driver on standard error, so that output is collected in polls of
    // 50 ms until the line appears or the program ends; it is kept for the failure message.
    const bool ended = QTest::qWaitFor([&] {
        process.waitForReadyRead(50);
        err += process.readAllStandardError();
        return err.contains("SUNVANE_DRIVER listening") || process.state() == QProcess::NotRunning;
    }, kStartMs);
    // The collected text decides success; ended only chooses between the two failure messages.
    if (!err.contains("SUNVANE_DRIVER listening"))
        return ::testing::AssertionFailure() << (ended ? "the program ended before its driver listened; "
                                                       : "the program's driver did not listen within a minute; ")
                                             << ProcessReport(process, err);
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kWaitMs))
        return ::testing::AssertionFailure() << "no connection to the program's driver at " << socketPath.toStdString()
                                             << ": " << socket.errorString().toStdString() << "\n--- its error output:\n"
                                             << err.toStdString();
    return ::testing::AssertionSuccess();
}

Started RemoteProgram::StartForwarded()
{
    // With its output forwarded, the program's announcement cannot be read, so a successful
    // connection is the sign that it is ready.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(testsupport::SunvaneBin(), {});
    if (!process.waitForStarted(kStartMs))
        return ::testing::AssertionFailure() << "the program did not start: " << ProcessReport(process);
    const bool connected = QTest::qWaitFor([&] {
        if (process.state() == QProcess::NotRunning)
            return true;
        // Each attempt aborts the previous one, so connectToServer starts on a fresh socket; one
        // try lasts at most 100 ms.
        socket.abort();
        socket.connectToServer(socketPath);
        return socket.waitForConnected(100);
    }, kStartMs) && socket.state() == QLocalSocket::ConnectedState;
    if (!connected)
        return ::testing::AssertionFailure() << "the program's driver at " << socketPath.toStdString()
                                             << " took no connection within " << kStartMs << " ms; " << ProcessReport(process);
    return ::testing::AssertionSuccess();
}

QJsonObject RemoteProgram::Ask(const QString& request)
{
    socket.write(request.toUtf8() + "\n");
    socket.waitForBytesWritten(kWaitMs);
    // Runs after the request has been flushed and before any reply is read.
    if (onSent)
        onSent();
    QByteArray line;
    bool gone = false;   // the program has closed its end: no reply will come
    (void)QTest::qWaitFor([&] {
        if (socket.canReadLine() || socket.waitForReadyRead(50)) {
            line += socket.readLine();
            // Replies come in order, so the next unanswered_ complete lines belong to requests
            // given up earlier. For example, after one "no answer", the next Ask drops one line
            // before it takes its own.
            if (line.endsWith('\n') && unanswered_ > 0) {
                // The late reply to a request given up earlier.
                --unanswered_;
                line.clear();
            }
        }
        // Gone means the connection has closed with nothing left to read and no complete line in
        // hand.
        gone = !line.endsWith('\n') && socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0;
        return line.endsWith('\n') || gone;
    }, kAnswerMs);
    if (!line.endsWith('\n')) {
        if (gone)
            return QJsonObject{{"ok", false}, {"error", "the program's driver is gone"}};
        // Counted, so that a later Ask drops this request's late reply.
        ++unanswered_;
        return QJsonObject{{"ok", false}, {"error", "no answer"}};
    }
    // A line that is not a JSON object gives an empty object, whose getters read as false or
    // empty.
    return QJsonDocument::fromJson(line).object();
}

namespace {
QStringList Texts(const QJsonValue& value)
{
    QStringList texts;
    for (const auto& v : value.toArray())
        texts << v.toString();
    return texts;
}
} // namespace

QStringList RemoteProgram::Tree()
{
    return Texts(Ask("tree")["items"]);
}

QStringList RemoteProgram::LinesOf(const QString& name)
{
    return Texts(Ask("get " + name)["lines"]);
}

QList<QStringList> RemoteProgram::CellsOf(const QString& name)
{
    QList<QStringList> rows;
    for (const auto& row : Ask("get " + name)["cells"].toArray())
        rows << Texts(row);
    return rows;
}

bool RemoteProgram::WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // A deadline below kMinWaitMs is raised to it; qWaitFor processes events between checks, so
    // the socket and the timers keep working.
    return QTest::qWaitFor([&] { return condition(); }, std::max(timeoutMs, kMinWaitMs));
}

} // namespace testsupport
