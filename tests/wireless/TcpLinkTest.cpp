// The Wi-Fi link against the simulated module on a loopback port: RTU frames without a header,
// one held connection, the 6 s receive wait, and what each failure counts and logs.
#include "WirelessSupport.h"

#include <QProcess>
#include <algorithm>
#include <chrono>
#include <optional>

namespace {

using namespace wireless;
using invsim::FaultKind;

class TcpLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(module.Start(0, &error)) << error;
        address = std::make_unique<WifiAddressScope>(Loopback(module.Port()));
        UseClock(0.1);
        link.SetHost(&host);
        // Opening the Wi-Fi link: slave 255, fresh counters, no connection yet.
        link.LinkType = LinkWifi;
        link.SlaveId = 255;
        link.ResetLinkCounters();
    }
    void TearDown() override
    {
        link.Tcp.Cleanup();
        vcl::SetTimeService(nullptr);
        module.Stop();
        module.SetClock(nullptr);
    }
    // On a quick clock the module answers at each step of the program's waits and counts its
    // delays on the program's own time; on the real clock it answers in real time.
    void UseClock(double factor)
    {
        auto next = std::make_unique<CountingTime>(factor);
        if (time)
            next->ContinueFrom(*time);
        if (factor != 1.0) {
            next->settle = [this] { module.WaitIdle(testsupport::kSettleMs); };
            module.SetClock([t = next.get()] { return t->ProgramUs(); });
        } else {
            module.SetClock(nullptr);
        }
        vcl::SetTimeService(next.get());
        time = std::move(next);
    }
    bool Logged(const QString& line) const { return host.pane.lines.contains(line); }

    invsim::TcpModule module;
    std::unique_ptr<WifiAddressScope> address;
    std::unique_ptr<CountingTime> time;
    RecordingHost host;
    Modbus link;
};

TEST_F(TcpLink, KeepAliveAndReadsGoAsRtuFramesOverOneConnection)
{
    for (int r = 1; r <= 30; ++r)
        module.SetInput(r, static_cast<std::uint16_t>(0x100 + r));
    host.debugOpen = true;

    ASSERT_EQ(link.Request(60515, 0x55AA, 6), 0);
    const Bytes keepAlive{0xFF, 0x06, 0xEC, 0x62, 0x55, 0xAA, 0xB6, 0x75};
    auto frames = module.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, keepAlive);          // no MBAP header, slave 255
    EXPECT_EQ(ReplyBytes(link), keepAlive);         // the module echoes the write
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(module.Holding(60515), 0x55AA);
    EXPECT_EQ(host.panels[3], "1");
    EXPECT_EQ(host.panels[5], "NoCon/NoRx/Error:-1/0/0");
    EXPECT_EQ(time->sleeps, std::vector<int>{250});   // the blocking pause after a TCP exchange
    EXPECT_TRUE(Logged("Tx:8: FF 06 EC 62 55 AA B6 75"));
    EXPECT_TRUE(Logged("Rx:8: FF 06 EC 62 55 AA B6 75"));

    ASSERT_EQ(link.Request(1, 30, 4), 0);
    EXPECT_EQ(link.ReplyLength, 65);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(link.Reply[3 + 2 * 29] * 256 + link.Reply[4 + 2 * 29], 0x100 + 30);
    EXPECT_EQ(link.TxCounter, 2);
    EXPECT_EQ(module.Accepted(), 1);   // the connection is held between exchanges
    EXPECT_EQ(module.OpenConnections(), 1);

    // Closing the link closes the connection; the next session starts without one.
    link.Tcp.Cleanup();
    EXPECT_TRUE(module.WaitForOpenConnections(0, testsupport::kWaitMs));
    EXPECT_FALSE(link.Tcp.Connected(KivClient::kLinkSlot));
    ASSERT_EQ(link.Request(1, 1, 4), 0);
    EXPECT_EQ(module.Accepted(), 2);
}

