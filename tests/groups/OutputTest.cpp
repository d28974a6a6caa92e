// The output reader against the simulated inverter, with the real kit labels.
#include "GroupsTestSupport.h"

namespace {

using namespace groupstest;

// Words w0..w12 and the line voltages w27..w29 of one output block.
std::vector<std::uint16_t> Block(std::uint16_t w0, std::array<std::array<std::uint16_t, 4>, 3> phases,
                                 std::array<std::uint16_t, 3> lineVolts = {0, 0, 0})
{
    // Thirty words, which matches the count 0x1E that the block request asks for in the second
    // test. Words 13 to 26 stay zero.
    std::vector<std::uint16_t> w(30, 0);
    w[0] = w0;
    // Phase p, item k lands at word 1+4p+k. For example, phase S (p=1) current (k=1) is word 6,
    // and phase T frequency is word 12.
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 4; ++k)
            w[1 + 4 * p + k] = phases[p][k];
    for (int p = 0; p < 3; ++p)
        w[27 + p] = lineVolts[p];
    return w;
}

TEST_F(GroupsOnPty, OutputFillsThePhasesAndTheTotalsWithTheDeviceFactors)
{
    // Power is a multiplier, while volt and iac are divisors. The number of decimals shown follows
    // the divisor: 1 gives none, 10 gives one and 100 gives two. A nonzero sign reads every word
    // as a signed 16-bit value.
    struct Case {
        const char* what;
        int power, volt, iac;
        std::uint8_t sign;
        std::vector<std::uint16_t> block;
        std::array<const char*, 4> phaseR;   // voltage, current, power, frequency of phase R
        const char* totalPower;
        const char* totalCurrent;
    };
    // Worked example from the defaults case: 2301/10 gives 230.1 V and 512/100 gives 5.12 A. The
    // total current is (512+498+0)/100, which gives 10.10A. The signed cases read 0xFF9C as -100,
    // so -100 x 10 gives -1000 W, and 0xFFF6 as -10, so -0.10 A. Unsigned, the same words give
    // 65436 x 10 and 65526/100. The last case sums -2+3+32767 to 32768, which is beyond the signed
    // 16-bit range.
    const Case cases[] = {
        {"defaults", 1, 10, 100, 0, Block(1234, {{{2301, 512, 1178, 5001}, {2299, 498, 1140, 5000}, {2310, 0, 0, 4999}}}),
         {"230.1 V", "5.12 A", "1178 W", "50.01 Hz"}, "1234W", "10.10A"},
        {"signed power times ten", 10, 10, 100, 1, Block(0xFF9C, {{{2301, 0xFFF6, 0xFF9C, 5000}, {0, 20, 0, 0}, {0, 30, 0, 0}}}),
         {"230.1 V", "-0.10 A", "-1000 W", "50.00 Hz"}, "-1000W", "0.40A"},
        {"the same words unsigned", 10, 10, 100, 0, Block(0xFF9C, {{{2301, 0xFFF6, 0xFF9C, 5000}, {0, 20, 0, 0}, {0, 30, 0, 0}}}),
         {"230.1 V", "655.26 A", "654360 W", "50.00 Hz"}, "654360W", "655.76A"},
        // The three currents add up beyond 16 bits without wrapping.
        {"large total current", 1, 100, 10, 0, Block(0, {{{23015, 30000, 0, 5000}, {23015, 30000, 0, 5000}, {23015, 30000, 0, 5000}}}),
         {"230.15 V", "3000.0 A", "0 W", "50.00 Hz"}, "0W", "9000.0A"},
        {"signed currents of both signs", 1, 1, 1, 1, Block(5, {{{230, 0xFFFE, 5, 5000}, {230, 3, 0, 5000}, {230, 0x7FFF, 0, 5000}}}),
         {"230 V", "-2 A", "5 W", "50.00 Hz"}, "5W", "32768A"},
    };
    // All four factors, the coil and the block are set again on every pass. Nothing carries over
    // between cases except the labels.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.PowerMultiplier = c.power;
        state.VoltageDivisor = c.volt;
        state.IacDivisor = c.iac;
        state.SignedValues = c.sign;
        // A false coil selects the four-wire layout (AcLayout 0). In that layout the phase
        // voltages, not words 27 to 29, fill the voltage labels.
        bus.SetCoil(1, 24649, false);
        SetOutputBlock(c.block);
        // A result of 0 lets the caller go on. The last argument is the stop flag. A result of 1
        // ends the reader, as in the stop and vanished-line tests.
        ASSERT_EQ(groups::ReadOutput(link, ctx, output, 0), 0);
        EXPECT_EQ(Text("Label_VacR_Grid"), c.phaseR[0]);
        EXPECT_EQ(Text("Label_IacR"), c.phaseR[1]);
        EXPECT_EQ(Text("Label_PacR"), c.phaseR[2]);
        EXPECT_EQ(Text("Label_FacR"), c.phaseR[3]);
        EXPECT_EQ(Text("Label_TotalOutputPower"), c.totalPower);
        EXPECT_EQ(Text("Label_TotalOutputCurrent"), c.totalCurrent);
        EXPECT_EQ(host.panels[2], "Output...");
        EXPECT_EQ(state.AcLayout, 0);
    }
    // Live values keep their blue.
    for (const char* name : {"Label_VacR_Grid", "Label_IacS", "Label_PacT", "Label_TotalOutputPower"})
        EXPECT_EQ(Colour(name), vcl::clBlue) << name;
    // These labels still hold the last case's values, 230 and 3 at divisor 1. This shows that
    // phases S and T are filled too.
    EXPECT_EQ(Text("Label_VacT_Grid"), "230 V");
    EXPECT_EQ(Text("Label_IacS"), "3 A");
}

