// Bytes found on the Wi-Fi connection or from the radio adapter after an exchange's reply, before
// the next request goes out, came after that exchange: its reply is not taken. Found before the
// exchange ends, the caller gets no reply; found as the next request goes out, the exchange
// handed over is withdrawn (Modbus::Withdrawn) and its device answers a fence first.
#include "WirelessSupport.h"

namespace {

using namespace wireless;

// A read's answer of one register, as a device sends it.
Bytes OneRegisterAnswer(std::uint8_t id, std::uint8_t fc, std::uint16_t value)
{
    return WithCrc({id, fc, 0x02, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

class StrayOnTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(module.Start(0, &error)) << error;
        address = std::make_unique<WifiAddressScope>(Loopback(module.Port()));
        time = std::make_unique<CountingTime>(0.1);
        time->settle = [this] { module.WaitIdle(testsupport::kSettleMs); };
        module.SetClock([t = time.get()] { return t->ProgramUs(); });
        vcl::SetTimeService(time.get());
        link.SetHost(&host);
        link.LinkType = LinkWifi;
        link.SlaveId = 255;
        link.ResetLinkCounters();
        for (int r = 1; r <= 8; ++r)
            module.SetHolding(r, static_cast<std::uint16_t>(1000 + r));
    }
    void TearDown() override
    {
        host.onPump = nullptr;
        link.Tcp.Cleanup();
        vcl::SetTimeService(nullptr);
        module.Stop();
        module.SetClock(nullptr);
    }
    // Reads one holding register; its value when taken, -1 otherwise.
    int Read(int reg)
    {
        EXPECT_EQ(link.Request(reg, 1, 3), 0);
        if (link.ReplyOk != 1 || link.ReplyLength != 7 || link.Reply[1] != 3)
            return -1;
        return link.Reply[3] << 8 | link.Reply[4];
    }
    // The requests the module received, as (function, register) pairs.
    std::vector<std::pair<int, int>> Asked() const
    {
        std::vector<std::pair<int, int>> asked;
        for (const auto& f : module.Frames())
            asked.emplace_back(f.bytes[1], (f.bytes[2] << 8 | f.bytes[3]) + 1);
        return asked;
    }

    invsim::TcpModule module{255};
    std::unique_ptr<WifiAddressScope> address;
    std::unique_ptr<CountingTime> time;
    RecordingHost host;
    Modbus link;
};

// A copy of the answer (or anything else) waiting when the next request is made ready: the read
// before it is withdrawn, and the module's inverter answers its fence before the next read goes
// out. A read answered in time with nothing after it stays taken.
TEST_F(StrayOnTcp, BytesWaitingAtTheNextRequestWithdrawTheReadBeforeThem)
{
    ASSERT_EQ(Read(1), 1001);
    const std::uint64_t first = link.ExchangeNumber();
    ASSERT_EQ(Read(2), 1002);
    const std::uint64_t second = link.ExchangeNumber();
    EXPECT_FALSE(link.Withdrawn(first));
    ASSERT_TRUE(module.SendStray(OneRegisterAnswer(255, 3, 1002), testsupport::kWaitMs));
    module.ClearFrames();
    const int unanswered = link.UnansweredCount;
    EXPECT_EQ(Read(3), 1003);
    EXPECT_TRUE(link.Withdrawn(second));
    EXPECT_FALSE(link.Withdrawn(link.ExchangeNumber()));
    EXPECT_EQ(link.UnansweredCount, unanswered + 1);
    const Modbus::Fence fence = Modbus::kInverterFences[0];
    EXPECT_EQ(Asked(), (std::vector<std::pair<int, int>>{{fence.fc, fence.reg}, {3, 3}}));
    EXPECT_TRUE(host.pane.lines.contains("ID 255: more came after its reply: the reply is not taken"));
}

// Bytes that come during the pause after an exchange, before the reply is handed over: the
// caller gets no reply (the read missed), and the next read is fenced.
TEST_F(StrayOnTcp, BytesDuringThePauseAfterTheReplyLeaveTheReadWithoutOne)
{
    bool sent = false;
    // The pump after the exchange, its reply judged: the pause follows.
    host.onPump = [&] {
        if (!sent && link.ReplyOk == 1 && link.ReplyLength == 7) {
            sent = true;
            ASSERT_TRUE(module.SendStray(OneRegisterAnswer(255, 3, 7), testsupport::kWaitMs));
        }
    };
    EXPECT_EQ(Read(1), -1);
    ASSERT_TRUE(sent);
    EXPECT_EQ(link.ReplyLength, 7);   // its own answer, not taken
    EXPECT_TRUE(link.OutOfStep(255));
    host.onPump = nullptr;
    module.ClearFrames();
    EXPECT_EQ(Read(1), 1001);
    const Modbus::Fence fence = Modbus::kInverterFences[0];
    EXPECT_EQ(Asked(), (std::vector<std::pair<int, int>>{{fence.fc, fence.reg}, {3, 1}}));
}

// A write whose echo is followed by its copy during the pause: the echo in its wait is not taken,
// and the write is told as any write whose echo came late ("taken late", the copy heard then).
TEST_F(StrayOnTcp, AWriteWhoseEchoIsFollowedByMoreIsToldTakenLate)
{
    const Bytes echo = WithCrc({255, 6, 0x00, 0x04, 0x12, 0x34});
    bool sent = false;
    host.onPump = [&] {
        if (!sent && link.ReplyOk == 1 && link.ReplyLength == 8) {
            sent = true;
            ASSERT_TRUE(module.SendStray(echo, testsupport::kWaitMs));
        }
    };
    ASSERT_EQ(link.Request(5, 0x1234, 6), 0);
    ASSERT_TRUE(sent);
    host.onPump = nullptr;
    EXPECT_NE(link.ReplyOk, 1);
    EXPECT_EQ(linktest::ResultName(WriteOutcome(link, 5, 0x1234, 6).result), std::string("taken late"));
    EXPECT_EQ(module.Holding(5), 0x1234);
}

// A module that answers 300 ms after each request and sends every answer once more 300 ms later:
// the copy of a read's answer comes in the next read's wait, ahead of that read's own answer. No
// read taken, and not withdrawn later, holds another register's value.
TEST_F(StrayOnTcp, AModuleThatSendsEveryAnswerAgainNeverHandsOverAnotherRegistersValue)
{
    invsim::Fault twice;
    ASSERT_TRUE(invsim::ParseFault("twice:300:300", twice));
    module.AddFault(twice);
    struct Taken {
        std::uint64_t exchange;
        int reg;
        int value;
    };
    std::vector<Taken> taken;
    for (int reg = 1; reg <= 8; ++reg) {
        const int value = Read(reg);
        if (value >= 0)
            taken.push_back({link.ExchangeNumber(), reg, value});
    }
    Read(1);   // the last read's own answer may still be on its way
    for (const Taken& t : taken) {
        if (!link.Withdrawn(t.exchange)) {
            EXPECT_EQ(t.value, 1000 + t.reg) << "register " << t.reg << " (exchange " << t.exchange << ")";
        }
    }
}

class StrayOnRadio : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(adapter.Start(&error)) << error;
        adapter.AddInverter(5);
        for (int r = 1; r <= 4; ++r)
            adapter.SetHolding(5, r, static_cast<std::uint16_t>(500 + r));
        time = std::make_unique<CountingTime>(0.1);
        adapter.SetReplyDelayMs(100);
        adapter.SetClock([t = time.get()] { return t->ProgramUs(); });
        time->settle = [this] { adapter.WaitIdle(testsupport::kSettleMs); };
        vcl::SetTimeService(time.get());
        link.SetHost(&host);
        ASSERT_EQ(link.OpenCom(QString::fromStdString(adapter.Path())), 0);
        link.LinkType = LinkSub1g;
        link.SetBaudCode(3);
        link.ResetLinkCounters();
        link.SlaveId = 5;
        link.RadioConfigure();
        link.SetRadioFreq(9000);
    }
    void TearDown() override
    {
        adapter.OnCommand(nullptr);
        vcl::SetTimeService(nullptr);
        link.Com.Close();
        adapter.Stop();
    }
    int Read(int reg)
    {
        EXPECT_EQ(link.Request(reg, 1, 3), 0);
        if (link.ReplyOk != 1 || link.ReplyLength != 7 || link.Reply[1] != 3)
            return -1;
        return link.Reply[3] << 8 | link.Reply[4];
    }
    // An answer line as the adapter hands it on.
    static std::string Line(std::uint16_t value) { return "radio_rx " + invsim::HexText(OneRegisterAnswer(5, 3, value)) + " -61 8\r\n"; }