TEST_F(TcpLink, SilentModuleCostsTheReceiveWaitAndANewConnection)
{
    UseClock(0.01);   // the 6 s wait becomes 60 ms
    module.AddFault(F(FaultKind::Silence, -1, 1));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_GE(waited.count(), 60);
    EXPECT_EQ(link.ReplyLength, 0);
    EXPECT_EQ(link.ReplyOk, 0);
    EXPECT_TRUE(Logged("Error - Receive"));   // written although the debug panel is closed
    EXPECT_EQ(link.NoReplyCount, 1);          // counted once
    EXPECT_EQ(link.FailStreak, 1);
    EXPECT_EQ(host.panels[5], "NoCon/NoRx/Error:-1/1/0");
    EXPECT_FALSE(link.Tcp.Connected(KivClient::kLinkSlot));
    EXPECT_TRUE(module.WaitForOpenConnections(0, testsupport::kWaitMs));

    UseClock(0.1);
    module.SetHolding(1, 7);
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(module.Accepted(), 2);
    EXPECT_EQ(link.FailStreak, 0);
    EXPECT_EQ(link.NoReplyCount, 1);
}

// The window keeps handling its events while a silent module is awaited; a handler that tries
// a request of its own meanwhile is refused and sends nothing.
TEST_F(TcpLink, SilentModuleWaitKeepsPumpingTheWindow)
{
    UseClock(0.2);   // the 6 s wait becomes 1.2 s
    module.AddFault(F(FaultKind::Silence, -1, 1));
    bool returned = false;
    int pumpsInWait = 0, nestedResult = -1, nestedLength = -1;
    host.onPump = [&] {
        if (returned || module.Frames().size() != 1)
            return;
        if (++pumpsInWait == 1) {
            nestedResult = link.Request(1, 1, 3);
            nestedLength = link.ReplyLength;
        }
    };
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    returned = true;
    host.onPump = nullptr;
    // One pump at least every 50 ms of the 1.2 s: far more than the few around the wait.
    EXPECT_GE(pumpsInWait, 10);
    EXPECT_EQ(nestedResult, 0);
    EXPECT_EQ(nestedLength, 0);
    EXPECT_EQ(module.Frames().size(), 1u);
    EXPECT_EQ(link.TxCounter, 1);
    EXPECT_EQ(link.NoReplyCount, 1);
    EXPECT_TRUE(Logged("Error - Receive"));

    // A handler that closes the link during the wait ends it at once.
    UseClock(1.0);
    module.AddFault(F(FaultKind::Silence, -1, 1));
    host.onPump = [&] {
        if (module.Frames().size() == 2)
            link.Tcp.CloseSlot(KivClient::kLinkSlot);
    };
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    host.onPump = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(link.ReplyLength, 0);
    EXPECT_EQ(link.NoReplyCount, 2);
}

TEST_F(TcpLink, RefusedConnectionIsASendError)
{
    module.Refuse();
    ASSERT_EQ(link.Request(1, 1, 3), 0);   // not a link failure: polling goes on
    EXPECT_TRUE(Logged("Error - Send"));
    EXPECT_EQ(link.ConnectErrors, 0);       // from -1
    EXPECT_EQ(link.NoReplyCount, 1);
    EXPECT_EQ(link.FailStreak, 1);
    EXPECT_EQ(link.TxCounter, 1);
    EXPECT_EQ(host.panels[5], "NoCon/NoRx/Error:0/1/0");
    EXPECT_FALSE(link.Tcp.Connected(KivClient::kLinkSlot));

    module.Listen();
    module.SetHolding(1, 7);
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(link.FailStreak, 0);
}

TEST_F(TcpLink, AddressThatCannotBeResolvedIsALinkFailure)
{
    // Every one is refused before any look-up: no server is asked.
    for (const char* bad : {"no such host:5001", "host_name:5001", "10.0.0.1!:5001", ":5001", "127.0.0.1:http",
                            "127.0.0.1:0", "127.0.0.1:70000", "[::1]:5001"}) {
        WifiAddressScope scope(bad);
        host.pane.Clear();
        link.ResetLinkCounters();
        EXPECT_EQ(link.Request(60515, 0x55AA, 6), 1) << bad;
        EXPECT_TRUE(Logged("Error - Build Socket")) << bad;
        EXPECT_EQ(link.ReplyLength, 0);
        EXPECT_EQ(link.TxCounter, 0) << bad;
        EXPECT_EQ(link.NoReplyCount, 0) << bad;
    }
    EXPECT_EQ(module.Accepted(), 0);
}