TEST_F(GroupsOnPty, OutputRequestsTheCoilThenTheBlock)
{
    SetOutputBlock({});
    bus.SetCoil(1, 24649, false);
    ASSERT_EQ(groups::ReadOutput(link, ctx, output, 0), 0);
    const auto frames = bus.Frames();
    ASSERT_EQ(frames.size(), 2u);
    // Read coils (0x01) from slave 1 at address 0x6048 = 24648, with a count of 1. The wire
    // address is one below the number 24649 that SetCoil takes.
    EXPECT_EQ(std::vector<std::uint8_t>(frames[0].bytes.begin(), frames[0].bytes.begin() + 6),
              (std::vector<std::uint8_t>{0x01, 0x01, 0x60, 0x48, 0x00, 0x01}));
    // Read input registers (0x04) at 0xBFFF = 49151, with a count of 30. The block is 49152 in the
    // simulator's numbering, as the fault register in a later test shows.
    EXPECT_EQ(std::vector<std::uint8_t>(frames[1].bytes.begin(), frames[1].bytes.begin() + 6),
              (std::vector<std::uint8_t>{0x01, 0x04, 0xBF, 0xFF, 0x00, 0x1E}));
}

TEST_F(GroupsOnPty, ThreeWireTerminalShowsLineVoltagesAndCaptions)
{
    // The line voltages 3990, 4000 and 4010 differ from the phase voltages. This shows which words
    // the layout picks: /10 gives 399.0 V against 230.0 V.
    SetOutputBlock(Block(0, {{{2300, 0, 0, 5000}, {2310, 0, 0, 5000}, {2320, 0, 0, 5000}}}, {3990, 4000, 4010}));
    bus.SetCoil(1, 24649, true);
    ASSERT_EQ(groups::ReadOutput(link, ctx, output, 0), 0);
    EXPECT_EQ(state.AcLayout, 1);
    EXPECT_EQ(Text("Label19"), "Voltage(L-L)");
    EXPECT_EQ(Text("Label153"), "Voltage(L-L)");
    EXPECT_EQ(Text("Label54"), "Voltage(L-L)");
    EXPECT_EQ(Text("Label_VacR_Grid"), "399.0 V");
    EXPECT_EQ(Text("Label_VacS_Grid"), "400.0 V");
    EXPECT_EQ(Text("Label_VacT_Grid"), "401.0 V");

    // Back to a four-wire terminal: phase voltages and the line-to-neutral caption.
    bus.SetCoil(1, 24649, false);
    ASSERT_EQ(groups::ReadOutput(link, ctx, output, 0), 0);
    EXPECT_EQ(state.AcLayout, 0);
    EXPECT_EQ(Text("Label19"), "Voltage(L-N)");
    EXPECT_EQ(Text("Label_VacR_Grid"), "230.0 V");
}

