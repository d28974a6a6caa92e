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

} // namespace