TEST(WifiAddress, HostNamesAndTheDefault)
{
    struct Case { const char* host; bool plausible; };
    const Case cases[] = {{"127.0.0.1", true}, {"10.10.100.254", true}, {"module-1.local", true}, {"localhost", true},
                          {"", false}, {"a b", false}, {"x!y", false}, {"under_score", false}, {"::1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(PlausibleHostName(c.host), c.plausible) << c.host;
    EXPECT_FALSE(PlausibleHostName(std::string(254, 'a')));

    std::string host, port;
    {
        WifiAddressScope scope("");
        WifiAddress(host, port);
        EXPECT_EQ(host + ":" + port, "10.10.100.254:5001");
    }
    {
        WifiAddressScope scope("127.0.0.1");
        WifiAddress(host, port);
        EXPECT_EQ(host + ":" + port, "127.0.0.1:5001");
    }
    {
        WifiAddressScope scope("127.0.0.1:15001");
        WifiAddress(host, port);
        EXPECT_EQ(host + ":" + port, "127.0.0.1:15001");
    }
}

TEST_F(TcpLink, RejectedRepliesCountOnceAndLengthenTheStreak)
{
    UseClock(0.02);   // a short reply waits out the rest of the 6 s for its missing bytes
    struct Case { const char* what; invsim::Fault fault; };
    const Case cases[] = {
        {"bad CRC", F(FaultKind::BadCrc, -1, 1)},
        {"two data bytes short", F(FaultKind::Short, 2, 1)},   // CRC right, length wrong
        {"flood of noise", F(FaultKind::Flood, 300, 1)},
        {"another function code", F(FaultKind::OtherFunction, 4, 1)},
        {"exception 2", F(FaultKind::Exception, 2, 1)},
        {"exception 4", F(FaultKind::Exception, 4, 1)},
    };
    for (int r = 1; r <= 2; ++r)
        module.SetHolding(r, static_cast<std::uint16_t>(r));
    for (const auto& c : cases) {
        // Each case as on a fresh link: nothing asked before is on its way, and no read has
        // been answered yet (a missed read would be asked again after the fence).
        link.ForgetLateReplies();
        link.ResetLinkCounters();
        link.FailStreak = 3;
        module.AddFault(c.fault);
        ASSERT_EQ(link.Request(1, 2, 3), 0) << c.what;
        EXPECT_GT(link.ReplyLength, 0) << c.what;
        EXPECT_FALSE(link.ReplyOk == 1 && link.Reply[1] == 3) << c.what;
        EXPECT_EQ(link.CrcErrors, 1) << c.what;
        EXPECT_EQ(link.NoReplyCount, 0) << c.what;
        EXPECT_EQ(link.FailStreak, 4) << c.what;
        EXPECT_EQ(host.panels[5], "NoCon/NoRx/Error:-1/0/1") << c.what;
    }
    // An exception reply passes the check; the caller finds the wrong function code.
    module.AddFault(F(FaultKind::Exception, 2, 1));
    ASSERT_EQ(link.Request(1, 2, 3), 0);
    EXPECT_EQ(ReplyBytes(link), WithCrc({0xFF, 0x83, 0x02}));
    EXPECT_EQ(link.ReplyOk, 1);
    // The module is the link's only peer: a reply with another slave ID is its inverter's.
    module.AddFault(F(FaultKind::OtherId, 1, 1));
    ASSERT_EQ(link.Request(1, 2, 3), 0);
    EXPECT_EQ(ReplyBytes(link), WithCrc({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02}));
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(link.FailStreak, 0);
    // And the next good reply is accepted on the same connection.
    ASSERT_EQ(link.Request(1, 2, 3), 0);
    EXPECT_EQ(ReplyBytes(link), WithCrc({0xFF, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02}));
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(module.Accepted(), 1);
}

// A module that keeps sending never holds the window: what waits before a request is read for a
// bounded time and amount only, and the flooded connection is given up for a fresh one.
TEST_F(TcpLink, AModuleThatKeepsSendingNeverHoldsTheWindow)
{
    UseClock(0.05);
    module.SetHolding(1, 7);
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    module.AddFault(F(FaultKind::Babble, 4000));
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    long long longest = 0;
    host.onPump = [&] {
        const auto now = Clock::now();
        longest = std::max<long long>(longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
        last = now;
    };
    const auto start = Clock::now();
    for (int i = 0; i < 4; ++i) {
        last = Clock::now();
        ASSERT_EQ(link.Request(1, 1, 3), 0);
        EXPECT_FALSE(link.ReplyOk == 1 && link.Reply[1] == 3) << i;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    host.onPump = nullptr;
    EXPECT_LT(longest, 500);
    EXPECT_LT(took, 2500);
    EXPECT_EQ(link.FailStreak, 4);
    EXPECT_GE(link.CrcErrors, 3);
    // Quiet again: the next exchanges get the module's own reply.
    module.ClearFaults();
    bool good = false;
    for (int i = 0; i < 3 && !good; ++i) {
        ASSERT_EQ(link.Request(1, 1, 3), 0);
        good = link.ReplyOk == 1 && ReplyBytes(link) == WithCrc({0xFF, 0x03, 0x02, 0x00, 0x07});
    }
    EXPECT_TRUE(good);
    EXPECT_EQ(link.FailStreak, 0);
}

// A module that left a flood on the connection (as much as the connection takes, up to a
// megabyte) before a request: the drain before the next request reads no more than its bound,
// gives the flooded connection up, and the exchange goes on a fresh one with the inverter's own
// reply. A drain without its byte bound would read the whole flood and keep the connection.
TEST_F(TcpLink, AFloodWaitingBeforeARequestEndsWithItsConnection)
{
    module.SetHolding(1, 7);
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    const int accepted = module.Accepted();
    const std::size_t sent = module.BytesSent();
    module.AddFault(F(FaultKind::Flood, 1000000, 1));
    // Noise in place of the reply; the read is asked again on a fresh connection, after its
    // fence.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(module.WaitForBytesSent(sent + 2 * KivClient::kDrainMaxBytes, testsupport::kWaitMs));
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(ReplyBytes(link), WithCrc({0xFF, 0x03, 0x02, 0x00, 0x07}));
    EXPECT_EQ(module.Accepted(), accepted + 1);   // the flooded connection was given up
    EXPECT_LT(took, 3000);
}

TEST_F(TcpLink, ReplySplitAcrossSegmentsIsJoined)
{
    for (int r = 1; r <= 30; ++r)
        module.SetInput(r, static_cast<std::uint16_t>(r));
    module.AddFault(F(FaultKind::Split, 3, 1, 30));   // 3 bytes, 30 ms, the other 62
    ASSERT_EQ(link.Request(1, 30, 4), 0);
    EXPECT_EQ(link.ReplyLength, 65);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(link.CrcErrors, 0);

    // A tail that comes after the wait gave up is thrown away before the next request, so
    // it cannot spoil the next reply: the read (a write would not be) is asked again once the
    // fence sent after it is answered, and the fence's answer comes after the tail.
    UseClock(0.01);
    const std::size_t before = module.BytesSent();
    module.AddFault(F(FaultKind::Split, 3, 1, 6400));   // past the program's 6 s wait
    ASSERT_EQ(link.Request(1, 30, 4), 0);
    EXPECT_EQ(link.ReplyLength, 65);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(link.CrcErrors, 1);
    module.SetHolding(1, 0);
    module.AddFault(F(FaultKind::Split, 3, 1, 6400));
    ASSERT_EQ(link.Request(1, 7, 6), 0);
    EXPECT_EQ(link.ReplyLength, 3);
    EXPECT_EQ(link.ReplyOk, 0);
    EXPECT_EQ(link.CrcErrors, 2);
    vcl::Time().Sleep(7000);   // the program's time goes on past the pause, and the tail comes
    ASSERT_TRUE(module.WaitForBytesSent(before + 65, testsupport::kWaitMs));
    UseClock(0.1);
    ASSERT_EQ(link.Request(1, 30, 4), 0);
    EXPECT_EQ(link.ReplyLength, 65);
    EXPECT_EQ(link.ReplyOk, 1);
}

// An STX reply in two segments is joined by the length it announces, as a Modbus one is.
TEST_F(TcpLink, StxReplySplitAcrossSegmentsIsJoined)
{
    module.With([](invsim::Inverter& inv) {
        inv.Talvera().answers = true;
        inv.Talvera().values = {{2, 3652}};
    });
    module.AddFault(F(FaultKind::Split, 5, 1, 30));   // 5 bytes, 30 ms, the other 6
    ASSERT_EQ(link.RequestStx(0x10, 2), 0);
    EXPECT_EQ(link.ReplyLength, 11);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(link.Reply[6] * 256 + link.Reply[7], 3652);
    EXPECT_EQ(link.CrcErrors, 0);
}

// A reply that is complete by its own length (an exception, a write's echo, a read's byte
// count) ends the 6 s wait as soon as it is in, also when it came in two pieces.
TEST_F(TcpLink, ReplyCompleteByItsLengthEndsTheWaitAtOnce)
{
    UseClock(1.0);   // the full 6 s window: a wait that runs it out fails the bound below
    for (int r = 1; r <= 30; ++r)
        module.SetInput(r, static_cast<std::uint16_t>(r));
    for (int r : {1, 2, 100})
        module.SetHolding(r, static_cast<std::uint16_t>(r));
    module.SetCoil(24577, true);
    struct Case {
        const char* what;
        int reg, countOrValue, fc;
        std::optional<invsim::Fault> fault;
        int length;
    };
    const Case cases[] = {
        {"exception to a read", 1, 2, 3, F(FaultKind::Exception, 2, 1), 5},
        {"exception to a write", 100, 7, 6, F(FaultKind::Exception, 3, 1), 5},
        {"register write echo", 100, 7, 6, std::nullopt, 8},
        {"coil write echo", 24577, 0xFF00, 5, std::nullopt, 8},
        {"holding read", 1, 2, 3, std::nullopt, 9},
        {"input read", 1, 30, 4, std::nullopt, 65},
        {"coil read", 24577, 1, 1, std::nullopt, 6},
        {"read in two pieces", 1, 30, 4, F(FaultKind::Split, 3, 1, 100), 65},
        {"echo in two pieces", 100, 7, 6, F(FaultKind::Split, 5, 1, 100), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fault)
            module.AddFault(*c.fault);
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(link.Request(c.reg, c.countOrValue, static_cast<std::uint8_t>(c.fc)), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
        EXPECT_EQ(link.ReplyLength, c.length);
        EXPECT_EQ(link.ReplyOk, 1);
    }
    EXPECT_EQ(link.NoReplyCount, 0);
    EXPECT_EQ(link.CrcErrors, 2);   // the two exceptions brought no data
    EXPECT_EQ(module.Accepted(), 1);
}

TEST_F(TcpLink, DroppedConnectionIsMadeAgainOnTheNextRequest)
{
    module.SetHolding(1, 9);
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    module.AddFault(F(FaultKind::Hangup, -1, 1));
    // A write, which is not asked again: the hang-up ends its exchange.
    ASSERT_EQ(link.Request(1, 9, 6), 0);
    EXPECT_EQ(link.ReplyLength, 0);
    EXPECT_EQ(link.NoReplyCount, 1);
    EXPECT_FALSE(link.Tcp.Connected(KivClient::kLinkSlot));
    module.ClearFrames();
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(module.Accepted(), 2);
    EXPECT_EQ(link.ConnectErrors, -1);   // no send ever failed
    // On the new connection the fence goes first.
    const auto frames = module.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].bytes[1], Modbus::kInverterFences[0].fc);
    EXPECT_EQ(frames[0].bytes[5], Modbus::kInverterFences[0].count);
    // A read that the hang-up ends is asked again on a new connection, after its fence.
    module.AddFault(F(FaultKind::Hangup, -1, 1));
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(module.Accepted(), 3);
}

// A module that ends each connection once it has answered on it is read as any other: every
// request goes out on a connection of its own, with no fence while nothing is on its way. After
// a miss, the fence answered on one connection, the request goes out on the next.
TEST_F(TcpLink, AModuleThatClosesAfterEachAnswerIsReadAsAnyOther)
{
    for (int r = 1; r <= 6; ++r)
        module.SetHolding(r, static_cast<std::uint16_t>(100 + r));
    module.AddFault(F(FaultKind::OneShot));
    const auto readAll = [&] {
        for (int r = 1; r <= 6; ++r) {
            ASSERT_EQ(link.Request(r, 1, 3), 0);
            ASSERT_EQ(link.ReplyOk, 1) << "register " << r;
            EXPECT_EQ(link.Reply[3] << 8 | link.Reply[4], 100 + r);
        }
    };
    readAll();
    for (const auto& f : module.Frames())
        EXPECT_NE(f.bytes[1], Modbus::kInverterFences[0].fc) << "a fence with nothing on its way";
    EXPECT_EQ(module.Frames().size(), 6u);
    // One reply past the wait: the read is asked again after a fence answered on a connection
    // of its own, on the next connection.
    UseClock(0.01);
    module.ClearFrames();
    module.AddFault(F(FaultKind::Delay, 6500, 1));
    const int accepted = module.Accepted();
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1) << "not read again after one miss";
    EXPECT_EQ(link.Reply[3] << 8 | link.Reply[4], 101);
    const auto frames = module.Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].bytes[1], Modbus::kInverterFences[0].fc);
    EXPECT_EQ(frames[2].bytes, frames[0].bytes);
    EXPECT_EQ(module.Accepted(), accepted + 3);
    UseClock(0.1);
    module.ClearFrames();
    readAll();
    EXPECT_EQ(module.Frames().size(), 6u) << "fences while in step";
}

