// The invsim program as other tools use it, and checked by a Modbus master nobody here wrote.
#include "support/Paths.h"
#include "support/PeerProcess.h"
#include "support/Python.h"
#include "support/QtApp.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

void EnsureApp()
{
    // Each test calls this first, before it starts any QProcess.
    testsupport::EnsureCoreApplication();
}

// The simulator on a pseudo-terminal; its first line is the terminal's path.
struct Simulator : testsupport::PeerProcess {
    QString path;
    // Puts the "serial" mode in front of the caller's options, so tests pass only options. Path is
    // set only when the start succeeds, and the result is returned for ASSERT_TRUE.
    testsupport::Started Start(const QStringList& args)
    {
        testsupport::Started started = PeerProcess::Start(testsupport::InvsimBin(), QStringList{"serial"} + args);
        if (started)
            path = first;
        return started;
    }
};

TEST(InvsimProgram, PrintsItsPtyAndStopsOnSignal)
{
    EnsureApp();
    Simulator sim;
    // Two slaves: ID 1 at the default rate and ID 7 at 38400 through the "id@rate" form. ID 1 also
    // gets register 5 set to 42 and coil 3 switched on.
    ASSERT_TRUE(sim.Start({"--id", "1", "--id", "7@38400", "--set", "1:5=42", "--coil", "1:3=1"}));
    EXPECT_TRUE(sim.path.startsWith("/dev/pts/")) << sim.path.toStdString();
    // A pseudo-terminal is a device node, not a regular file, yet it must exist while the
    // simulator runs.
    EXPECT_FALSE(QFileInfo(sim.path).isFile());
    EXPECT_TRUE(QFileInfo::exists(sim.path));
    // On Unix, terminate sends SIGTERM. Exit code 0 shows the simulator treats that signal as a
    // normal stop.
    sim.process.terminate();
    ASSERT_TRUE(sim.process.waitForFinished(testsupport::kEndMs));
    EXPECT_EQ(sim.process.exitCode(), 0);
}

TEST(InvsimProgram, RefusesABadCommandLine)
{
    EnsureApp();
    // Each command line must end with exit code 2: no mode, no slave, rate 12345, ID 0, a --set
    // with no value, a value above 16 bits, a coil other than 0 or 1, an unknown fault, and the
    // "tcp" mode.
    const QStringList bad[] = {
        {},
        {"serial"},
        {"serial", "--id", "1@12345"},
        {"serial", "--id", "0"},
        {"serial", "--id", "1", "--set", "1:5"},
        {"serial", "--id", "1", "--set", "1:5=70000"},
        {"serial", "--id", "1", "--coil", "1:3=2"},
        {"serial", "--id", "1", "--fault", "1:loud"},
        {"tcp", "--id", "1"},
    };
    for (const auto& args : bad) {
        QProcess p;
        p.start(testsupport::InvsimBin(), args);
        ASSERT_TRUE(p.waitForFinished(testsupport::kEndMs)) << args.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
        // A refusal prints nothing on stdout; the usage text is checked on stderr.
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        const QByteArray said = p.readAllStandardError();
        EXPECT_TRUE(said.contains("usage: invsim serial"));
        // A person who asks for the usage learns every fault the simulator can play.
        for (const char* fault : {"silence", "crc", "short", "split", "delay", "otherid", "flood",
                                  "exception", "hangup", "refuse", "otherfirst", "idfirst", "noid", "bridge",
                                  "repeat", "oneshot", "twice"})
            EXPECT_TRUE(said.contains(QByteArray("\n  ") + fault)) << fault;
    }
}

TEST(InvsimProgram, AnswersAStandardModbusMaster)
{
    EnsureApp();
    const QString missing = testsupport::MissingPythonModules({"pymodbus.client", "serial"});
    // The master script needs pymodbus's client and pyserial; the assert prints any module that is
    // missing.
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    Simulator sim;
    // The hex value 0x1234 reads back as 4660 in the script's output, and --set 2:1=77 is what
    // "id2 fc3 1 [77]" reports.
    ASSERT_TRUE(sim.Start({"--id", "1", "--id", "2@19200", "--set", "1:5=42", "--set", "1:6=0x1234",
                           "--holding", "1:10=7", "--input", "1:20=9", "--coil", "1:3=1", "--coil", "1:4=0",
                           "--coil", "1:5=1", "--page", "1:16=2301,5", "--set", "2:1=77"}));
    QProcess master;
    // The script gets the pseudo-terminal's path as its only argument.
    master.start(testsupport::kPython, {testsupport::TestData() + "/pymodbus_master.py", sim.path});
    ASSERT_TRUE(master.waitForFinished(testsupport::kEndMs));
    const QString err = QString::fromUtf8(master.readAllStandardError());
    ASSERT_EQ(master.exitCode(), 0) << err.toStdString();
    // SkipEmptyParts drops the empty piece after the last newline, so the list can equal expected
    // exactly.
    const QStringList lines = QString::fromUtf8(master.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Lines are compared in the order the script prints them, and later lines see earlier writes,
    // such as "fc1 4" after the "fc5 4 on" write.
    const QStringList expected{
        "fc3 5..6 [42, 4660]",
        "fc4 5..6 [42, 4660]",
        "fc4 10 exception 2",
        "fc4 20 [9]",
        "fc1 3..5 [1, 0, 1]",
        "fc5 4 on ok",
        "fc1 4 [1, 0, 0]",
        "fc6 10 ok",
        "fc3 10 [1000]",
        "fc6 100 exception 2",
        "fc6 800 ok",
        "fc3 800 [16]",
        "fc4 1056..1058 [16, 2301, 5]",
        "fc3 126 regs exception 3",
        "fc2 exception 1",
        "id2 fc3 1 [77]",
    };
    EXPECT_EQ(lines, expected) << err.toStdString();
}

} // namespace
