// Bytes found on the serial line before a request goes out came after the exchange before it:
// that exchange's reply is withdrawn, and its device answers a fence before more of it is taken.
#include "LinkTestSupport.h"

#include "tools/invsim/Faults.h"

#include <QString>

namespace {

using namespace linktest;
using Bytes = std::vector<std::uint8_t>;

class StrayOnPty : public LinkOnPty {
protected:
    void AddFaults(const char* texts)
    {
        for (const QString& text : QString::fromLatin1(texts).split(' ', Qt::SkipEmptyParts)) {
            invsim::Fault fault;
            ASSERT_TRUE(invsim::ParseFault(text.toStdString(), fault)) << text.toStdString();
            bus.AddFault(1, fault);
        }
    }
    // Reads one register; its value when taken, -1 otherwise.
    int Read(int reg)
    {
        EXPECT_EQ(link.Request(reg, 1, 3), 0);
        if (link.ReplyOk != 1 || link.Reply[1] != 3 || link.ReplyLength != 7)
            return -1;
        return link.Reply[3] << 8 | link.Reply[4];
    }
};

const Modbus::Fence kFence = Modbus::kInverterFences[0];

// The requests on the line, as (function, register) pairs.
std::vector<std::pair<int, int>> AskedOn(const invsim::Bus& bus)
{
    std::vector<std::pair<int, int>> asked;
    for (const auto& f : bus.Frames())
        asked.emplace_back(f.bytes[1], (f.bytes[2] << 8 | f.bytes[3]) + 1);
    return asked;
}

// What waits on the line when the next request is made ready came after the read before it:
// that read is withdrawn (its caller learns it from Withdrawn), and the inverter answers a fence
// before the next read goes out, which takes its own value. A read with nothing after it stays
// taken.
struct StrayCase {
    const char* name;
    const char* faults;
    int second;   // what the second read took before it was withdrawn
};

const StrayCase kStrayCases[] = {
    // A copy of the answer, after the wait and before the next request.
    {"ItsAnswerSentAgain", "repeat:55@2/1", 200},
    // The first read's answer sent again into the second read's wait, the second's own answer
    // after its wait, in the pause before the third request: the second took the first's value.
    {"TheAnswerBeforeInItsWaitItsOwnAfterIt", "twice:100@1/1 delay:40@2/1", 100},
};

void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.faults; }

class StrayCaseOnPty : public StrayOnPty, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(StrayCaseOnPty, BytesWaitingAtTheNextRequestWithdrawTheReadBeforeThem)
{
    const StrayCase& c = GetParam();
    for (int r = 1; r <= 4; ++r)
        bus.SetRegister(1, r, static_cast<std::uint16_t>(100 * r));
    Open();
    time.factor = 0.02;
    AddFaults(c.faults);
    EXPECT_EQ(Read(1), 100);
    const std::uint64_t first = link.ExchangeNumber();
    EXPECT_EQ(Read(2), c.second);
    const std::uint64_t second = link.ExchangeNumber();
    const int unanswered = link.UnansweredCount;
    bus.ClearFrames();
    EXPECT_EQ(Read(3), 300);
    EXPECT_FALSE(link.Withdrawn(first));
    EXPECT_TRUE(link.Withdrawn(second));
    EXPECT_TRUE(link.WithdrawnBetween(first, second));
    EXPECT_FALSE(link.Withdrawn(link.ExchangeNumber()));
    EXPECT_GT(link.UnansweredCount, unanswered);
    EXPECT_EQ(AskedOn(bus), (std::vector<std::pair<int, int>>{{kFence.fc, kFence.reg}, {3, 3}}));
    EXPECT_TRUE(host.pane.lines.contains("ID 1: more came after its reply: the reply is not taken"));
    // In step again: nothing more is withdrawn, nothing else is asked.
    bus.ClearFrames();
    EXPECT_EQ(Read(4), 400);
    EXPECT_EQ(Read(1), 100);
    EXPECT_FALSE(link.WithdrawnBetween(second + 1, link.ExchangeNumber()));
    EXPECT_EQ(AskedOn(bus), (std::vector<std::pair<int, int>>{{3, 4}, {3, 1}}));
}

std::string StrayCaseName(const ::testing::TestParamInfo<StrayCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Line, StrayCaseOnPty, ::testing::ValuesIn(kStrayCases), StrayCaseName);