// An inverter behind the module that refuses its identity block is not lost after one miss: its
// refused fence is followed by one of input registers it was seen to answer.
TEST_F(TcpLink, AnInverterThatRefusesItsIdentityBlockIsReadAgainAfterAMiss)
{
    for (int r = 0; r < 12; ++r)
        module.SetInput(30001 + r, static_cast<std::uint16_t>(500 + r));
    module.SetHolding(100, 0x0102);
    invsim::Fault refuse = F(FaultKind::Exception, 2);
    refuse.reg = Modbus::kInverterFences[0].reg;
    module.AddFault(refuse);
    ASSERT_EQ(link.Request(30001, 12, 4), 0);
    ASSERT_TRUE(link.ReplyBringsData());
    UseClock(0.01);
    module.AddFault(F(FaultKind::Silence, -1, 1));
    ASSERT_EQ(link.Request(100, 1, 3), 0);
    int n = 0;
    while (n < 4 && !(link.ReplyOk == 1 && link.Reply[1] == 3)) {
        ASSERT_EQ(link.Request(100, 1, 3), 0);
        ++n;
    }
    ASSERT_LT(n, 4) << "never read again after its fence was refused";
    EXPECT_EQ(link.Reply[3] << 8 | link.Reply[4], 0x0102);
    EXPECT_FALSE(link.OutOfStep(255));
}

