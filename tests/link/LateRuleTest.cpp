// The late-reply rules of the serial link one at a time, each in a scripted order of replies: the
// simulated inverters' delays are aimed at single registers and single requests, and count on
// the program's own clock, so every reply lands in the wait, settle or fence it is meant for.
#include "support/Deadlines.h"
#include "LinkTestSupport.h"

#include <algorithm>

namespace {

using namespace linktest;
using invsim::Fault;
using invsim::FaultKind;

// A fault on the next `times` requests for one register (as the program counts registers).
Fault AimedFault(FaultKind kind, int reg, int param, int times = 1)
{
    Fault f;
    f.kind = kind;
    f.reg = reg;
    f.param = param;
    f.times = times;
    return f;
}

bool IsInverterFence(const invsim::Frame& f)
{
    return f.bytes.size() == 8 && f.bytes[1] == Modbus::kInverterFences[0].fc
           && (f.bytes[2] << 8 | f.bytes[3]) + 1 == Modbus::kInverterFences[0].reg;
}

bool IsReadOf(const invsim::Frame& f, int id, int reg)
{
    return f.bytes.size() == 8 && f.bytes[0] == id && f.bytes[1] == 3 && (f.bytes[2] << 8 | f.bytes[3]) + 1 == reg;
}

// After a line of the missed read's shape is heard in the settle, only that same read may go out
// before a fence: the line may be an earlier answer, with the read's own answer still on its way.
// Here the inverter answers register 1 in time and once more 800 ms later, so register 2 is
// answered late (1 s); the settle hears the copy, register 2 is asked again at once and misses
// as well (its answer comes 150 ms after the first). The next read, of register 3 (answered
// 300 ms late), finds the first answer of register 2 in its settle: it must wait for a fence, or
// the second answer of register 2 lands in its wait, alone.
TEST_F(LinkOnPty, OnlyTheSameReadIsAskedAgainBeforeTheFence)
{
    for (int r = 1; r <= 3; ++r)
        bus.SetRegister(1, r, static_cast<std::uint16_t>(100 * r));
    Open();
    time.factor = 0.05;
    bus.AddFault(1, AimedFault(FaultKind::Repeat, 1, 800));
    bus.AddFault(1, AimedFault(FaultKind::Delay, 2, 1000));
    bus.AddFault(1, AimedFault(FaultKind::Delay, 2, 150));
    bus.AddFault(1, AimedFault(FaultKind::Delay, 3, 300));
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    ASSERT_EQ(link.Request(2, 1, 3), 0);
    EXPECT_NE(link.ReplyOk, 1);
    bus.ClearFrames();
    ASSERT_EQ(link.Request(3, 1, 3), 0);
    if (link.ReplyOk == 1 && link.Reply[1] == 3) {
        EXPECT_EQ(link.Reply[3] << 8 | link.Reply[4], 300) << "register 3 took register 2's answer";
    }
    const auto frames = bus.Frames();
    const auto read = std::find_if(frames.begin(), frames.end(), [](const invsim::Frame& f) { return IsReadOf(f, 1, 3); });
    ASSERT_NE(read, frames.end()) << "register 3 never asked";
    EXPECT_TRUE(std::any_of(frames.begin(), read, IsInverterFence)) << "register 3 asked before a fence";
    // In step again: the reads are taken with their own values.
    for (int r = 1; r <= 3; ++r) {
        ASSERT_EQ(link.Request(r, 1, 3), 0);
        ASSERT_EQ(link.ReplyOk, 1) << "register " << r;
        EXPECT_EQ(link.Reply[3] << 8 | link.Reply[4], 100 * r);
    }
}

// Two inverters out of step at once on one bus: a fence's answer puts back in step only the
// inverter that was asked. Inverter 2 misses a read and its fence's answer comes 5.5 s late;
// meanwhile inverter 1, never read before, misses a read of register 11 and is sent a fence of
// the same count. Inverter 2's answer comes in that fence's wait, then inverter 1's late answer
// of register 11 (120 ms after), then its fence's answer (300 ms after that): taken for inverter
// 1's, inverter 2's answer would let the read of register 12 out to meet register 11's answer.
TEST_F(LinkOnPty, AnotherInvertersFenceAnswerLeavesAnInverterOutOfStep)
{
    bus.AddInverter(2, 9600);
    for (int r = 1; r <= 12; ++r) {
        bus.SetRegister(1, r, static_cast<std::uint16_t>(1000 + r));
        bus.SetRegister(2, r, static_cast<std::uint16_t>(2000 + r));
    }
    Open(1, 2);
    // Inverter 1 was neither found by a scan nor heard: its missed read is not asked again.
    link.IdFound[1] = 0;
    time.factor = 0.05;
    const int fenceReg = Modbus::kInverterFences[0].reg;
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    bus.AddFault(2, AimedFault(FaultKind::Silence, 2, -1));
    bus.AddFault(2, AimedFault(FaultKind::Delay, fenceReg, 5500));
    ASSERT_EQ(link.Request(2, 1, 3), 0);
    EXPECT_NE(link.ReplyOk, 1);
    ASSERT_TRUE(link.OutOfStep(2));

    link.SlaveId = 1;
    bus.AddFault(1, AimedFault(FaultKind::Delay, 11, 120));
    bus.AddFault(1, AimedFault(FaultKind::Delay, fenceReg, 300));
    ASSERT_EQ(link.Request(11, 1, 3), 0);
    EXPECT_NE(link.ReplyOk, 1);
    // Its own fence's answer puts it in step, and register 12 is read.
    ASSERT_EQ(link.Request(12, 1, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(link.Reply[0], 1);
    EXPECT_EQ(link.Reply[3] << 8 | link.Reply[4], 1012) << "register 12 of ID 1 took register 11's answer";
    // Both read again with their own values.
    for (int id : {1, 2}) {
        link.SlaveId = static_cast<std::uint8_t>(id);
        int n = 0;
        while (n < 8 && !(link.Request(3, 1, 3) == 0 && link.ReplyOk == 1))
            ++n;
        ASSERT_LT(n, 8) << "ID " << id << " not read again";
        EXPECT_EQ(link.Reply[3] << 8 | link.Reply[4], 1000 * id + 3);
    }
}

// Reads registers first..last (each holding 1000 + its number) while the device may be out of
// step: a read may go unanswered, but none may take another register's answer for its own.
void ReadNoneTakingAnothersAnswer(Modbus& link, int first, int last)
{
    for (int r = first; r <= last; ++r) {
        ASSERT_EQ(link.Request(r, 1, 3), 0);
        if (link.ReplyOk == 1 && link.Reply[1] == 3) {
            EXPECT_EQ(link.Reply[3] << 8 | link.Reply[4], 1000 + r) << "register " << r << " took another's answer";
        }
    }
}

// The device is back in step within a few requests, and then every read of first..last is taken
// with its own value.
void ReadBackInStep(Modbus& link, int first, int last)
{
    int n = 0;
    while (n < 8 && !(link.Request(first, 1, 3) == 0 && link.ReplyOk == 1))
        ++n;
    ASSERT_LT(n, 8) << "not read again";
    for (int r = first; r <= last; ++r) {
        ASSERT_EQ(link.Request(r, 1, 3), 0);
        ASSERT_EQ(link.ReplyOk, 1) << "register " << r;
        EXPECT_EQ(link.Reply[3] << 8 | link.Reply[4], 1000 + r);
    }
}

// A fence sent before a miss counts for nothing, even when its answer is the oldest of its count
// still awaited. Register 2 goes unanswered; the first fence's answer comes 3 s late, in the wait
// of the second (the device is in step, the second still awaited), and the second's answer 600
// ms after it, when register 3 has gone out and missed: heard in register 3's settle it may not
// put the device in step, or register 3 is asked again at once, its first answer (200 ms late)
// is taken there and the second (100 ms late) lands in register 4's wait.
TEST_F(LinkOnPty, AFenceSentBeforeAMissCountsForNothing)
{
    for (int r = 1; r <= 12; ++r)
        bus.SetRegister(1, r, static_cast<std::uint16_t>(1000 + r));
    Open();
    time.factor = 0.05;
    const int fenceReg = Modbus::kInverterFences[0].reg;
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    bus.AddFault(1, AimedFault(FaultKind::Silence, 2, -1));
    bus.AddFault(1, AimedFault(FaultKind::Delay, fenceReg, 2990));
    bus.AddFault(1, AimedFault(FaultKind::Delay, fenceReg, 600));
    bus.AddFault(1, AimedFault(FaultKind::Delay, 3, 200));
    bus.AddFault(1, AimedFault(FaultKind::Delay, 3, 100));
    bus.AddFault(1, AimedFault(FaultKind::Delay, 4, 300));
    ReadNoneTakingAnothersAnswer(link, 2, 4);
    // Back in step: every read taken with its own value.
    ReadBackInStep(link, 5, 8);
}

// An answer is taken for the oldest fence of its count still awaited, never for a newer one of
// the same count. As above, register 2 goes unanswered and the first fence's answer comes 3 s
// late, in the second's wait; the second's answer then comes 6 s late, and what was sent
// meanwhile is answered after it, in order: register 3 (100 ms after it), then the fences sent
// since register 3 missed (300 ms apart). Taken for the newest fence of its count, the old answer
// would put the device in step at once, and the next read would take register 3's answer, alone
// in its wait, for its own.
TEST_F(LinkOnPty, AFenceAnswerIsTakenForTheOldestOfItsCount)
{
    for (int r = 1; r <= 16; ++r)
        bus.SetRegister(1, r, static_cast<std::uint16_t>(1000 + r));
    Open();
    time.factor = 0.05;
    const int fenceReg = Modbus::kInverterFences[0].reg;
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    bus.AddFault(1, AimedFault(FaultKind::Silence, 2, -1));
    bus.AddFault(1, AimedFault(FaultKind::Delay, fenceReg, 2990));
    bus.AddFault(1, AimedFault(FaultKind::Delay, fenceReg, 6000));
    bus.AddFault(1, AimedFault(FaultKind::Delay, 3, 100));
    bus.AddFault(1, AimedFault(FaultKind::Delay, fenceReg, 300, 20));
    ReadNoneTakingAnothersAnswer(link, 2, 12);
    // The old answer came while fences of both counts, sent after register 3, were awaited.
    const auto frames = bus.Frames();
    const auto third = std::find_if(frames.begin(), frames.end(), [](const invsim::Frame& f) { return IsReadOf(f, 1, 3); });
    ASSERT_NE(third, frames.end()) << "register 3 never asked";
    EXPECT_GE(std::count_if(third, frames.end(), IsInverterFence), 2) << "no fence of each count after register 3";
    // Back in step once the fences' answers are in: every read taken with its own value.
    ReadBackInStep(link, 13, 16);
}

// The check at the end of a run whose rows are kept: the fence is answered in its own wait with
// nothing before it, or the device may still have been handing one read another's answer. What
// waits on the line from before the fence went out counts as something before its answer.
TEST_F(LinkOnPty, TheEndCheckHoldsOnlyForAFenceAnsweredFirstInItsOwnWait)
{
    for (int r = 1; r <= 3; ++r)
        bus.SetRegister(1, r, static_cast<std::uint16_t>(100 * r));
    const int fence = Modbus::kInverterFences[0].reg;
    struct Case {
        const char* what;
        std::vector<Fault> faults;
        bool inStep;
    };
    const Case cases[] = {
        {"in time", {}, true},
        // The last read's answer, and a copy of it 50 ms later: in the pause before the fence.
        {"a copy before the fence", {AimedFault(FaultKind::Repeat, 3, 50)}, false},
        // The last read's answer, and a copy of it in the fence's wait, ahead of its answer.
        {"a copy in the fence's wait", {AimedFault(FaultKind::Busy, 3, -1)}, false},
        {"the fence never answered", {AimedFault(FaultKind::Silence, fence, -1, -1)}, false},
        {"the fence 2.5 s late", {AimedFault(FaultKind::Delay, fence, 2500)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        time.factor = 0.05;
        for (const Fault& f : c.faults)
            bus.AddFault(1, f);
        for (int r = 1; r <= 3; ++r) {
            ASSERT_EQ(link.Request(r, 1, 3), 0);
            ASSERT_EQ(link.ReplyOk, 1);
            EXPECT_EQ(link.Reply[3] << 8 | link.Reply[4], 100 * r);
        }
        EXPECT_EQ(link.ConfirmInStep(1), c.inStep);
        link.Com.Close();
        bus.ClearFaults(1);
        ASSERT_TRUE(bus.WaitIdle(testsupport::kSettleMs));
    }
}

} // namespace