// With no coil set, the simulator answers with an exception. The reader then keeps the AcLayout of
// 1 set below, and still shows words 27 to 29.
TEST_F(GroupsOnPty, RejectedCoilKeepsTheLayoutAndTheBlockIsStillShown)
{
    // No coil 24649 on this inverter: an exception reply.
    state.AcLayout = 1;
    SetOutputBlock(Block(0, {{{2300, 0, 0, 5000}, {2310, 0, 0, 5000}, {2320, 0, 0, 5000}}}, {3990, 4000, 4010}));
    ASSERT_EQ(groups::ReadOutput(link, ctx, output, 0), 0);
    EXPECT_EQ(state.AcLayout, 1);
    EXPECT_EQ(Text("Label19"), "Voltage(L-N)");   // the design's caption, untouched
    EXPECT_EQ(Text("Label_VacR_Grid"), "399.0 V");
}

// A block whose reply is spoilt, cut short, an exception or of the wrong length for the count
// asked leaves every label as it was.
TEST_F(GroupsOnPty, RejectedBlockLeavesEveryLabel)
{
    bus.SetCoil(1, 24649, false);
    // The first good read sets the reference values that every faulty case must leave in place.
    SetOutputBlock(Block(100, {{{2300, 1, 2, 5000}, {2300, 1, 2, 5000}, {2300, 1, 2, 5000}}}));
    ASSERT_EQ(groups::ReadOutput(link, ctx, output, 0), 0);
    ASSERT_EQ(Text("Label_PacS"), "2 W");
    // The block is changed so that any accepted faulty reply would visibly overwrite the labels.
    SetOutputBlock(Block(999, {{{9999, 9, 9, 9999}, {9999, 9, 9, 9999}, {9999, 9, 9, 9999}}}));
    struct Case { const char* what; invsim::FaultKind kind; int param; };
    const Case cases[] = {
        {"bad CRC", invsim::FaultKind::BadCrc, -1},
        {"two data bytes short", invsim::FaultKind::Short, 2},
        {"exception", invsim::FaultKind::Exception, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The coil's reply passes; the block's reply carries the fault.
        invsim::Fault f;
        f.kind = c.kind;
        f.param = c.param;
        // Twice: the read is asked again once after a miss (an exception is an answer).
        f.times = c.kind == invsim::FaultKind::Exception ? 1 : 2;
        // Only the block request (49152) carries the fault, so the coil read before it succeeds.
        f.reg = 49152;
        bus.AddFault(1, f);
        ASSERT_EQ(groups::ReadOutput(link, ctx, output, 0), 0);
        EXPECT_EQ(Text("Label_PacS"), "2 W");
        EXPECT_EQ(Text("Label_VacR_Grid"), "230.0 V");
        EXPECT_EQ(Text("Label_TotalOutputPower"), "100W");
        EXPECT_EQ(link.ReplyLength > 0, true);
    }
}

TEST_F(GroupsOnPty, FrameSkipsWithoutSending)
{
    SetOutputBlock({});
    bus.SetCoil(1, 24649, false);
    // This text would be replaced by "Output..." if the reader got past its early checks.
    host.panels[2] = "Version...";
    // The cases show the order of checks. Stop returns 1 even with every panel hidden. A hidden
    // set of panels or a nonzero CommandCode returns 0, and no frame is sent in either case.
    struct Case { const char* what; std::array<bool, 3> shown; int command; std::uint8_t stop; int result; };
    const Case cases[] = {
        {"every output panel hidden", {false, false, false}, 0, 0, 0},
        {"stop comes first, also when hidden", {false, false, false}, 0, 1, 1},
        {"stop with the panels shown", {true, true, true}, 0, 1, 1},
        {"a command is pending", {true, true, true}, 6, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; ++i)
            ac[i]->SetVisible(c.shown[i]);
        link.CommandCode = c.command;
        EXPECT_EQ(groups::ReadOutput(link, ctx, output, c.stop), c.result);
        EXPECT_EQ(link.TxCounter, 0);
        EXPECT_EQ(host.panels[2], "Version...");   // the previous reader's text stays
    }
    EXPECT_TRUE(bus.Frames().empty());
}

TEST_F(GroupsOnPty, OnlyTheThirdPanelShownStillReadsEverything)
{
    // Only ac[2] stays visible. Labels on the hidden panels are still filled, and the total
    // current is (100+200+300)/100, which gives 6.00A.
    ac[0]->SetVisible(false);
    ac[1]->SetVisible(false);
    total->SetVisible(false);
    bus.SetCoil(1, 24649, false);
    SetOutputBlock(Block(42, {{{2301, 100, 10, 5000}, {2302, 200, 20, 5001}, {2303, 300, 30, 5002}}}));
    ASSERT_EQ(groups::ReadOutput(link, ctx, output, 0), 0);
    EXPECT_EQ(Text("Label_VacR_Grid"), "230.1 V");
    EXPECT_EQ(Text("Label_FacS"), "50.01 Hz");
    EXPECT_EQ(Text("Label_PacT"), "30 W");
    EXPECT_EQ(Text("Label_TotalOutputPower"), "42W");
    EXPECT_EQ(Text("Label_TotalOutputCurrent"), "6.00A");
}

TEST_F(GroupsOnPty, VanishedLineEndsTheReader)
{
    // With the simulated line gone, the reader returns 1 rather than 0.
    bus.Stop();
    EXPECT_EQ(groups::ReadOutput(link, ctx, output, 0), 1);
}

TEST_F(GroupsOnPty, VoltageCaptionStylesAndRedundantLabels)
{
    struct Case { int style; const char* caption; bool redundantShown; };
    // Style 1 hides the redundant labels, and the 2 that follows shows them again. Styles 0 and 1
    // both hide them, while -1, 2 and 3 show them. Only -1 drops the suffix from the caption.
    const Case cases[] = {{2, "Voltage(L-N)", true}, {-1, "Voltage", true}, {1, "Voltage(L-L)", false},
                          {2, "Voltage(L-N)", true}, {3, "Voltage(L-N)", true}, {0, "Voltage(L-N)", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        groups::ApplyVoltageCaptions(output, c.style);
        for (const char* cap : {"Label19", "Label153", "Label54"})
            EXPECT_EQ(Text(cap), c.caption);
        for (const char* name : {"Label_VacR_Out", "Label_VacS_GridRed", "Label_VacT_OutRed", "Label_FacR_Red",
                                 "Label45", "Label158", "Label244"})
            EXPECT_EQ(Shown(name), c.redundantShown) << name;
    }
}

} // namespace

namespace {

using namespace groupstest;

// Ten silent transactions turn every shown value into a red "??"; the next answer turns them
// back into a blue "??" and the readers refill them.
TEST_F(GroupsOnPty, SilentInverterMarksTheLabelsAndRecoveryRefillsThem)
{
    // A caption in black and an edit painted blue are not value labels.
    auto* edit = new vcl::TEdit(form.get());
    // The edit has a blue font but is not a label, so the red marking must pass it by.
    edit->SetName("Edit_Probe");
    edit->Font()->SetColor(vcl::clBlue);
    bus.SetCoil(1, 24649, false);
    SetOutputBlock(Block(100, {{{2300, 1, 2, 5000}, {2300, 1, 2, 5000}, {2300, 1, 2, 5000}}}));
    ASSERT_EQ(groups::ReadOutput(link, ctx, output, 0), 0);
    ASSERT_EQ(Text("Label_PacR"), "2 W");

    invsim::Fault silence;
    silence.kind = invsim::FaultKind::Silence;
    // The silence fault stays until ClearFaults.
    bus.AddFault(1, silence);
    UseClock(0.05);
    // Each silent read raises FailStreak by two, so four reads give 8. At 8 the labels are still
    // untouched.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(groups::ReadOutput(link, ctx, output, 0), 0);
    EXPECT_EQ(link.FailStreak, 8);
    EXPECT_EQ(Text("Label_PacR"), "2 W");
    ASSERT_EQ(groups::ReadOutput(link, ctx, output, 0), 0);
    UseClock(1.0);
    EXPECT_EQ(link.FailStreak, 10);
    for (const char* name : {"Label_PacR", "Label_VacT_Grid", "Label_TotalOutputCurrent", "Label_VacR_Out"}) {
        EXPECT_EQ(Text(name), "??") << name;
        EXPECT_EQ(Colour(name), vcl::clRed) << name;
    }
    // The black caption keeps its text, and the blue edit keeps its colour.
    EXPECT_EQ(Text("Label5101"), "Current");
    EXPECT_EQ(edit->Font()->Color(), vcl::clBlue);

    bus.ClearFaults(1);
    ASSERT_EQ(groups::ReadOutput(link, ctx, output, 0), 0);
    EXPECT_EQ(link.FailStreak, 0);
    EXPECT_EQ(Colour("Label_PacR"), vcl::clBlue);
    EXPECT_EQ(Text("Label_PacR"), "2 W");             // refilled by the same read
    EXPECT_EQ(Text("Label_VacR_Out"), "??");          // not this reader's label
    EXPECT_EQ(Colour("Label_VacR_Out"), vcl::clBlue);
}

} // namespace