// On Wi-Fi the power meter and the inverter are told apart by their addresses: a module that
// hands the inverter's late answer to the newest connection, the meter's, in the meter read's
// wait, does not lend the inverter's registers to the meter, and a meter's answer in the
// inverter read's wait, ahead of the inverter's own, is not taken for the inverter's.
TEST_F(TcpLink, TheMeterAndTheInverterNeverTakeEachOthersAnswers)
{
    constexpr int kMeter = 252;
    for (int r = 0; r < 7; ++r)
        module.SetHolding(3072 + r, static_cast<std::uint16_t>(0x4100 + r));
    module.AddFault(F(FaultKind::Bridge));
    // The meter is named by its reader (this module plays no meter: only the inverter answers).
    link.NamePowerMeter(kMeter);
    // The inverter's read of the same shape answered past the 6 s wait.
    UseClock(0.01);
    module.AddFault(F(FaultKind::Delay, 6500, 1));
    ASSERT_EQ(link.Request(3072, 7, 3), 0);
    EXPECT_NE(link.ReplyOk, 1);
    link.AddressOverride = kMeter;
    ASSERT_EQ(link.Request(3072, 7, 3), 0);
    link.AddressOverride = -1;
    EXPECT_TRUE(link.ReplyOk != 1 || link.Reply[0] == kMeter)
        << "the meter took a reply from ID " << int(link.Reply[0]);
    EXPECT_GE(module.BytesSent(), 19u);   // the inverter's late answer did go out

    UseClock(0.1);
    ASSERT_EQ(link.Request(3072, 7, 3), 0);   // the inverter in step again
    module.AddFault(F(FaultKind::OtherFirst, kMeter, 1, 300));
    ASSERT_EQ(link.Request(3072, 7, 3), 0);
    EXPECT_TRUE(link.ReplyOk != 1 || link.Reply[0] != kMeter) << "the inverter took the meter's reply";
}