    invsim::RadioAdapter adapter;
    std::unique_ptr<CountingTime> time;
    RecordingHost host;
    Modbus link;
};

// An answer line handed on after the window closed: when it comes before the window's end is
// acknowledged, the window's reply is not taken (the read is asked again and gets its own);
// when it comes with the next request's acknowledgement, the read before is withdrawn.
TEST_F(StrayOnRadio, AnAnswerLineAfterTheWindowIsNotTaken)
{
    struct Case {
        const char* when;
        const char* command;   // the command after which the line comes
        bool withdrawn;        // the first read was handed over, then withdrawn
    };
    const Case cases[] = {
        {"as the window closes", "rf rx_con off", false},
        {"as the next request goes out", "rf tx ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        std::atomic<int> lines{0};
        std::atomic<bool> armed{true};
        adapter.OnCommand([&](const invsim::RadioCommand& cmd) {
            if (armed && cmd.text.rfind(c.command, 0) == 0 && lines.fetch_add(1) == (c.withdrawn ? 1 : 0)) {
                armed = false;
                adapter.SendStray(Line(777));
            }
        });
        const std::uint64_t before = link.ExchangeNumber();
        const int first = Read(1);
        if (c.withdrawn) {
            EXPECT_EQ(first, 501);
            EXPECT_EQ(Read(2), 502);
            EXPECT_TRUE(link.Withdrawn(before + 1));
            EXPECT_FALSE(link.Withdrawn(before + 2));
        } else {
            // Not taken in the window it came after; asked again, its own answer.
            EXPECT_EQ(first, 501);
            EXPECT_FALSE(link.Withdrawn(before + 1));
            EXPECT_TRUE(host.pane.lines.contains("ID 5: more came after its reply: the reply is not taken"));
        }
        adapter.OnCommand(nullptr);
        EXPECT_FALSE(armed.load()) << "the line was never sent";
    }
}

// How many times the log told line noise after the replies of device id.
int NoiseToldLines(const RecordingHost& host, int id)
{
    int n = 0;
    for (const QString& line : host.pane.lines)
        n += line.startsWith(QStringLiteral("ID %1: line noise after its replies: ").arg(id)) ? 1 : 0;
    return n;
}

// A module that passes on a byte of line noise 2 to 5 ms after every answer: each answer is
// taken, with no fence, and the log tells the noise once.
TEST_F(StrayOnTcp, ANoiseByteAfterEveryAnswerIsDroppedAndEveryAnswerTaken)
{
    for (const int byte : {0x00, 0xFF}) {
        SCOPED_TRACE(byte);
        module.SetGlitch(byte);
        module.ClearFrames();
        const int noise = link.NoiseBytes;
        for (int r = 1; r <= 6; ++r)
            EXPECT_EQ(Read(r), 1000 + r) << "register " << r;
        ASSERT_EQ(link.Request(1, 8, 3), 0);
        ASSERT_EQ(link.ReplyOk, 1);
        ASSERT_EQ(link.ReplyLength, 21);
        EXPECT_EQ(link.Reply[17] << 8 | link.Reply[18], 1008);
        ASSERT_EQ(link.Request(4, 4321, 6), 0);
        EXPECT_EQ(link.ReplyOk, 1);
        EXPECT_EQ(Read(4), 4321);
        module.SetHolding(4, 1004);
        EXPECT_FALSE(link.OutOfStep(255));
        EXPECT_EQ(Asked().size(), 9u);   // no fence, no read asked again
        EXPECT_GT(link.NoiseBytes, noise);
        EXPECT_FALSE(host.pane.lines.join('\n').contains("more came after its reply"));
    }
    // Told at most once a minute: once over both runs.
    EXPECT_EQ(NoiseToldLines(host, 255), 1);
}

// On the connection as on the serial line, only bytes that may be the device's (any address but
// the meter's, and the read's function or exception) withdraw the read before them.
TEST_F(StrayOnTcp, OnlyBytesThatMayBeTheDevicesWithdrawTheReadBeforeThem)
{
    const Bytes copy = OneRegisterAnswer(255, 3, 1001);
    Bytes behindNoise = {0xFF};
    behindNoise.insert(behindNoise.end(), copy.begin(), copy.end());
    struct Case {
        const char* what;
        Bytes bytes;
        bool withdraws;
    };
    const Case cases[] = {
        {"a lone 0x00", {0x00}, false},
        {"a lone 0xFF", {0xFF}, false},
        {"a copy of the answer", copy, true},
        {"a copy behind a byte of noise", behindNoise, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Read(1), 1001);
        const std::uint64_t read = link.ExchangeNumber();
        const int noise = link.NoiseBytes;
        ASSERT_TRUE(module.SendStray(c.bytes, testsupport::kWaitMs));
        module.ClearFrames();
        EXPECT_EQ(Read(2), 1002);
        EXPECT_EQ(link.Withdrawn(read), c.withdraws);
        EXPECT_EQ(link.NoiseBytes - noise, c.withdraws ? 0 : static_cast<int>(c.bytes.size()));
        EXPECT_EQ(Asked().size(), c.withdraws ? 2u : 1u);
    }
}

// The radio passes on what the inverter's serial line carried: a byte of noise behind every
// answer comes in the answer's own line. Each answer is taken, asked once; a line of noise
// alone after the window voids nothing.
TEST_F(StrayOnRadio, ANoiseByteBehindEveryAnswerIsDroppedAndEveryAnswerTaken)
{
    for (const int byte : {0x00, 0xFF}) {
        SCOPED_TRACE(byte);
        adapter.SetGlitch(byte);
        adapter.ClearCommands();
        const int noise = link.NoiseBytes;
        for (int r = 1; r <= 4; ++r)
            EXPECT_EQ(Read(r), 500 + r) << "register " << r;
        ASSERT_EQ(link.Request(1, 4, 3), 0);
        ASSERT_EQ(link.ReplyOk, 1);
        ASSERT_EQ(link.ReplyLength, 13);
        EXPECT_EQ(link.Reply[9] << 8 | link.Reply[10], 504);
        int asked = 0;
        for (const auto& cmd : adapter.Commands())
            asked += cmd.text.rfind("rf tx ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(asked, 5);
        EXPECT_EQ(link.NoiseBytes - noise, 5);
    }
    adapter.SetGlitch(-1);
    std::atomic<bool> armed{true};
    adapter.OnCommand([&](const invsim::RadioCommand& cmd) {
        if (armed && cmd.text == "rf rx_con off") {
            armed = false;
            adapter.SendStray("radio_rx 00 -61 8\r\n");
        }
    });
    const std::uint64_t before = link.ExchangeNumber();
    EXPECT_EQ(Read(1), 501);
    EXPECT_EQ(Read(2), 502);
    adapter.OnCommand(nullptr);
    EXPECT_FALSE(armed.load());
    EXPECT_FALSE(link.Withdrawn(before + 1));
    EXPECT_EQ(NoiseToldLines(host, 5), 1);
    EXPECT_FALSE(host.pane.lines.join('\n').contains("more came after its reply"));
}

} // namespace