// Bytes on the line before a request to another device withdraw the read before them as well,
// but leave the device asked in step: its own reply is taken.
TEST_F(StrayOnPty, BytesBeforeARequestToAnotherDeviceLeaveThatDeviceInStep)
{
    bus.AddInverter(2, 9600);
    bus.SetRegister(1, 1, 100);
    bus.SetRegister(2, 1, 222);
    Open();
    time.factor = 0.02;
    EXPECT_EQ(Read(1), 100);
    const std::uint64_t first = link.ExchangeNumber();
    bus.SendStray({0x01, 0x03, 0x02, 0x00, 0x64, 0xB9, 0xAF});
    link.AddressOverride = 2;
    bus.ClearFrames();
    EXPECT_EQ(Read(1), 222);
    link.AddressOverride = -1;
    EXPECT_TRUE(link.Withdrawn(first));
    EXPECT_TRUE(link.OutOfStep(1));
    EXPECT_FALSE(link.OutOfStep(2));
    EXPECT_EQ(bus.Frames().size(), 1u);
}

// Line noise: bytes after a reply that cannot be its device's (not its address and the
// request's function or exception), such as the byte many RS-485 adapters put on the line when
// a driver turns around. They are dropped and counted, the log tells them once, and the device
// stays in step: every reply is taken, with no fence, on a line that echoes or not. A copy of
// a reply still withdraws the read before it.
struct GlitchCase {
    const char* name;
    int byte;
    bool echo;
};

const GlitchCase kGlitchCases[] = {
    {"Zero", 0x00, false},
    {"Ones", 0xFF, false},
    {"ZeroBehindEveryEcho", 0x00, true},
    {"OnesBehindEveryEcho", 0xFF, true},
};

void PrintTo(const GlitchCase& c, std::ostream* os) { *os << c.name; }

class GlitchOnPty : public StrayOnPty, public ::testing::WithParamInterface<GlitchCase> {
protected:
    int NoiseLines() const
    {
        int n = 0;
        for (const QString& line : host.pane.lines)
            n += line.startsWith(QStringLiteral("ID 1: line noise after its replies: ")) ? 1 : 0;
        return n;
    }
};

TEST_P(GlitchOnPty, EveryReplyIsTakenAndTheNoiseIsToldOnce)
{
    const GlitchCase& c = GetParam();
    for (int r = 1; r <= 10; ++r)
        bus.SetRegister(1, r, static_cast<std::uint16_t>(100 * r));
    bus.SetEcho(c.echo);
    bus.SetGlitch(c.byte);
    Open();
    time.factor = 0.02;
    for (int r = 1; r <= 6; ++r)
        EXPECT_EQ(Read(r), 100 * r) << "register " << r;
    // A block, a write (its answer is its echo) and the word read back.
    ASSERT_EQ(link.Request(1, 10, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    ASSERT_EQ(link.ReplyLength, 25);
    EXPECT_EQ(link.Reply[3 + 2 * 9] << 8 | link.Reply[4 + 2 * 9], 1000);
    ASSERT_EQ(link.Request(4, 4321, 6), 0);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(Read(4), 4321);
    EXPECT_FALSE(link.OutOfStep(1));
    EXPECT_EQ(link.UnansweredCount, 0);
    // Only what was asked went out: no fence, no read asked again.
    EXPECT_EQ(bus.Frames().size(), 9u);
    for (const auto& f : bus.Frames())
        EXPECT_NE(f.bytes[1], kFence.fc);
    EXPECT_GT(link.NoiseBytes, 0);
    EXPECT_EQ(NoiseLines(), 1);
    EXPECT_FALSE(host.pane.lines.join('\n').contains("more came after its reply"));
    // An exception (a register it does not hold) ends its wait as one without noise does, after
    // two polls that saw it whole, not after the whole wait of the read.
    const std::int64_t before = time.ProgramUs();
    ASSERT_EQ(link.Request(5000, 1, 3), 0);
    EXPECT_EQ(link.ReplyOk, 1);
    ASSERT_EQ(link.ReplyLength, 5);
    EXPECT_EQ(link.Reply[1], 0x83);
    EXPECT_LE(time.ProgramUs() - before, 150000);
    EXPECT_FALSE(link.OutOfStep(1));
    // A copy of a reply on the glitching line is still not taken: the read before it is withdrawn.
    EXPECT_EQ(Read(2), 200);
    const std::uint64_t second = link.ExchangeNumber();
    bus.SendStray({0x01, 0x03, 0x02, 0x00, 0xC8, 0xB9, 0xD2});
    EXPECT_EQ(Read(3), 300);
    EXPECT_TRUE(link.Withdrawn(second));
    EXPECT_EQ(Read(5), 500);
    EXPECT_FALSE(link.OutOfStep(1));
}

std::string GlitchCaseName(const ::testing::TestParamInfo<GlitchCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Line, GlitchOnPty, ::testing::ValuesIn(kGlitchCases), GlitchCaseName);

// What lies on the line before the next request decides: bytes that begin with the device's
// address and the read's function (or its exception), at once or behind a few bytes of noise,
// withdraw the read before them; anything else is noise, dropped and counted.
TEST_F(StrayOnPty, OnlyBytesThatMayBeTheDevicesWithdrawTheReadBeforeThem)
{
    struct Case {
        const char* what;
        Bytes bytes;
        bool withdraws;
    };
    const Bytes copy = {0x01, 0x03, 0x02, 0x00, 0x64, 0xB9, 0xAF};   // the answer to read 1 (100)
    Bytes behindNoise = {0x00};
    behindNoise.insert(behindNoise.end(), copy.begin(), copy.end());
    const Case cases[] = {
        {"a lone 0x00", {0x00}, false},
        {"a lone 0xFF", {0xFF}, false},
        {"a lone byte of its address", {0x01}, false},
        {"a few bytes of noise", {0xFF, 0x00, 0xFF}, false},
        {"another device's whole answer", {0x02, 0x03, 0x02, 0x00, 0x64, 0xFD, 0xAF}, false},
        {"its address and the function", {0x01, 0x03}, true},
        {"its address and the exception", {0x01, 0x83, 0x02, 0xC0, 0xF1}, true},
        {"a copy of the answer", copy, true},
        {"a copy behind a byte of noise", behindNoise, true},
    };
    bus.SetRegister(1, 1, 100);
    bus.SetRegister(1, 2, 200);
    Open();
    time.factor = 0.02;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Read(1), 100);
        const std::uint64_t read = link.ExchangeNumber();
        const int noise = link.NoiseBytes;
        bus.SendStray(c.bytes);
        ASSERT_TRUE(bus.WaitForBytesSent(bus.BytesSent(), testsupport::kWaitMs));
        bus.ClearFrames();
        EXPECT_EQ(Read(2), 200);
        EXPECT_EQ(link.Withdrawn(read), c.withdraws);
        EXPECT_EQ(link.NoiseBytes - noise, c.withdraws ? 0 : static_cast<int>(c.bytes.size()));
        // A fence before the read only after a withdrawal.
        EXPECT_EQ(bus.Frames().size(), c.withdraws ? 2u : 1u);
        EXPECT_FALSE(link.OutOfStep(1));
    }
}