// The meter's fence is answered only by the meter: the inverter's late answer to a read of one
// input register, which a bridging module hands to the meter fence's connection, has the shape
// of that fence's answer (input register 258 alone) but not the meter's address. The meter stays
// out of step, and no read of the meter goes out behind that answer.
TEST_F(TcpLink, TheMetersFenceIsAnsweredOnlyFromTheMetersAddress)
{
    constexpr int kMeter = 252;
    module.SetInput(30001, 0x0505);
    module.AddFault(F(FaultKind::Bridge));
    link.NamePowerMeter(kMeter);
    UseClock(0.01);
    // The meter (which this module does not play) misses a read: out of step.
    link.AddressOverride = kMeter;
    ASSERT_EQ(link.Request(3072, 7, 3), 0);
    link.AddressOverride = -1;
    EXPECT_NE(link.ReplyOk, 1);
    ASSERT_TRUE(link.OutOfStep(kMeter));
    // The inverter's answer to a read of one input register, half a second past the wait.
    module.AddFault(F(FaultKind::Delay, 6500, 1));
    ASSERT_EQ(link.Request(30001, 1, 4), 0);
    EXPECT_NE(link.ReplyOk, 1);
    module.ClearFrames();
    const std::size_t sent = module.BytesSent();
    link.AddressOverride = kMeter;
    ASSERT_EQ(link.Request(3072, 7, 3), 0);
    link.AddressOverride = -1;
    EXPECT_GE(module.BytesSent(), sent + 7) << "the inverter's late answer never went out";
    EXPECT_TRUE(link.OutOfStep(kMeter)) << "the inverter's answer taken for the meter's fence";
    for (const auto& f : module.Frames())
        EXPECT_FALSE(f.bytes[0] == kMeter && f.bytes[1] == 3 && f.bytes.size() == 8 && f.bytes[5] == 7)
            << "the meter read while its fence was unanswered";
}

