// The Wi-Fi and radio links against peers in other processes: pymodbus's own server with its
// RTU framer (a peer nobody here wrote) and the invsim program's tcp and radio commands.
#include "WirelessSupport.h"
#include "support/Paths.h"
#include "support/PeerProcess.h"
#include "support/Python.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace {

using namespace wireless;

using Peer = testsupport::PeerProcess;

// Runs the link against a peer in another process, so real time is used and each test starts its
// own peer through testsupport::PeerProcess.
class PeerProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TearDown resets the time service to null because the service points at this fixture's
        // time member, which is destroyed with the fixture.
        vcl::SetTimeService(&time);
        link.SetHost(&host);
    }
    void TearDown() override
    {
        // The TCP connection and the serial port are both shut, so a test may use either link.
        link.Tcp.Cleanup();
        link.Com.Close();
        vcl::SetTimeService(nullptr);
    }
    void OpenWifi()
    {
        link.LinkType = LinkWifi;
        // Both the pymodbus script and the invsim tcp command are reached at slave ID 255;
        // resetting the counters makes NoReplyCount and CrcErrors start from zero in each test.
        link.SlaveId = 255;
        link.ResetLinkCounters();
    }
    // Reads register k of a read reply: slave, function and byte count take bytes 0 to 2, then
    // each word is big-endian; for k = 1 it is Reply[5] * 256 + Reply[6].
    int Word(int k) const { return link.Reply[3 + 2 * k] * 256 + link.Reply[4 + 2 * k]; }

    // Real time: a peer in another process answers in real time, so the program keeps its own waits.
    CountingTime time{1.0};
    RecordingHost host;
    Modbus link;
};

TEST_F(PeerProcess, PymodbusServerWithRtuFramerAnswersTheWifiLink)
{
    const QString missing = testsupport::MissingPythonModules({"pymodbus.server", "pymodbus.transaction"});
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    Peer server;
    ASSERT_TRUE(server.Start(testsupport::kPython, {testsupport::TestData() + "/pymodbus_rtu_server.py"}))
        << server.process.readAllStandardError().toStdString();
    bool numeric = false;
    // The peer must report a positive port number before the Wi-Fi address can point at it on
    // loopback.
    const int port = server.first.toInt(&numeric);
    ASSERT_TRUE(numeric && port > 0) << server.first.toStdString();
    WifiAddressScope scope(Loopback(port));
    OpenWifi();

    // The keep-alive write of every polling cycle, echoed.
    ASSERT_EQ(link.Request(60515, 0x55AA, 6), 0);
    // The echoed address 0xEC62 is 60514, one below the register asked for; the last two bytes are
    // the CRC.
    EXPECT_EQ(ReplyBytes(link), (Bytes{0xFF, 0x06, 0xEC, 0x62, 0x55, 0xAA, 0xB6, 0x75}));
    EXPECT_EQ(link.ReplyOk, 1);

    ASSERT_EQ(link.Request(1, 10, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    ASSERT_EQ(link.Reply[1], 3);
    // Ten words make 25 bytes: 3 header bytes, 20 data bytes and a 2-byte CRC.
    EXPECT_EQ(link.ReplyLength, 25);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(Word(k), 100 + k);

    ASSERT_EQ(link.Request(1, 30, 4), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(Word(0), 1000);
    // Word 29 is the thirtieth register read from register 1.
    EXPECT_EQ(Word(29), 1029);

    // A write, then the same register read back.
    ASSERT_EQ(link.Request(5, 4321, 6), 0);
    EXPECT_EQ(link.ReplyOk, 1);
    ASSERT_EQ(link.Request(5, 1, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(Word(0), 4321);

    EXPECT_EQ(link.NoReplyCount, 0);
    EXPECT_EQ(link.CrcErrors, 0);
    EXPECT_EQ(host.panels[5], "NoCon/NoRx/Error:-1/0/0");
}

TEST_F(PeerProcess, InvsimTcpCommandServesTheModuleOnAPortOfItsOwn)
{
    Peer module;
    // Port 0 lets the system choose the port, so the address reported is loopback plus that port;
    // the module has register 40000 set to 77, and its first reply is spoilt.
    ASSERT_TRUE(module.Start(testsupport::InvsimBin(), {"tcp", "0", "--id", "255", "--set", "255:40000=77", "--fault", "255:crc/1"}))
        << module.process.readAllStandardError().toStdString();
    ASSERT_TRUE(module.first.startsWith("127.0.0.1:")) << module.first.toStdString();
    WifiAddressScope scope(module.first.toStdString());
    OpenWifi();
    ASSERT_EQ(link.Request(40000, 1, 3), 0);
    EXPECT_EQ(link.ReplyOk, 0);   // the fault asked for: one spoilt reply
    EXPECT_EQ(link.CrcErrors, 1);
    ASSERT_EQ(link.Request(40000, 1, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(Word(0), 77);
    ASSERT_EQ(link.Request(60515, 0x55AA, 6), 0);
    EXPECT_EQ(link.ReplyOk, 1);
}

TEST_F(PeerProcess, InvsimCommandLinesRefuseBadOptions)
{
    struct Case { QStringList args; };
    // Each command line must be refused: a missing or out-of-range port or ID, a --set or --signal
    // for an ID that is not the module's, an unknown fault, a signal with no SNR, or an unknown
    // option.
    const Case cases[] = {
        {{"tcp"}}, {{"tcp", "70000"}}, {{"tcp", "0", "--set", "7:1=1"}},   // not the module's ID
        {{"tcp", "0", "--fault", "255:nonsense"}}, {{"radio"}}, {{"radio", "--id", "300"}},
        {{"radio", "--id", "3", "--signal", "3:-70"}}, {{"radio", "--id", "3", "--bogus", "1"}},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(testsupport::InvsimBin(), c.args);
        // The time limit turns a peer that never exits into a failure instead of a hang.
        ASSERT_TRUE(p.waitForFinished(testsupport::kEndMs)) << c.args.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(p.readAllStandardError().contains("usage:")) << c.args.join(' ').toStdString();
    }
}

TEST_F(PeerProcess, InvsimRadioCommandServesAnAdapterOnAPty)
{
    Peer adapter;
    ASSERT_TRUE(adapter.Start(testsupport::InvsimBin(), {"radio", "--id", "3", "--input", "3:100=513", "--signal", "3:-80:5",
                                                            "--reply-delay", "150", "--log"}))
        << adapter.process.readAllStandardError().toStdString();
    // The adapter reports the path of its pseudo-terminal, which the link opens as its serial
    // port.
    ASSERT_EQ(link.OpenCom(adapter.first), 0);
    link.LinkType = LinkSub1g;
    link.SetBaudCode(3);
    link.ResetLinkCounters();
    link.SlaveId = 3;
    link.RadioConfigure();
    // 9000 tenths is the 900 MHz fallback, so the link does no switching of frequency.
    link.SetRadioFreq(9000);
    ASSERT_EQ(link.Request(100, 1, 4), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(Word(0), 513);
    // The RSSI and SNR panels show the -80 and 5 set by --signal.
    EXPECT_EQ(host.panels[9], "RSSI: -80");
    EXPECT_EQ(host.panels[10], "SNR: 5");
    // --log prints each command the adapter took.
    const QDeadlineTimer deadline(testsupport::kWaitMs);
    // Reads the output until the log line appears, and waits for more only for the time still left
    // before the deadline.
    while (!adapter.process.readAllStandardOutput().contains("rf rx_con off")) {
        if (deadline.hasExpired() || !adapter.process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            FAIL() << "no command log";
    }
}

} // namespace