// Bytes of the device already behind its reply when the reply's wait ends make that exchange
// not taken at once: its caller gets no reply (nothing is handed over to be withdrawn later),
// and the device answers a fence before its next read. Noise there is dropped, and the reply
// taken.
TEST_F(StrayOnPty, BytesBehindTheReplyAtTheEndOfItsWaitDecideAtOnce)
{
    struct HookedPane : RecordingPane {
        std::function<void(const QString&)> onLine;
        void AddLine(const QString& text, LogColour colour) override
        {
            RecordingPane::AddLine(text, colour);
            if (onLine)
                onLine(text);
        }
    };
    struct HookedHost : RecordingHost {
        HookedPane hooked;
        LogPane* EventLog() override { return &hooked; }
    };
    struct Case {
        const char* what;
        Bytes behind;
        bool taken;
    };
    const Case cases[] = {
        {"a copy of the reply", {0x01, 0x03, 0x02, 0x00, 0xC8, 0xB9, 0xD2}, false},
        {"a byte of noise", {0xFF}, true},
    };
    for (int r = 1; r <= 3; ++r)
        bus.SetRegister(1, r, static_cast<std::uint16_t>(100 * r));
    HookedHost hooked;
    hooked.debugOpen = true;
    link.SetHost(&hooked);
    Open();
    time.factor = 0.02;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Read(1), 100);
        // The reply to read 2 is logged as it is read, right at the end of its wait: the bytes
        // are put behind it there, before the link looks at what follows it.
        bool put = false;
        hooked.hooked.onLine = [&](const QString& line) {
            if (put || !line.startsWith(QStringLiteral("Rx:7: 01 03 02 00 C8")))
                return;
            put = true;
            bus.SendStray(c.behind);
            const auto until = NowUs() + 1000LL * testsupport::kWaitMs;
            while (link.Com.InQueue() < static_cast<int>(c.behind.size()) && NowUs() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        const std::uint64_t before = link.ExchangeNumber();
        const qsizetype logged = hooked.hooked.lines.size();
        bus.ClearFrames();
        EXPECT_EQ(Read(2), 200);
        hooked.hooked.onLine = nullptr;
        ASSERT_TRUE(put);
        // Not taken: the device answers its fence and the read is asked again, all within the
        // same exchange; nothing was handed over that the next request could withdraw.
        EXPECT_EQ(bus.Frames().size(), c.taken ? 1u : 3u);
        EXPECT_EQ(hooked.hooked.lines.mid(logged).join('\n').contains("more came after its reply"), !c.taken);
        EXPECT_EQ(Read(3), 300);
        EXPECT_FALSE(link.Withdrawn(before + 1));
        EXPECT_FALSE(link.OutOfStep(1));
    }
    link.SetHost(&host);
}

} // namespace
