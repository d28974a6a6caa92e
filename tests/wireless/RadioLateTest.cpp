// Late, repeated and lost answers on the radio link, through the real link against the simulated
// adapter: an inverter answers in order, and an answer that misses its window comes in a later
// one (or is lost when the adapter is tuned elsewhere then). A value taken is never another
// register's; an inverter late now and then still has most of its reads taken. The adapter
// counts its delays on the program's own clock, so the table holds on a busy machine.
#include "WirelessSupport.h"

#include <map>

namespace {

using namespace wireless;
using invsim::FaultKind;

struct LateRow {
    const char* name;
    FaultKind kind;
    int param;          // late by this many windows, or sent again this many ms after it went out
    int every;          // every Nth answer; 0: none (every answer in time)
    int tenths;         // working frequency, MHz x 10 (9000: the fallback, no switching)
    bool mostly;        // at least half the reads taken, and a poll-like cycle filled
    int times = -1;     // answers it applies to; -1: all
    int reg = 0;        // only answers to reads of this register; 0: any
};

const LateRow kLateRows[] = {
    {"InTime", FaultKind::Late, 0, 0, 9289, true},
    {"EveryLate", FaultKind::Late, 1, 1, 9289, false},
    {"EveryLateOneFrequency", FaultKind::Late, 1, 1, 9000, false},
    {"Every2ndLate", FaultKind::Late, 1, 2, 9289, false},
    {"Every2ndLateOneFrequency", FaultKind::Late, 1, 2, 9000, false},
    {"Every3rdLate", FaultKind::Late, 1, 3, 9289, true},
    {"Every3rdLateOneFrequency", FaultKind::Late, 1, 3, 9000, true},
    {"Every3rdTwoWindowsLate", FaultKind::Late, 2, 3, 9289, true},
    {"Every3rdTwoWindowsLateOneFrequency", FaultKind::Late, 2, 3, 9000, true},
    {"EveryTwoWindowsLateOneFrequency", FaultKind::Late, 2, 1, 9000, false},
    {"Every4thThreeWindowsLateOneFrequency", FaultKind::Late, 3, 4, 9000, false},
    // An answer sent a second time comes, by its delay, in its own window (the same line twice),
    // between windows (heard by nobody), in the next window before or after that window's own
    // answer, or in the window after.
    {"EveryRepeatedInItsOwnWindow", FaultKind::Repeat, 400, 1, 9289, true},
    {"EveryRepeatedBetweenWindows", FaultKind::Repeat, 1000, 1, 9289, true},
    {"EveryRepeatedBeforeTheNextAnswer", FaultKind::Repeat, 1200, 1, 9289, true},
    {"EveryRepeatedBeforeTheNextAnswerOneFrequency", FaultKind::Repeat, 1200, 1, 9000, true},
    {"EveryRepeatedAfterTheNextAnswer", FaultKind::Repeat, 1500, 1, 9289, true},
    {"EveryRepeatedAfterTheNextAnswerOneFrequency", FaultKind::Repeat, 1500, 1, 9000, true},
    {"Every2ndRepeatedAfterTheNextAnswerOneFrequency", FaultKind::Repeat, 1500, 2, 9000, true},
    {"EveryRepeatedTwoWindowsOnOneFrequency", FaultKind::Repeat, 2800, 1, 9000, true},
    // Silent for five windows, then its answers held back come in order, ahead of the window's own.
    {"OnceFiveWindowsLate", FaultKind::Late, 5, 1, 9289, true, 1},
    {"OnceFiveWindowsLateOneFrequency", FaultKind::Late, 5, 1, 9000, true, 1},
    {"OnceFiveWindowsLateOnAnInputReadOneFrequency", FaultKind::Late, 5, 1, 9000, true, 1, 49155},
    // Five answers in a row held back five windows: the reads of one shape asked meanwhile are all
    // owed, and their answers, when they come in order, settle them one by one.
    {"FiveInARowFiveWindowsLateOneFrequency", FaultKind::Late, 5, 1, 9000, true, 5},
};

// One read and what the inverter holds there.
struct Read {
    int reg;
    int count;
    std::uint8_t fc;
};

// Dumps: one register at a time, each with its own value; holding registers, and input registers
// (whose reads look like the probe read's, so that only their order can tell their answers).
constexpr int kDumpFirst = 33530, kDumpCount = 12;
constexpr int kInputFirst = 49152;
// A poll-like cycle: reads of different shapes (a coil, blocks, a single register, the probe).
const Read kCycle[] = {{40961, 1, 1}, {49152, 4, 4}, {kDumpFirst, 1, 3}, {Modbus::kRadioProbeRegister, 1, 4}, {49160, 2, 4}};

class RadioLate : public ::testing::TestWithParam<LateRow> {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(adapter.Start(&error)) << error;
        adapter.AddInverter(1);
        for (int i = 0; i < kDumpCount; ++i)
            adapter.SetHolding(1, kDumpFirst + i, static_cast<std::uint16_t>(1000 + 7 * i));
        adapter.With(1, [](invsim::Inverter& inv) { inv.SetCoil(40961, true); });
        for (int i = 0; i < 12; ++i)
            adapter.SetInput(1, 49152 + i, static_cast<std::uint16_t>(5000 + 3 * i));
        adapter.SetInput(1, Modbus::kRadioProbeRegister, 4242);
        adapter.SetReplyDelayMs(100);
        time = std::make_unique<CountingTime>(0.02);
        adapter.SetClock([t = time.get()] { return t->ProgramUs(); });
        time->settle = [this] { adapter.WaitIdle(testsupport::kSettleMs); };
        vcl::SetTimeService(time.get());
        link.SetHost(&host);
        ASSERT_EQ(link.OpenCom(QString::fromStdString(adapter.Path())), 0);
        link.LinkType = LinkSub1g;
        link.SetBaudCode(3);
        link.ResetLinkCounters();
        link.SlaveId = 1;
        link.RadioConfigure();
        link.SetRadioFreq(GetParam().tenths);
    }
    void TearDown() override
    {
        vcl::SetTimeService(nullptr);
        link.Com.Close();
        adapter.Stop();
    }
    // The words the inverter holds for a read (a coil read: its byte).
    Bytes Own(const Read& r)
    {
        Bytes data;
        adapter.With(1, [&](invsim::Inverter& inv) {
            for (int i = 0; i < r.count; ++i) {
                if (r.fc == 1) {
                    data.push_back(inv.Coil(r.reg).value_or(false) ? 1 : 0);
                    continue;
                }
                const auto v = r.fc == 3 ? inv.Holding(r.reg + i) : inv.Input(r.reg + i);
                data.push_back(static_cast<std::uint8_t>(v.value_or(0) >> 8));
                data.push_back(static_cast<std::uint8_t>(v.value_or(0)));
            }
        });
        return data;
    }
    // Makes the read; true when a reply was taken. A reply taken holds the read's own data.
    bool Take(const Read& r)
    {
        EXPECT_EQ(link.Request(r.reg, r.count, r.fc), 0);
        if (link.ReplyOk != 1 || link.Reply[1] != r.fc)
            return false;
        const Bytes got(link.Reply + 3, link.Reply + link.ReplyLength - 2);
        EXPECT_EQ(got, Own(r)) << "register " << r.reg << " (function " << int(r.fc) << ") took another's answer";
        return got == Own(r);
    }