TEST_F(TcpLink, ConnectionClosedBetweenRequestsIsMadeAgainBeforeSending)
{
    module.SetHolding(1, 9);
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    module.DropConnections();
    ASSERT_TRUE(module.WaitForOpenConnections(0, testsupport::kWaitMs));
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_FALSE(Logged("Error - Send"));
    EXPECT_EQ(link.ConnectErrors, -1);
    EXPECT_EQ(link.NoReplyCount, 0);
    EXPECT_EQ(module.Accepted(), 2);
}

// A module that ends the connection itself and turns the next one away has gone: a link failure.
// One that takes the next connection, or one that never accepted any, is not.
TEST_F(TcpLink, ModuleThatHangsUpAndRefusesTheNextConnectionIsALostLink)
{
    module.SetHolding(1, 9);
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    module.AddFault(F(FaultKind::Hangup, 60000, 1));   // hangs up, then refuses for a minute
    EXPECT_EQ(link.Request(1, 9, 6), 0);                // the hang-up itself: no reply
    EXPECT_EQ(link.Request(1, 1, 3), 1);                // turned away: the module is gone
    EXPECT_TRUE(Logged("Error - Send"));
    EXPECT_EQ(host.panels[5], "NoCon/NoRx/Error:0/2/0");
    EXPECT_EQ(link.Request(1, 1, 3), 1);                // and stays gone

    // A new session starts without the hang-up: a refusal is a send error again.
    link.ResetLinkCounters();
    EXPECT_EQ(link.Request(1, 1, 3), 0);
    module.Listen();
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(link.ReplyOk, 1);

    // Closed between two requests and refused at once: gone as well.
    module.DropConnections();
    module.Refuse();
    ASSERT_TRUE(module.WaitForOpenConnections(0, testsupport::kWaitMs));
    EXPECT_EQ(link.Request(1, 1, 3), 1);
}

TEST_F(TcpLink, TenSilentExchangesMarkTheValuesStaleOnce)
{
    UseClock(0.005);
    module.AddFault(F(FaultKind::Silence, -1, 11));
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(link.NoReplyCount, 11);
    EXPECT_EQ(link.FailStreak, 11);
    EXPECT_EQ(host.staleCalls, 1);
    EXPECT_EQ(host.labels[0].text, "??");
    UseClock(0.1);
    module.SetHolding(1, 1);
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(host.recoverCalls, 1);
    EXPECT_EQ(link.FailStreak, 0);
}

TEST(TcpModuleFaults, RefuseIsAHangupWithARefusalTime)
{
    invsim::Fault f;
    ASSERT_TRUE(invsim::ParseModuleFault("refuse", f));
    EXPECT_EQ(f.kind, FaultKind::Hangup);
    EXPECT_EQ(f.param, 1000);
    ASSERT_TRUE(invsim::ParseModuleFault("refuse:250/2", f));
    EXPECT_EQ(f.param, 250);
    EXPECT_EQ(f.times, 2);
    ASSERT_TRUE(invsim::ParseModuleFault("split:3:40", f));
    EXPECT_EQ(f.kind, FaultKind::Split);
    EXPECT_FALSE(invsim::ParseModuleFault("refusex", f));
    EXPECT_FALSE(invsim::ParseModuleFault("refuse:abc", f));
}

} // namespace
