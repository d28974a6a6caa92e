// The real program, driven through its remote user driver, on the designer mode's page that shows
// the ADC panel beside the input calibration: the ADC reader pages the same count window in every
// cycle, and a calibration point still reads the count of its own input.
#include "MonitorFixture.h"
#include "OpenLink.h"

#include "support/RemoteProgram.h"

namespace {

using namespace monitortest;
using ProgramRun = testsupport::RemoteProgram;
using Calibration = RemoteMonitor;

constexpr int kInput4Page = 51;
constexpr int kNbusPage = 65;
constexpr int kCountWord = 12;   // the voltage count of a page's window
constexpr int kLowPointCount = 33538;

TEST_F(Calibration, TheCountIsReadRightAfterItsOwnPageSelect)
{
    bus.With(1, [](invsim::Inverter& inv) {
        inv.SetMeasurementWord(kInput4Page, kCountWord, 0);   // no ADC on input 4
        inv.SetMeasurementWord(kNbusPage, kCountWord, 2946);
    });
    ProgramRun run(home.path(), runtime.path());
    ASSERT_TRUE(openlink::OnRs485(run, bus.Path(), "SuperHero"));
    ASSERT_TRUE(openlink::Steps(run, {"tab PageControl 3"}));
    ASSERT_TRUE(run.Ask("get Group_ADC")["visible"].toBool());
    ASSERT_TRUE(run.Ask("get Group_CalibrateInput")["visible"].toBool());
    ASSERT_TRUE(openlink::Shows(run, "Label_NbusAdcVolt", "2946"));   // the ADC reader has paged on
    openlink::TakeDialogs(run);

    // Input 4 chosen; the ADC reader pages the window again in the cycles after.
    ASSERT_TRUE(openlink::Steps(run, {"pick Combo_GainSelect 3"}));
    ASSERT_TRUE(openlink::Shows(run, "Label_GainSelect", "3"));
    bus.ClearFrames();
    ASSERT_TRUE(run.WaitFor([&] { return run.TextOf("Label_NbusAdcVolt") == "2946" && bus.Frames().size() > 40; }, testsupport::kEndMs));

    // Input 4 has no count: no gain from the N-bus count the reader left in the window.
    ASSERT_TRUE(openlink::Steps(run, {"enter Edit_GainCaliVdcLow 200"}));
    EXPECT_EQ(openlink::DialogsUntil(run, "Error - No ADC"), QStringList{"Error - No ADC"});
    EXPECT_NE(bus.Holding(1, kLowPointCount), 2946);

    // With a count on input 4 the low point takes it, read right after the page select.
    bus.With(1, [](invsim::Inverter& inv) { inv.SetMeasurementWord(kInput4Page, kCountWord, 1000); });
    bus.ClearFrames();
    ASSERT_TRUE(openlink::Steps(run, {"enter Edit_GainCaliVdcLow 200"}));
    EXPECT_EQ(openlink::DialogsUntil(run, "1000"), QStringList{"1000"});
    ASSERT_TRUE(run.WaitFor([&] { return bus.Holding(1, kLowPointCount) == 1000; }, testsupport::kWaitMs));
    // The count read that the low point came from is the last one before its write, and the
    // request right before that read selects input 4's page.
    const auto frames = bus.Frames();
    auto isRequest = [](const invsim::Frame& f, int fc, int reg) {
        return f.bytes.size() == 8 && f.bytes[1] == fc && (f.bytes[2] << 8 | f.bytes[3]) + 1 == reg;
    };
    std::size_t write = 0;
    while (write < frames.size() && !isRequest(frames[write], 6, kLowPointCount))
        ++write;
    ASSERT_LT(write, frames.size());
    std::size_t read = write;
    while (read > 1 && !isRequest(frames[read], 4, 1068))
        --read;
    ASSERT_TRUE(isRequest(frames[read], 4, 1068));
    EXPECT_TRUE(isRequest(frames[read - 1], 6, 800));
    EXPECT_EQ(frames[read - 1].bytes[5], kInput4Page);

    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
}

// The gains panel beside the calibration, as a user meets them: both input boxes show the input
// the inverter holds (read, or taken from a select of either panel); a pick the inverter refuses
// goes back and says why; a pick made while the link was closed never goes. A gain or a point
// then writes the input its box shows right before it, never another.
TEST_F(Calibration, AGainOrAPointLandsOnTheInputItsBoxShows)
{
    constexpr int kGainInput = 33536;
    constexpr int kVoltHighGain = 33537;
    bus.SetHolding(1, kGainInput, 49);   // input 2
    bus.With(1, [](invsim::Inverter& inv) { inv.SetMeasurementWord(48, kCountWord, 1000); });
    ProgramRun run(home.path(), runtime.path());
    ASSERT_TRUE(openlink::OnRs485(run, bus.Path(), "SuperHero"));
    ASSERT_TRUE(openlink::Steps(run, {"tab PageControl 3"}));
    ASSERT_TRUE(run.Ask("get Group_VIPGain")["visible"].toBool());
    auto shows = [&](const char* box, int item) {
        return run.WaitFor([&] { return run.Ask(QStringLiteral("get ") + box)["index"].toInt() == item; }, testsupport::kWaitMs);
    };
    // The input written right before the last write of `reg`, and whether the inverter took a
    // write of input 4 at all.
    auto inputBefore = [&](int reg) {
        const auto frames = bus.Frames();
        int input = -1;
        bool reached = false;
        for (auto f = frames.rbegin(); f != frames.rend() && input < 0; ++f) {
            if (f->bytes.size() != 8 || f->bytes[1] != 6)
                continue;
            const int at = (f->bytes[2] << 8 | f->bytes[3]) + 1;
            reached = reached || at == reg;
            if (reached && at == kGainInput)
                input = f->bytes[4] << 8 | f->bytes[5];
        }
        return input;
    };
    ASSERT_TRUE(shows("Combo_GainIndex", 1));    // "Input2", as read
    ASSERT_TRUE(shows("Combo_GainSelect", 1));
    openlink::TakeDialogs(run);

    // Input 3 picked, refused: the box goes back to input 2, and the gain typed goes there.
    invsim::Fault refuse{invsim::FaultKind::Exception};
    refuse.reg = kGainInput;
    refuse.times = 1;
    bus.AddFault(1, refuse);
    ASSERT_TRUE(openlink::Steps(run, {"pick Combo_GainIndex 2"}));
    const QString refused = QStringLiteral("Gain Index: refused by ID 1 (exception 4)");
    EXPECT_EQ(openlink::DialogsUntil(run, refused), QStringList{refused});
    EXPECT_TRUE(shows("Combo_GainIndex", 1));
    bus.ClearFrames();
    ASSERT_TRUE(openlink::Steps(run, {"enter Edit_VoltHighGain 5000"}));
    ASSERT_TRUE(openlink::Shows(run, "Label_VoltHighGain", "5000"));   // read back: the command has ended
    EXPECT_EQ(inputBefore(kVoltHighGain), 49);

    // The calibration's select moves 33536 under the gains panel: its box follows.
    ASSERT_TRUE(openlink::Steps(run, {"pick Combo_GainIndex 2"}));
    ASSERT_TRUE(openlink::Shows(run, "Label_GainIndex", "Input3"));
    ASSERT_TRUE(openlink::Steps(run, {"pick Combo_GainSelect 0"}));
    ASSERT_TRUE(openlink::Shows(run, "Label_GainSelect", "0"));
    EXPECT_TRUE(shows("Combo_GainIndex", 0));
    bus.ClearFrames();
    ASSERT_TRUE(openlink::Steps(run, {"enter Edit_VoltHighGain 6000"}));
    ASSERT_TRUE(openlink::Shows(run, "Label_VoltHighGain", "6000"));
    EXPECT_EQ(inputBefore(kVoltHighGain), 48);

    // Input 4 picked while the link is closed: it never goes. After Open the boxes show the input
    // the inverter holds, and the low point is that input's.
    ASSERT_TRUE(run.Do("click ClosePort"));
    ASSERT_TRUE(run.WaitFor([&] { return run.EnabledOf("OpenPort"); }, testsupport::kWaitMs));
    bus.ClearFrames();
    ASSERT_TRUE(openlink::Steps(run, {"pick Combo_GainSelect 3", "click OpenPort"}));
    ASSERT_TRUE(shows("Combo_GainSelect", 0));
    EXPECT_TRUE(shows("Combo_GainIndex", 0));
    openlink::TakeDialogs(run);
    ASSERT_TRUE(openlink::Steps(run, {"enter Edit_GainCaliVdcLow 300"}));
    EXPECT_EQ(openlink::DialogsUntil(run, "1000"), QStringList{"1000"});
    ASSERT_TRUE(run.WaitFor([&] { return bus.Holding(1, kLowPointCount) == 1000; }, testsupport::kWaitMs));
    EXPECT_EQ(inputBefore(kLowPointCount), 48);
    for (const auto& f : bus.Frames())
        EXPECT_FALSE(f.bytes.size() == 8 && f.bytes[1] == 6 && (f.bytes[2] << 8 | f.bytes[3]) + 1 == kGainInput &&
                     (f.bytes[4] << 8 | f.bytes[5]) == kInput4Page)
            << "input 4 was written";

    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
}

} // namespace
