/*
 * Tests the simulated inverter as a slave: its answers to single requests, its paged measurement
 * and event windows, its identity block, the fault texts, random delays and answers under the
 * elsewhere fault. Request builds a frame whose address field holds the register number minus one
 * and appends the CRC. Body checks the reply's CRC and strips it, so expected replies are written
 * without CRC bytes. Pages are chosen by writes to 800 and 801 before the reads of their windows,
 * so the order of Answer calls matters.
 */
#include "tools/invsim/Bus.h"
#include "tools/invsim/Inverter.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using invsim::Bytes;
using invsim::Inverter;

// For reads the value field is the register count. Register 800 goes out as address 799, that is
// bytes 0x03 0x1F.
Bytes Request(int id, int fc, int reg, int value)
{
    Bytes f{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(fc),
            static_cast<std::uint8_t>((reg - 1) >> 8), static_cast<std::uint8_t>((reg - 1) & 0xFF),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
    invsim::AppendCrc(f);
    return f;
}

Bytes Body(const Bytes& reply)
{
    // EXPECT rather than ASSERT, so a bad CRC is recorded and the comparison still runs. A reply
    // under 2 bytes yields an empty body.
    EXPECT_TRUE(invsim::CrcOk(reply));
    return reply.size() >= 2 ? Bytes(reply.begin(), reply.end() - 2) : Bytes{};
}

TEST(Inverter, AnswersAsAStandardSlave)
{
    Inverter inv(3);
    // SetRegister fills both the holding and the input register 5, since reads with function codes
    // 3 and 4 both return 42 there. SetHolding and SetInput fill only their own kind.
    inv.SetRegister(5, 42);
    inv.SetHolding(6, 0x1234);
    inv.SetInput(7, 0xBEEF);
    // Coils 3, 6 and 9 are on. Packed from bit 0, coils 3 and 6 are bits 2 and 5 of the first byte
    // (0x24) and coil 9 is bit 0 of the second (0x01).
    for (int c = 1; c <= 10; ++c)
        inv.SetCoil(c, c % 3 == 0);

    struct Case { Bytes request; Bytes body; };
    // An exception reply sets bit 7 of the function code. Its code is 1 for an unknown function, 2
    // for a missing register and 3 for a bad count or coil value.
    const Case cases[] = {
        {Request(3, 3, 5, 2), {3, 3, 4, 0x00, 0x2A, 0x12, 0x34}},
        {Request(3, 4, 5, 1), {3, 4, 2, 0x00, 0x2A}},
        {Request(3, 4, 7, 1), {3, 4, 2, 0xBE, 0xEF}},
        {Request(3, 4, 6, 1), {3, 0x84, 2}},                 // holding only: not an input register
        {Request(3, 3, 7, 1), {3, 0x83, 2}},
        {Request(3, 3, 5, 3), {3, 0x83, 2}},                 // a block running past what it holds
        {Request(3, 3, 5, 0), {3, 0x83, 3}},                 // count 0
        {Request(3, 3, 5, 126), {3, 0x83, 3}},               // count above 125
        {Request(3, 1, 1, 10), {3, 1, 2, 0x24, 0x01}},       // coils 3, 6, 9 packed from bit 0
        {Request(3, 1, 10, 2), {3, 0x81, 2}},
        {Request(3, 5, 1, 0xFF00), Body(Request(3, 5, 1, 0xFF00))},
        {Request(3, 5, 1, 0x1234), {3, 0x85, 3}},            // a coil takes only FF00 or 0000
        {Request(3, 5, 11, 0x0000), {3, 0x85, 2}},
        {Request(3, 6, 6, 0xABCD), Body(Request(3, 6, 6, 0xABCD))},
        {Request(3, 6, 7, 1), {3, 0x86, 2}},                 // input only: not writable
        {Request(3, 2, 1, 1), {3, 0x82, 1}},                 // function codes it does not know
        {Request(3, 16, 1, 1), {3, 0x90, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Body(inv.Answer(c.request)), c.body) << "fc " << int(c.request[1]) << " reg " << (c.request[2] * 256 + c.request[3] + 1);
    // Coil 1 was set off, so true proves the FF00 write above was applied.
    EXPECT_EQ(inv.Coil(1), true);
    EXPECT_EQ(inv.Holding(6), 0xABCD);
    // Writing holding 6 created no input register 6.
    EXPECT_EQ(inv.Input(6), std::nullopt);
}

TEST(Inverter, PagedMeasurementWindow)
{
    Inverter inv(1);
    std::vector<std::uint16_t> grid(16, 0);
    grid[1] = 2301;
    grid[4] = 5000;
    grid[12] = 0x0ABC;   // the first ADC count, also register 1068
    inv.SetMeasurementPage(0, grid);
    inv.SetMeasurementPage(16, {0, 2299, 0, 0, 0, 0, 2298});

    // Register 800 selects the measurement page, and the write is echoed back as it was sent.
    EXPECT_EQ(Body(inv.Answer(Request(1, 6, 800, 16))), Body(Request(1, 6, 800, 16)));
    EXPECT_EQ(Body(inv.Answer(Request(1, 3, 800, 1))), (Bytes{1, 3, 2, 0, 16}));
    // Word 0 of the window at 1056 echoes the page, and the page's data follows from word 1.
    // 0x08FB is 2299, element 1 of page 16.
    EXPECT_EQ(Body(inv.Answer(Request(1, 4, 1056, 2))), (Bytes{1, 4, 4, 0, 16, 0x08, 0xFB}));
    inv.Answer(Request(1, 6, 800, 0));
    const Bytes window = Body(inv.Answer(Request(1, 4, 1056, 14)));
    ASSERT_EQ(window.size(), 3u + 28u);
    EXPECT_EQ(window[4], 0);                                     // echo of page 0
    EXPECT_EQ(window[5] << 8 | window[6], 2301);
    EXPECT_EQ(window[3 + 2 * 12] << 8 | window[4 + 2 * 12], 0x0ABC);
    // 1068 is 1056 + 12, so it reads word 12 of the selected page.
    EXPECT_EQ(Body(inv.Answer(Request(1, 4, 1068, 1))), (Bytes{1, 4, 2, 0x0A, 0xBC}));
    // A page nobody filled still answers, with zeros after its echo.
    inv.Answer(Request(1, 6, 800, 66));
    EXPECT_EQ(Body(inv.Answer(Request(1, 4, 1056, 2))), (Bytes{1, 4, 4, 0, 66, 0, 0}));
    // A stale window: word 0 shows another page whatever is selected.
    inv.SetEchoOverride(0x0110);
    EXPECT_EQ(Body(inv.Answer(Request(1, 4, 1056, 1))), (Bytes{1, 4, 2, 0x01, 0x10}));
}

TEST(Inverter, PagedEventWindows)
{
    Inverter inv(1);
    std::array<std::uint16_t, 10> codes{};
    std::array<std::uint32_t, 10> times{};
    codes[0] = 129;
    codes[9] = 0x0105;
    times[0] = 0x5E7333A0;
    // Register 801 selects the event page. The codes window at 1088 has the echo and then 10
    // codes; the times window at 1184 has 10 32-bit times as 20 words.
    inv.SetEventPage(1, codes, times);

    inv.Answer(Request(1, 6, 801, 1));
    const Bytes code = Body(inv.Answer(Request(1, 4, 1088, 11)));
    ASSERT_EQ(code.size(), 3u + 22u);
    EXPECT_EQ(code[4], 1);                                       // echo of event page 1
    EXPECT_EQ(code[5] << 8 | code[6], 129);
    EXPECT_EQ(code[3 + 2 * 10] << 8 | code[4 + 2 * 10], 0x0105);
    const Bytes time = Body(inv.Answer(Request(1, 4, 1184, 20)));
    ASSERT_EQ(time.size(), 3u + 40u);
    // 0x5E7333A0 splits into its low word 0x33A0 and then its high word 0x5E73.
    EXPECT_EQ(time[3] << 8 | time[4], 0x33A0);                   // low word first
    EXPECT_EQ(time[5] << 8 | time[6], 0x5E73);
    inv.Answer(Request(1, 6, 801, 2));
    EXPECT_EQ(Body(inv.Answer(Request(1, 4, 1088, 2))), (Bytes{1, 4, 4, 0, 2, 0, 0}));
    // 1099 is 1088 + 11, one past the echo and ten codes, so it is refused with code 2.
    EXPECT_EQ(Body(inv.Answer(Request(1, 4, 1099, 1))), (Bytes{1, 0x84, 2}));   // past the window
}

// Every inverter holds its identity block (a word not set reads 0): the link's fence reads it.
TEST(Inverter, HoldsItsIdentityBlock)
{
    Inverter inv(1);
    inv.SetInput(40963 + 32, 0x1234);
    const Bytes body = Body(inv.Answer(Request(1, 4, 40963, 33)));
    // 33 words are 66 data bytes, so word 32, set to 0x1234, sits at bytes 3 + 64 and 3 + 65.
    ASSERT_EQ(body.size(), 3u + 66u);
    EXPECT_EQ(body[3 + 64], 0x12);
    EXPECT_EQ(body[3 + 65], 0x34);
    EXPECT_EQ(Body(inv.Answer(Request(1, 4, 40963, 34))), (Bytes{1, 0x84, 2}));   // past the block
}

// A delay with a range comes out drawn within it.
TEST(Inverter, ARandomDelayIsDrawnWithinItsRange)
{
    std::vector<invsim::Fault> faults(1);
    ASSERT_TRUE(invsim::ParseFault("delay:100:300", faults[0]));
    std::set<int> drawn;
    for (int i = 0; i < 50; ++i) {
        // Each take draws a new delay within the text's bounds; more than 10 distinct values in 50
        // takes shows the draw varies.
        const auto f = invsim::TakeFault(faults);
        ASSERT_TRUE(f);
        EXPECT_GE(f->param, 100);
        EXPECT_LE(f->param, 300);
        drawn.insert(f->param);
    }
    EXPECT_GT(drawn.size(), 10u);
}

TEST(Inverter, FaultTexts)
{
    using invsim::FaultKind;
    // Fields left unset read -1. ":" gives param and param2, and "/n" gives times. "@reg" and "%n"
    // are accepted but not checked here.
    struct Case { const char* text; bool ok; FaultKind kind; int param; int param2; int times; };
    // Rejected texts include reversed bounds (900:100, 180:140), a zero period or count (echo:0,
    // crc/0), register 0, parameters on kinds that take none, extra parameters, missing required
    // ones, a non-number and an unknown word.
    const Case cases[] = {
        {"silence", true, FaultKind::Silence, -1, -1, -1},
        {"crc/3", true, FaultKind::BadCrc, -1, -1, 3},
        {"short:2", true, FaultKind::Short, 2, -1, -1},
        {"split:4:30/1", true, FaultKind::Split, 4, 30, 1},
        {"delay:500", true, FaultKind::Delay, 500, -1, -1},
        {"otherid:9", true, FaultKind::OtherId, 9, -1, -1},
        {"flood", true, FaultKind::Flood, -1, -1, -1},
        {"exception:3/2", true, FaultKind::Exception, 3, -1, 2},
        {"hangup", true, FaultKind::Hangup, -1, -1, -1},
        {"delay:0:2500", true, FaultKind::Delay, 0, 2500, -1},   // at random in between
        {"otherfirst:2:1500", true, FaultKind::OtherFirst, 2, 1500, -1},
        {"idfirst", true, FaultKind::IdFirst, -1, -1, -1},
        {"noid", true, FaultKind::NoId, -1, -1, -1},
        {"bridge", true, FaultKind::Bridge, -1, -1, -1},
        {"oneshot", true, FaultKind::OneShot, -1, -1, -1},
        {"echo", true, FaultKind::Echo, -1, -1, -1},
        {"echo:3", true, FaultKind::Echo, 3, -1, -1},   // every third request
        {"echo:0", false, FaultKind::Silence, 0, 0, 0},
        {"echo:3:1", false, FaultKind::Silence, 0, 0, 0},
        {"repeat:500:4000%3", true, FaultKind::Repeat, 500, 4000, -1},
        {"twice:140:180%5", true, FaultKind::Twice, 140, 180, -1},
        {"twice", true, FaultKind::Twice, -1, -1, -1},
        {"twice:180:140", false, FaultKind::Silence, 0, 0, 0},
        {"exception:2@40963/1", true, FaultKind::Exception, 2, -1, 1},
        {"repeat:900:100", false, FaultKind::Silence, 0, 0, 0},
        {"exception@0", false, FaultKind::Silence, 0, 0, 0},
        {"oneshot:1", false, FaultKind::Silence, 0, 0, 0},
        {"delay", false, FaultKind::Silence, 0, 0, 0},
        {"delay:900:100", false, FaultKind::Silence, 0, 0, 0},
        {"otherfirst", false, FaultKind::Silence, 0, 0, 0},
        {"idfirst:1", false, FaultKind::Silence, 0, 0, 0},
        {"crc/0", false, FaultKind::Silence, 0, 0, 0},
        {"loud", false, FaultKind::Silence, 0, 0, 0},
        {"short:x", false, FaultKind::Silence, 0, 0, 0},
        {"elsewhere", true, FaultKind::Elsewhere, -1, -1, -1},
        {"elsewhere:3000", true, FaultKind::Elsewhere, 3000, -1, -1},
    };
    for (const auto& c : cases) {
        invsim::Fault f;
        ASSERT_EQ(invsim::ParseFault(c.text, f), c.ok) << c.text;
        // A rejected text's remaining fields are not checked.
        if (!c.ok)
            continue;
        EXPECT_EQ(f.kind, c.kind) << c.text;
        EXPECT_EQ(f.param, c.param) << c.text;
        EXPECT_EQ(f.param2, c.param2) << c.text;
        EXPECT_EQ(f.times, c.times) << c.text;
    }
}

// Block answers from elsewhere: a read of several registers is answered with the registers the
// fault's shift above them, a read of one register as asked.
TEST(Inverter, BlockAnswersFromElsewhere)
{
    Inverter inv(1);
    for (int r : {1000, 1001, 1100, 1101, 4000, 4001})
        inv.SetHolding(r, static_cast<std::uint16_t>(r));
    invsim::Fault fault;
    ASSERT_TRUE(invsim::ParseFault("elsewhere", fault));
    // The default shift is 100, so a read of 1000 and 1001 returns 1100 and 1101 (0x044C, 0x044D).
    // A single-register read returns 1000 (0x03E8) as asked.
    EXPECT_EQ(Body(invsim::AnswerUnderFault(inv, Request(1, 3, 1000, 2), fault)), (Bytes{1, 3, 4, 0x04, 0x4C, 0x04, 0x4D}));
    EXPECT_EQ(Body(invsim::AnswerUnderFault(inv, Request(1, 3, 1000, 1), fault)), (Bytes{1, 3, 2, 0x03, 0xE8}));
    ASSERT_TRUE(invsim::ParseFault("elsewhere:3000", fault));
    // A shift of 3000 answers 1000 and 1001 with 4000 and 4001 (0x0FA0, 0x0FA1).
    EXPECT_EQ(Body(invsim::AnswerUnderFault(inv, Request(1, 3, 1000, 2), fault)), (Bytes{1, 3, 4, 0x0F, 0xA0, 0x0F, 0xA1}));
}

} // namespace