    invsim::RadioAdapter adapter;
    std::unique_ptr<CountingTime> time;
    RecordingHost host;
    Modbus link;
};

TEST_P(RadioLate, NoReadTakesAnotherRegistersValueAndMostReadsAreTaken)
{
    const LateRow& row = GetParam();
    if (row.every > 0) {
        invsim::Fault fault = F(row.kind, row.param, row.times);
        fault.every = row.every;
        fault.reg = row.reg;
        adapter.AddFault(1, fault);
    }
    adapter.ClearCommands();

    int taken = 0, inputsTaken = 0;
    for (int i = 0; i < kDumpCount; ++i)
        taken += Take({kDumpFirst + i, 1, 3});
    for (int i = 0; i < kDumpCount; ++i)
        inputsTaken += Take({kInputFirst + i, 1, 4});
    // Within three cycles every read of the cycle was taken once.
    std::map<int, bool> filled;
    for (int cycle = 0; cycle < 3; ++cycle)
        for (const Read& r : kCycle)
            filled[r.reg] = Take(r) || filled[r.reg];
    if (row.mostly) {
        EXPECT_GE(2 * taken, kDumpCount) << taken << " of " << kDumpCount << " holding reads taken";
        for (const Read& r : kCycle)
            EXPECT_TRUE(filled[r.reg]) << "register " << r.reg << " never taken in three cycles";
    }
    if (row.every == 0) {
        // Each read asked once: no probe read, no second asking.
        int frames = 0;
        for (const auto& t : adapter.CommandTexts())
            frames += t.rfind("rf tx ", 0) == 0;
        EXPECT_EQ(taken + inputsTaken, 2 * kDumpCount);
        EXPECT_EQ(frames, 2 * kDumpCount + 3 * static_cast<int>(std::size(kCycle)));
    }
}

std::string LateRowName(const ::testing::TestParamInfo<LateRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, RadioLate, ::testing::ValuesIn(kLateRows), LateRowName);

} // namespace

#include "e2e_monitor/MonitorFixture.h"
#include "tools/invsim/Demo.h"

namespace {

using namespace wireless;

// The window over the radio link with an inverter whose answers come late now and then, or are
// sent a second time: the output and version panels show the inverter's own values within a few
// poll cycles (no label ever shows another register's value in its normal colour), and the scale
// factors are read.
struct WindowRow {
    const char* name;
    FaultKind kind;
    int param;   // late by this many windows, or sent again this many ms after it went out
    int every;
};

const WindowRow kWindowRows[] = {
    {"Every3rdLate", FaultKind::Late, 1, 3},
    {"EveryRepeatedBeforeTheNextAnswer", FaultKind::Repeat, 1200, 1},
    {"EveryRepeatedAfterTheNextAnswer", FaultKind::Repeat, 1500, 1},
    // A byte of line noise behind every answer, in its line.
    {"NoiseBehindEveryAnswer", FaultKind::Glitch, 0xFF, 1},
};

class RadioLateWindow : public monitortest::MonitorHomeWindow, public ::testing::WithParamInterface<WindowRow> {
protected:
    void SetUp() override
    {
        MonitorHomeWindow::SetUp();
        if (HasFatalFailure())
            return;
        std::string error;
        ASSERT_TRUE(adapter.Start(&error)) << error;
        adapter.AddInverter(1);
        adapter.With(1, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
        adapter.SetReplyDelayMs(100);
        invsim::Fault fault = F(GetParam().kind, GetParam().param);
        fault.every = GetParam().every;
        adapter.AddFault(1, fault);
        time = std::make_unique<testsupport::HookedScaledTime>(0.05);
        adapter.SetClock([t = time.get()] { return t->ProgramUs(); });
        time->settle = [this] { adapter.WaitIdle(testsupport::kSettleMs); };
        vcl::SetTimeService(time.get());
        OpenWindow();
        if (HasFatalFailure())
            return;
        driver->PickText("Combo_SelectMode", "Monitor");
        window->Radio_ComSub1g->SetVisible(true);   // offered in the super-user mode only
        driver->MouseDown("Radio_ComSub1g");
        driver->Type("Combo_COM", QString::fromStdString(adapter.Path()));
        for (vcl::TPanel* p : window->GroupPanels)
            p->SetVisible(false);
        window->GroupPanel(QStringLiteral("Group_GetAC1"))->SetVisible(true);
        window->GroupPanel(QStringLiteral("Group_Version"))->SetVisible(true);
    }
    void TearDown() override
    {
        if (time) {
            time->hook = nullptr;
            time->settle = nullptr;
        }
        window.reset();
        adapter.Stop();
        MonitorHomeWindow::TearDown();
    }
    std::unique_ptr<testsupport::HookedScaledTime> time;
    invsim::RadioAdapter adapter;
};

TEST_P(RadioLateWindow, ThePanelsFillWithTheInvertersOwnValues)
{
    TForm_Main& w = *window;
    // The demo inverter's own values as the labels show them.
    const std::pair<QString, QString> own[] = {
        {"Label_PacR", "2800 W"}, {"Label_VacR_Grid", "230.00 V"}, {"Label_FacR", "50.00 Hz"}, {"Label_IacR", "12.2 A"},
        {"Label_Display_Rev", "V1.23"}, {"Label_DSP_Rev", "V2.05"}, {"Label_Redundant_Rev", "V1.49"},
        {"Label_SCM_Rev", "V3.16"}, {"Label_Sub1G_Rev", "V1.02"}, {"Label_VantoSN", "SV5K20A123456"},
    };
    std::map<QString, QStringList> wrong;   // every other text a label showed in normal colour
    time->hook = [&] {
        for (const auto& [name, text] : own) {
            const QString shown = driver->Text(name);
            if (shown != "??" && shown != text && driver->Color(name) == vcl::clBlue && !wrong[name].contains(shown))
                wrong[name] << shown;
        }
        if (w.PollCycleCount >= 4 && w.StopRequest == 0 && !w.OpenPort->Enabled())
            driver->Click("ClosePort");
    };
    driver->Click("OpenPort");
    time->hook = nullptr;
    for (const auto& [name, text] : own) {
        EXPECT_TRUE(wrong[name].isEmpty()) << name.toStdString() << " showed " << wrong[name].join(", ").toStdString();
        EXPECT_EQ(driver->Text(name), text) << name.toStdString();
        EXPECT_EQ(driver->Color(name), vcl::clBlue) << name.toStdString();
    }
    EXPECT_FALSE(driver->Status(6).startsWith("Scale factors cannot be read")) << driver->Status(6).toStdString();
}

std::string WindowRowName(const ::testing::TestParamInfo<WindowRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, RadioLateWindow, ::testing::ValuesIn(kWindowRows), WindowRowName);

} // namespace
