// The settings of the status, country and service groups in the real main window (offscreen)
// against simulated inverters: every kind of control writes its frame, the access code guards
// the maximum power, the country box writes the code of the name picked, the fixed sequences
// keep their order and pauses, and the input gain calibration computes its gains.
#include "CommandsWindow.h"

#include "app/StatusSettings.h"
#include "common/Tables.h"
#include "vcl/IniFile.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

namespace {

using namespace monitortest;
using namespace commandstest;

const char* const kFamilyPanels[] = {"Group_Status", "Group_NightMode", "Group_Country", "Group_Factory",
                                     "Group_AcTerminal", "Group_FanTest", "Group_MPPTSwitch", "Group_VIPGain",
                                     "Group_K4PSetting", "Group_CalibrateInput"};

class StatusSettings : public CommandsWindow {
protected:
    // Every panel of the family on the main page, expanded (the constant-voltage part too).
    void ShowFamily()
    {
        window->StatusLabels.Status.ConstVoltPart->SetVisible(true);
        window->StatusLabels.Country.LanguageBox->SetVisible(true);   // the mode's option hides it
        for (const char* name : kFamilyPanels) {
            vcl::TPanel* p = window->GroupPanel(QString::fromLatin1(name));
            p->SetParent(window->ScrollPages[0]);
            p->SetHeight(p->Tag());
            p->SetVisible(true);
        }
    }
    // The family shown, the link open, ID 1 current.
    void OpenWithFamilyShown()
    {
        Prepare();
        ShowFamily();
        OpenWithThreeFound();
    }
    void Act(char kind, const QString& control, const QString& input)
    {
        switch (kind) {
        case 'e': driver->Enter(control, input); break;
        case 'm': driver->MouseDown(control); break;
        case 'c': driver->Click(control); break;
        case 'p': driver->Pick(control, input.toInt()); break;
        }
    }
    // The write posted by the last action, run as the executor would between two cycles.
    std::vector<Write> Execute()
    {
        bus.ClearFrames();
        EXPECT_EQ(window->ExecutePendingCommand(), 0);
        return Writes();
    }
    vcl::TColor Colour(const char* name) const
    {
        return dynamic_cast<vcl::TLabel*>(window->FindComponent(QString::fromLatin1(name)))->Font()->Color();
    }
};

TEST_F(StatusSettings, EveryControlWritesItsFrame)
{
    OpenWithFamilyShown();
    window->ServiceLabels.Factory.FactoryPart->SetVisible(true);
    struct Case {
        char kind;   // e Enter, m mouse press, c click, p pick (input = item index)
        const char* control;
        const char* input;
        std::vector<Write> writes;
        const char* painted;
    };
    const Case cases[] = {
        {'m', "Radio_RemoteON", "", {{1, 9600, 24576, 0xFF00}}, nullptr},
        {'m', "Radio_RemoteOFF", "", {{1, 9600, 24576, 0}}, nullptr},
        {'e', "Edit_ConstVolt", "230.5", {{1, 9600, 829, 2305}}, "Label_ConstVolt"},
        {'m', "Check_ConstVolt", "", {{1, 9600, 824, 0}, {1, 9600, 825, 1024}}, nullptr},
        {'m', "Radio_NightModeON", "", {{1, 9600, 48158, 0x8040}}, nullptr},
        {'m', "Radio_NightModeOFF", "", {{1, 9600, 48158, 0x0040}}, nullptr},
        {'e', "Edit_ReclosureSet", "0.6", {{1, 9600, 48154, 60}}, "Label_ReclosureSet"},
        {'p', "Combo_LanguageSelect", "2", {{1, 9600, 48162, 2}}, "Label_LanguageSelect"},
        {'e', "Edit_InverterID", "12", {{1, 9600, 48163, 12}}, "Label_InverterID"},
        {'p', "Combo_Baudrate", "2", {{1, 9600, 33821, 4}}, "Label_Baudrate"},
        {'c', "Btn_SaveData", "", {{1, 9600, 24665, 0x55AA}}, "Label_SaveData"},
        {'c', "Btn_ClearEvent", "", {{1, 9600, 24624, 0xFF00}}, nullptr},
        {'m', "Label_GridLockON", "", {{1, 9600, 48158, 0x8002}}, nullptr},
        {'m', "Label_GridLockOFF", "", {{1, 9600, 48158, 0x0002}}, nullptr},
        {'m', "Radio_RepairON", "", {{1, 9600, 24609, 0xFF00}}, nullptr},
        {'m', "Radio_3P3W", "", {{1, 9600, 24649, 0xFF00}}, nullptr},
        {'m', "Radio_3P4W", "", {{1, 9600, 24649, 0}}, nullptr},
        {'m', "Radio_FanON", "", {{1, 9600, 824, 32}}, nullptr},
        {'m', "Radio_FanOFF", "", {{1, 9600, 824, 0}}, nullptr},
        {'e', "Edit_FanDuty", "50", {{1, 9600, 807, 0x8032}}, "Label_FanDuty"},
        {'m', "Radio_MPPTSwitchON3", "", {{1, 9600, 24580, 0xFF00}}, nullptr},
        {'m', "Radio_MPPTSwitchOFF6", "", {{1, 9600, 24583, 0}}, nullptr},
        {'p', "Combo_GainIndex", "11", {{1, 9600, 33536, 64}}, "Label_GainIndex"},    // "Pbus"
        {'p', "Combo_GainIndex", "13", {{1, 9600, 33536, 16}}, "Label_GainIndex"},    // "Output1(out)"
        {'p', "Combo_GainIndex", "0", {{1, 9600, 33536, 48}}, "Label_GainIndex"},     // "Inout1"
        // A gain goes right after the input its box shows ("Inout1", just taken).
        {'e', "Edit_PowertBoundary", "2400", {{1, 9600, 33536, 48}, {1, 9600, 33544, 2400}}, "Label_PowertBoundary"},
        {'e', "Edit_VoltLowGainRed", "65535", {{1, 9600, 33536, 48}, {1, 9600, 33548, 0xFFFF}}, "Label_VoltLowGainRed"},
        {'m', "Radio_EUParallelON", "", {{1, 9600, 24649, 0xFF00}}, nullptr},
        {'m', "Radio_EUEffOFF", "", {{1, 9600, 24619, 0}}, nullptr},
        {'m', "Radio_AFCION", "", {{1, 9600, 24652, 0xFF00}}, nullptr},
        {'p', "Combo_EUShadowMode", "4", {{1, 9600, 48432, 4}}, "Label_EUShadowMode"},
        {'e', "Edit_EUShadowInterval", "50", {{1, 9600, 48433, 50}}, "Label_EUShadowInterval"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + c.input);
        if (c.painted) {
            dynamic_cast<vcl::TLabel*>(window->FindComponent(QString::fromLatin1(c.painted)))->Font()->SetColor(vcl::clBlue);
        }
        Act(c.kind, QString::fromLatin1(c.control), QString::fromLatin1(c.input));
        if (c.painted) {
            EXPECT_EQ(Colour(c.painted), vcl::clRed);
        }
        EXPECT_EQ(Execute(), c.writes);
    }
    // The press on a checked constant-voltage box switches it off with one write.
    window->StatusLabels.Status.ConstVolt->SetChecked(true);
    driver->MouseDown("Check_ConstVolt");
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 825, 0xFFFF}}));
    // A gain that is no integer: the conversion error, nothing posted.
    driver->Enter("Edit_VoltHighGain", "4.1");
    EXPECT_EQ(window->Link.CommandCode, 0);
    EXPECT_TRUE(Execute().empty());
    EXPECT_TRUE(dialogs.TakeShown().contains("'4.1' is not a valid integer value"));
}

TEST_F(StatusSettings, ValuesTurnRedOnPostAndBlueWhenReadBack)
{
    OpenWithFamilyShown();
    TForm_Main& w = *window;
    ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_TRUE(w.StatusLabels.NightMode.NightMode.On->Checked());
    driver->MouseDown("Radio_NightModeOFF");
    // The entry does not replace the night-mode post still waiting: it is refused, naming it.
    dialogs.TakeShown();
    driver->Enter("Edit_ConstVolt", "231");
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"Not taken: \"Night Mode > Disable\" is still waiting for its turn, "
                                               "and goes as it was clicked. Please give this command again once it "
                                               "has gone."});
    EXPECT_NE(Colour("Label_ConstVolt"), vcl::clRed);
    ASSERT_EQ(w.PollCycle(), 0);   // the night-mode write runs
    driver->Enter("Edit_ConstVolt", "231");
    EXPECT_EQ(Colour("Label_ConstVolt"), vcl::clRed);
    ASSERT_EQ(w.PollCycle(), 0);   // the readers skip, the write runs
    ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_EQ(Text("Label_ConstVolt"), "231.0V");
    EXPECT_EQ(Colour("Label_ConstVolt"), vcl::clBlue);
    // The radio follows the flag word.
    driver->MouseDown("Radio_NightModeOFF");
    ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_EQ(bus.Holding(1, 48158), 0);
    EXPECT_TRUE(w.StatusLabels.NightMode.NightMode.Off->Checked());
    driver->MouseDown("Label_GridLockON");
    ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_EQ(bus.Holding(1, 48158), 0x0002);
    EXPECT_TRUE(w.ServiceLabels.Factory.GridLock.On->Checked());
    EXPECT_TRUE(w.StatusLabels.NightMode.NightMode.Off->Checked());
    // Grid unlock: the inverter drops its lock and the status group says so.
    EXPECT_EQ(Text("Label_WarningOccur"), "Lock");
    driver->Click("Btn_Unlock");
    ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_EQ(Text("Label_WarningOccur"), "");
}

TEST_F(StatusSettings, MaximumPowerBehindTheAccessCodeForOneOrEveryInverter)
{
    OpenWithFamilyShown();
    TForm_Main& w = *window;
    // Before the inverter's factors are read the watts have no unit: the entry says so, asks
    // for no code and posts nothing.
    ASSERT_FALSE(w.ScaleFactorsKnown);
    driver->Enter("Edit_MaxPower", "6000");
    EXPECT_EQ(dialogs.TakeShown(), QStringList({"Max. Power not written: the inverter's scale factors are not read yet"}));
    EXPECT_TRUE(dialogs.prompts.isEmpty());
    EXPECT_EQ(w.Link.CommandCode, 0);
    w.PowerMultiplier = 10;
    w.ScaleFactorsKnown = true;
    // A wrong code: "Password Error", nothing posted, the wrong text remembered.
    dialogs.answers = {"1234"};
    driver->Enter("Edit_MaxPower", "6000");
    EXPECT_EQ(dialogs.prompts, QStringList({"Input Password Please|Password"}));
    EXPECT_EQ(dialogs.TakeShown(), QStringList({"Password Error"}));
    EXPECT_EQ(w.Link.CommandCode, 0);
    EXPECT_EQ(w.RememberedPassword, "1234");
    // A right code: one inverter gets the watts in its unit.
    dialogs.answers = {"2059"};
    driver->Enter("Edit_MaxPower", "6000");
    EXPECT_EQ(Colour("Label_MaxPower"), vcl::clRed);
    EXPECT_EQ(w.Link.CommandCode, 6);
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 33595, 600}}));
    // The code is remembered: no second prompt.
    driver->Enter("Edit_MaxPower", "2500");
    EXPECT_EQ(dialogs.prompts.size(), 2);
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 33595, 250}}));
    // A value between two steps of the inverter's unit would be stored as the step below: it is
    // refused with the step named, and nothing is posted.
    driver->Enter("Edit_MaxPower", "5005");
    EXPECT_EQ(dialogs.TakeShown(),
              QStringList{"Please input a multiple of 10 W: this inverter stores Max. Power in steps of 10 W"});
    EXPECT_EQ(w.Link.CommandCode, 0);

    // Broadcast: each inverter with its own multiplier (ID 12 counts in 100 W); one whose
    // descriptor does not come (ID 3) is left alone. The window keeps its own factors.
    bus.With(12, [](invsim::Inverter& inv) { inv.SetInput(40995, 4 << 3); });
    invsim::Fault refuse;
    refuse.kind = invsim::FaultKind::Exception;
    refuse.param = 2;
    refuse.times = 1;
    bus.AddFault(3, refuse);
    driver->MouseDown("Radio_CmdBroadcast");
    w.Link.SlaveId = 3;
    driver->Enter("Edit_MaxPower", "6000");
    EXPECT_EQ(w.Link.CommandCode, 595);
    EXPECT_EQ(w.Link.CommandValue, 6000);
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 33595, 600}, {12, 38400, 33595, 60}}));
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"Max. Power: no answer from ID 3; taken by ID 1, 12"});
    EXPECT_EQ(w.PowerMultiplier, 10);
    EXPECT_EQ(w.Link.SlaveId, 3);
    // A write the inverter refuses is told as refused, with its code, not as unanswered.
    invsim::Fault refuseWrite = refuse;
    refuseWrite.reg = 33595;
    bus.AddFault(12, refuseWrite);
    driver->Enter("Edit_MaxPower", "6000");
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 33595, 600}, {3, 9600, 33595, 600}, {12, 38400, 33595, 60}}));
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"Max. Power: refused by ID 12 (exception 2); taken by ID 1, 3"});
    // Watts beyond 32767 travel as an unsigned word; beyond one word they are refused, and the
    // refusal says why the range is so narrow.
    driver->Enter("Edit_MaxPower", "40000");
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 33595, 4000}, {3, 9600, 33595, 4000}, {12, 38400, 33595, 400}}));
    EXPECT_TRUE(dialogs.TakeShown().isEmpty());
    driver->Enter("Edit_MaxPower", "100000");
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"Please input a whole number 0~65535: under \"Broadcast\" the watts travel "
                                               "to every inverter as one word, whatever its power multiplier"});
    EXPECT_EQ(w.Link.CommandCode, 0);
    // Watts between two of an inverter's steps would be stored as another value: that inverter
    // keeps what it held and is named with its step. ID 3 now counts in 1 W, ID 1 in 10 W, ID 12
    // in 100 W.
    bus.With(3, [](invsim::Inverter& inv) { inv.SetInput(40995, 2 << 3); });
    const struct {
        const char* watts;
        std::vector<Write> writes;
        QStringList shown;
    } steps[] = {
        {"5005", {{3, 9600, 33595, 5005}},
         {"Max. Power: not written to ID 1 (steps of 10 W), 12 (steps of 100 W); taken by ID 3"}},
        {"5010", {{1, 9600, 33595, 501}, {3, 9600, 33595, 5010}},
         {"Max. Power: not written to ID 12 (steps of 100 W); taken by ID 1, 3"}},
        {"5100", {{1, 9600, 33595, 510}, {3, 9600, 33595, 5100}, {12, 38400, 33595, 51}}, {}},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.watts);
        driver->Enter("Edit_MaxPower", c.watts);
        EXPECT_EQ(Execute(), c.writes);
        EXPECT_EQ(dialogs.TakeShown(), c.shown);
    }

    // The super-user mode asks for no code.
    w.RememberedPassword.clear();
    w.SuperUserMode = 1;
    driver->MouseDown("Radio_SendSingle");
    driver->Enter("Edit_MaxPower", "3000");
    EXPECT_EQ(dialogs.prompts.size(), 2);
    EXPECT_EQ(w.Link.CommandCode, 6);
    EXPECT_EQ(w.Link.CommandValue, 300);
}

// Max. Power for one inverter is converted into that inverter's unit when it is typed: it is
// written only if, when its turn comes, the same inverter is addressed with the same factors
// and the post still goes to one inverter.
TEST_F(StatusSettings, MaximumPowerGoesOnlyToTheInverterItWasConvertedFor)
{
    OpenWithFamilyShown();
    TForm_Main& w = *window;
    const QString unscaled = "Max. Power not written: another inverter was chosen (or its scale factors read again) "
                             "after it was typed, please enter it again";
    struct Case {
        const char* meanwhile;   // what the user does before the cycle's end
        std::vector<Write> writes;
        QStringList shown;
    };
    const Case cases[] = {
        {"", {{1, 9600, 33595, 600}}, {}},
        {"dblclick ID:003", {}, {unscaled}},
        {"dblclick ID:001", {}, {unscaled}},   // the same inverter chosen again: read afresh
        {"broadcast", {}, {"Max. Power not written: it was converted for one inverter, please enter it again for all"}},
    };
    dialogs.answers = {"2059"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        driver->MouseDown("Radio_SendSingle");
        driver->DblClickNode("TreeView", "ID:001");
        ASSERT_EQ(w.PollCycle(), 0);   // the demonstration inverter's factors: power x 10
        ASSERT_TRUE(w.ScaleFactorsKnown);
        ASSERT_EQ(w.PowerMultiplier, 10);
        driver->Enter("Edit_MaxPower", "6000");
        ASSERT_EQ(w.Link.CommandCode, 6);
        const QString action = QString::fromLatin1(c.meanwhile);
        if (action.startsWith("dblclick "))
            driver->DblClickNode("TreeView", action.mid(9));
        else if (action == "broadcast")
            driver->MouseDown("Radio_CmdBroadcast");
        EXPECT_EQ(Execute(), c.writes);
        EXPECT_EQ(dialogs.TakeShown(), c.shown);
        EXPECT_EQ(w.Link.CommandCode, 0);
    }
}

// Max. Power typed for one inverter, another inverter double-clicked, and a whole polling cycle
// before the command's turn: the message, and no inverter gets the watts in a unit not its own.
TEST_F(StatusSettings, MaximumPowerTypedBeforeAnotherInverterIsChosenIsNotWrittenAfterACycle)
{
    OpenWithFamilyShown();
    TForm_Main& w = *window;
    bus.With(3, [](invsim::Inverter& inv) { inv.SetInput(40995, 4 << 3); });   // ID 3 counts in 100 W
    dialogs.answers = {"2059"};
    driver->MouseDown("Radio_SendSingle");
    driver->DblClickNode("TreeView", "ID:001");
    ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_EQ(w.PowerMultiplier, 10);
    driver->Enter("Edit_MaxPower", "6000");
    ASSERT_EQ(w.Link.CommandCode, 6);
    ASSERT_EQ(w.Link.CommandValue, 600);
    driver->DblClickNode("TreeView", "ID:003");
    dialogs.TakeShown();
    bus.ClearFrames();
    for (int cycle = 0; cycle < 2; ++cycle)
        ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_EQ(dialogs.TakeShown(), QStringList({"Max. Power not written: another inverter was chosen (or its scale "
                                                "factors read again) after it was typed, please enter it again"}));
    EXPECT_EQ(RequestsFor(33595, 6, 1) + RequestsFor(33595, 6, 3) + RequestsFor(33595, 6, 12), 0);
    EXPECT_TRUE(w.ScaleFactorsKnown);
    EXPECT_EQ(w.PowerMultiplier, 100);
    // Typed again, it goes to the inverter chosen in its own unit.
    driver->Enter("Edit_MaxPower", "6000");
    EXPECT_EQ(Execute(), (std::vector<Write>{{3, 9600, 33595, 60}}));
}

TEST_F(StatusSettings, CountryBoxWritesTheCodeOfTheNamePicked)
{
    OpenWithFamilyShown();
    TForm_Main& w = *window;
    vcl::TComboBox* box = w.StatusLabels.Country.CountryBox;
    // The mode's own list: blank lines keep the codes of the countries it leaves out.
    const int germany = box->Items()->IndexOf("Germany LV");
    ASSERT_GT(germany, 0);
    EXPECT_LT(box->Items()->Count(), 32);
    EXPECT_EQ(box->Items()->IndexOf("Greece"), 6);
    driver->Pick("Combo_Country", 6);
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 797, 7}}));
    driver->Pick("Combo_Country", germany);
    EXPECT_EQ(Colour("Label_Country"), vcl::clRed);
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 797, 28}}));
    bus.SetHolding(1, 797, 29);
    ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_EQ(Text("Label_Country"), "Germany MV");
    EXPECT_EQ(Colour("Label_Country"), vcl::clBlue);

    // A mode without a list: the built-in list of the inverter's product.
    ASSERT_TRUE(QFile::remove(home.path() + "/Monitor/CountryList.RQX"));
    w.Link.IdProductId[1] = CountryListProductId;
    PickModeWhileOpen("Storage");
    PickModeWhileOpen("Monitor");
    ShowFamily();
    ASSERT_EQ(w.Link.SlaveId, 1);
    EXPECT_EQ(box->Items()->Count(), 2);
    EXPECT_EQ(box->Items()->Strings(1), "Germany LV");
    // The box was filled for that product: its pick writes that list's code even when the
    // product known for the inverter has changed since.
    w.Link.IdProductId[1] = 0;
    driver->Pick("Combo_Country", 1);
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 797, 28}}));
    bus.SetHolding(1, 797, 1);
    ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_EQ(Text("Label_Country"), "Custom");

    w.CountryListInit();
    EXPECT_EQ(box->Items()->Count(), 32);
    driver->Pick("Combo_Country", 6);
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 797, 7}}));
    driver->Pick("Combo_Country", 31);
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 797, 42}}));
    bus.SetHolding(1, 797, 150);
    ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_EQ(Text("Label_Country"), "Default");
}

// The time between the end of two frames, in milliseconds.
double GapMs(const invsim::Frame& a, const invsim::Frame& b) { return (b.timeUs - a.timeUs) / 1000.0; }

TEST_F(StatusSettings, SequencesKeepTheirOrderAndPauses)
{
    OpenWithFamilyShown();
    // Real time: each pause is measured on the frames' time stamps (at least as long as asked
    // for). That no pause lies where none belongs is counted, not timed, so that a busy machine
    // cannot fail it: the blocking pauses, and the pumped 10 ms steps between two frames.
    struct CountingClock : testsupport::HookedTime {
        std::atomic<int> steps{0};
        std::atomic<int> frames{0};
        std::vector<std::pair<int, int>> sleeps;   // frames received before it, milliseconds
        void WaitTenMs() override
        {
            HookedTime::WaitTenMs();   // the settle step: the simulator has seen what was sent
            ++steps;
        }
        void Sleep(int ms) override
        {
            sleeps.emplace_back(frames.load(), ms);
            HookedTime::Sleep(ms);
        }
    } clock;
    clock.settle = SettleOnBus();
    std::mutex stepsMutex;
    std::vector<int> stepsAtFrame;
    bus.OnFrame([&](const invsim::Frame&) {
        std::lock_guard<std::mutex> lock(stepsMutex);
        stepsAtFrame.push_back(clock.steps.load());
        ++clock.frames;
    });
    vcl::SetTimeService(&clock);
    struct Restore {
        invsim::Bus& bus;
        testsupport::HookedTime& time;
        ~Restore()
        {
            bus.OnFrame({});
            vcl::SetTimeService(&time);
        }
    } restore{bus, time};
    // Between two writes without a pause the program only waits for the echo and takes its
    // short pause before a request: far fewer steps than the shortest pause (200 ms) would be.
    constexpr int kStepsOfShortestPause = 20;
    struct Case {
        const char* button;
        std::vector<std::pair<int, int>> writes;   // register, value
        std::vector<int> pausesMs;                 // after write k (0: none)
    };
    std::vector<std::pair<int, int>> cloud;
    for (int c : {24628, 24629, 24624, 24597, 24643})
        cloud.push_back({c, 0xFF00});
    for (auto rv : {std::pair{60416, 512}, {60416, 1024}, {60566, 0xFF00}, {60567, 0x55AA}})
        cloud.push_back(rv);
    for (int j = 0; j < 20; ++j) {
        cloud.push_back({60566, j});
        cloud.push_back({60567, 0});
    }
    std::vector<int> cloudPauses(cloud.size(), 0);
    for (int k = 0; k < 5; ++k)
        cloudPauses[static_cast<size_t>(k)] = 500;
    const Case cases[] = {
        {"Btn_ClearEnergy", {{24628, 0xFF00}, {24629, 0xFF00}}, {500, 0}},
        {"Btn_ClearCloudRegister", cloud, cloudPauses},
        {"Btn_PowerLimit2500",
         {{33595, 2500}, {44032, 0x5137}, {44033, 0x2E30}, {44034, 0x5F33}, {44035, 0x3834}, {44036, 0}, {44037, 0},
          {44038, 0}, {44039, 0}},
         {200, 200, 200, 200, 200, 0, 0, 0, 0}},
        {"Btn_Unlock", {{25411, 1}, {48384, 1}}, {200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        driver->Click(c.button);
        bus.ClearFrames();
        {
            std::lock_guard<std::mutex> lock(stepsMutex);
            stepsAtFrame.clear();
            clock.frames = 0;
            clock.sleeps.clear();
        }
        ASSERT_EQ(window->ExecutePendingCommand(), 0);
        const auto frames = bus.Frames();
        ASSERT_EQ(frames.size(), c.writes.size());
        std::vector<int> steps;
        {
            std::lock_guard<std::mutex> lock(stepsMutex);
            steps = stepsAtFrame;
        }
        ASSERT_EQ(steps.size(), frames.size());
        std::vector<std::pair<int, int>> pauses;
        for (size_t k = 0; k < c.pausesMs.size(); ++k)
            if (c.pausesMs[k] > 0)
                pauses.emplace_back(static_cast<int>(k) + 1, c.pausesMs[k]);
        EXPECT_EQ(clock.sleeps, pauses);
        EXPECT_EQ(cloud.size(), 49u);
        for (size_t k = 0; k < frames.size(); ++k) {
            const auto& f = frames[k];
            EXPECT_EQ(f.bytes[0], 1);
            EXPECT_EQ((f.bytes[2] << 8 | f.bytes[3]) + 1, c.writes[k].first) << k;
            EXPECT_EQ(f.bytes[4] << 8 | f.bytes[5], c.writes[k].second) << k;
            EXPECT_EQ(f.bytes[1], c.writes[k].first < 40000 && c.writes[k].first >= 24576 && c.writes[k].first <= 24643 ? 5 : 6) << k;
            // A pause lies between the end of one write and the end of the next; a write
            // without one follows after a few steps of the echo's wait.
            if (k + 1 < frames.size()) {
                const int pause = c.pausesMs[k];
                if (pause > 0)
                    EXPECT_GE(GapMs(f, frames[k + 1]), pause) << k;
                else
                    EXPECT_LT(steps[k + 1] - steps[k], kStepsOfShortestPause) << k;
            }
        }
    }
    // Constant voltage on: two writes, no pause.
    window->StatusLabels.Status.ConstVolt->SetChecked(false);
    driver->MouseDown("Check_ConstVolt");
    bus.ClearFrames();
    ASSERT_EQ(window->ExecutePendingCommand(), 0);
    EXPECT_EQ(Writes(), (std::vector<Write>{{1, 9600, 824, 0}, {1, 9600, 825, 1024}}));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// A word the inverter does not take in its wait (refused, never answered, or echoed only well past
// the wait) ends its sequence there: what follows would mean something only with it. The window
// says what the inverter was given, and how: a refusal with its code, a late echo as taken late.
TEST_F(StatusSettings, ASequenceEndsAtItsFirstWordNotTakenAndSaysWhatWasGiven)
{
    OpenWithFamilyShown();
    struct Case {
        const char* button;
        int reg;                  // the register ID 1 does not take
        invsim::FaultKind kind;
        std::vector<int> sent;    // the registers written, in order
        QString shown;
        int param = -1;           // the fault's (a delay's milliseconds)
    };
    const std::vector<int> coils{24628, 24629, 24624, 24597, 24643};
    auto cloud = coils;
    cloud.insert(cloud.end(), {60416, 60416, 60566, 60567});
    const Case cases[] = {
        {"Btn_PowerLimit2500", 44034, invsim::FaultKind::Exception, {33595, 44032, 44033, 44034},
         "2.5 kW preset: only the first 3 of 9 writes taken by ID 1; the next refused (exception 4)"},
        // An entry's value never goes to the entry selected before.
        {"Btn_ClearCloudRegister", 60567, invsim::FaultKind::Silence, cloud,
         "Cloud registers reset: only the first 3 of 44 writes taken by ID 1"},
        {"Btn_Unlock", 25411, invsim::FaultKind::Exception, {25411}, "Grid unlock: refused by ID 1 (exception 4)"},
        // Echoed 1.5 s after the request (on the program's own time): the inverter took it, and
        // the unlock's second word does not follow a word heard only late.
        {"Btn_Unlock", 25411, invsim::FaultKind::Delay, {25411}, "Grid unlock: only register 25411 taken late by ID 1", 1500},
        {"Btn_PowerLimit2500", 44034, invsim::FaultKind::Delay, {33595, 44032, 44033, 44034},
         "2.5 kW preset: only the first 4 of 9 writes taken by ID 1, the last of them late", 1500},
    };
    bus.SetClock([this] { return fast.ProgramUs(); });
    struct OwnClockEnds {
        invsim::Bus& bus;
        ~OwnClockEnds() { bus.SetClock(nullptr); }
    } ownClockEnds{bus};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        bus.ClearFaults(1);
        invsim::Fault fault{c.kind};
        fault.reg = c.reg;
        fault.param = c.param;
        bus.AddFault(1, fault);
        dialogs.TakeShown();
        driver->Click(c.button);
        std::vector<int> sent;
        for (const Write& w : Execute())
            sent.push_back(w.reg);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(dialogs.TakeShown(), QStringList{c.shown});
    }
    bus.ClearFaults(1);
}

// A low point belongs to the inverter it was measured on: a high point of another inverter works
// out its gain without it (as with no low point), never from the first one's count.
TEST_F(StatusSettings, AHighPointNeverUsesAnotherInvertersLowPoint)
{
    OpenWithFamilyShown();
    TForm_Main& w = *window;
    auto voltageCount = [&](int id, int v) {
        bus.With(id, [&](invsim::Inverter& inv) { inv.SetMeasurementWord(50, 12, static_cast<std::uint16_t>(v)); });
    };
    driver->DblClickNode("TreeView", "ID:001");
    driver->Pick("Combo_GainSelect", 2);
    Execute();
    voltageCount(1, 1000);
    driver->Enter("Edit_GainCaliVdcLow", "200");
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 33536, 50}, {1, 9600, 800, 50}, {1, 9600, 33538, 1000}, {1, 9600, 33539, 8192}}));
    dialogs.TakeShown();

    driver->DblClickNode("TreeView", "ID:003");
    ASSERT_EQ(w.Link.SlaveId, 3);
    driver->Pick("Combo_GainSelect", 2);
    Execute();
    voltageCount(3, 3000);
    // 400.0 V at count 3000 through zero: 4000 x 4096 / 3000 (with ID 1's low point it would be
    // (4000 - 2000) x 4096 / (3000 - 1000) = 4096).
    driver->Enter("Edit_GainCaliVdcHigh", "400");
    EXPECT_EQ(Execute(), (std::vector<Write>{{3, 9600, 33536, 50}, {3, 9600, 800, 50}, {3, 9600, 33537, 4000 * 4096 / 3000}}));
}

TEST_F(StatusSettings, GainCalibrationWorkedExamples)
{
    OpenWithFamilyShown();
    TForm_Main& w = *window;
    auto counts = [&](int page, int v, int i, int p) {
        bus.With(1, [&](invsim::Inverter& inv) {
            inv.SetMeasurementWord(page, 12, static_cast<std::uint16_t>(v));
            inv.SetMeasurementWord(page, 13, static_cast<std::uint16_t>(i));
            inv.SetMeasurementWord(page, 14, static_cast<std::uint16_t>(p));
        });
    };
    // Input 3: the gain set and the ADC page of input 3.
    driver->Pick("Combo_GainSelect", 2);
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 33536, 50}, {1, 9600, 800, 50}}));
    EXPECT_EQ(Text("Label_GainSelect"), "2");
    // Voltage low point 200.0 V at count 1000: boundary 1000, low gain 2000 x 4096 / 1000.
    // Each point selects its input and page again, and reads its count right after them.
    const std::vector<Write> pageOnly{{1, 9600, 33536, 50}, {1, 9600, 800, 50}};
    auto then = [&pageOnly](std::vector<Write> gains) {
        gains.insert(gains.begin(), pageOnly.begin(), pageOnly.end());
        return gains;
    };
    counts(50, 1000, 0, 3000);
    driver->Enter("Edit_GainCaliVdcLow", "200");
    EXPECT_EQ(Execute(), then({{1, 9600, 33538, 1000}, {1, 9600, 33539, 8192}}));
    EXPECT_EQ(dialogs.TakeShown(), QStringList({"1000"}));
    ASSERT_GE(bus.Frames().size(), 3u);
    EXPECT_EQ(bus.Frames()[2].bytes[1], 4);
    // High point 400.0 V at count 3000: (4000 - 2000) x 4096 / (3000 - 1000).
    counts(50, 3000, 0, 3000);
    driver->Enter("Edit_GainCaliVdcHigh", "400");
    EXPECT_EQ(Execute(), then({{1, 9600, 33537, 4096}}));
    // Power low point 1500 W at count 3000.
    driver->Enter("Edit_GainCaliPdcLow", "1500");
    EXPECT_EQ(Execute(), then({{1, 9600, 33544, 3000}, {1, 9600, 33545, 2048}}));
    EXPECT_TRUE(dialogs.TakeShown().isEmpty());   // only the voltage shows its count
    // A high point at the low point's own count has no span: refused, with why.
    driver->Enter("Edit_GainCaliPdcHigh", "1600");
    EXPECT_EQ(Execute(), pageOnly);
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"Gain calibration: the count 3000 is the low point's own, no gain can be worked "
                                               "out without a span; nothing of this point written"});
    // Count 0: "Error - No ADC", nothing written.
    driver->Enter("Edit_GainCaliIdcLow", "5.5");
    EXPECT_EQ(Execute(), pageOnly);
    EXPECT_EQ(dialogs.TakeShown(), QStringList({"Error - No ADC"}));
    // No reply to the count: nothing computed from it, and the user is told.
    counts(50, 1000, 800, 3000);
    invsim::Fault refuse;
    refuse.kind = invsim::FaultKind::Exception;
    refuse.param = 2;
    refuse.times = 2;
    refuse.reg = 1069;
    bus.AddFault(1, refuse);
    driver->Enter("Edit_GainCaliIdcLow", "5.5");
    EXPECT_EQ(Execute(), pageOnly);
    driver->Enter("Edit_GainCaliIdcHigh", "9");
    EXPECT_EQ(Execute(), pageOnly);
    EXPECT_EQ(dialogs.TakeShown(), QStringList({"Error - No ADC", "Error - No ADC"}));
    // Input 4 with no low point yet: the high point divides by the count itself.
    driver->Pick("Combo_GainSelect", 3);
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 33536, 51}, {1, 9600, 800, 51}}));
    counts(51, 500, 0, 0);
    driver->Enter("Edit_GainCaliVdcHigh", "100");
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 33536, 51}, {1, 9600, 800, 51}, {1, 9600, 33537, 8192}}));
    EXPECT_EQ(w.Link.CalibrationIndex, 3);
    EXPECT_EQ(w.Link.CalibrationPoints[2][0], 2000);
    EXPECT_EQ(w.Link.CalibrationPoints[2][3], 1000);

    // The ADC panel's reader left another page selected (the N-bus, with a count): the count is
    // still read from the calibrated input's page, so no ADC and no gain from the N-bus count.
    counts(51, 0, 0, 0);
    counts(65, 2946, 0, 0);
    ASSERT_EQ(w.Link.Request(800, 65, 6), 0);
    driver->Enter("Edit_GainCaliVdcLow", "200");
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 33536, 51}, {1, 9600, 800, 51}}));
    EXPECT_EQ(dialogs.TakeShown(), QStringList({"Error - No ADC"}));
}

// A low point that failed (no ADC at its count, or gains the inverter did not take whole) is no
// low point: a high point after it works out through zero, as with none, and a count of 0 there
// is no ADC, never "the low point's own".
TEST_F(StatusSettings, AHighPointAfterAFailedLowPointGoesThroughZero)
{
    OpenWithFamilyShown();
    TForm_Main& w = *window;
    auto voltageCount = [&](int v) {
        bus.With(1, [&](invsim::Inverter& inv) { inv.SetMeasurementWord(50, 12, static_cast<std::uint16_t>(v)); });
    };
    const std::vector<Write> pageOnly{{1, 9600, 33536, 50}, {1, 9600, 800, 50}};
    auto then = [&pageOnly](std::vector<Write> gains) {
        gains.insert(gains.begin(), pageOnly.begin(), pageOnly.end());
        return gains;
    };
    struct Case {
        const char* what;
        int lowCount;                  // the failed low point's count (250.0 V)
        bool lowGainUnanswered;        // its low gain (33539) goes unanswered
        std::vector<Write> lowWrites;
        QStringList lowShown;
        int highCount;                 // then the high point, 400.0 V
        std::vector<Write> highWrites;
        QStringList highShown;
    };
    const Case cases[] = {
        {"no ADC at the low point, none at the high point", 0, false, pageOnly, {"Error - No ADC"}, 0, pageOnly,
         {"Error - No ADC"}},
        {"no ADC at the low point", 0, false, pageOnly, {"Error - No ADC"}, 3000, then({{1, 9600, 33537, 4000 * 4096 / 3000}}),
         {}},
        {"the low point's gain unanswered", 2000, true, then({{1, 9600, 33538, 2000}, {1, 9600, 33539, 2500 * 4096 / 2000}}),
         {"2000", "Gain calibration: only register 33538 taken by ID 1"}, 3000,
         then({{1, 9600, 33537, 4000 * 4096 / 3000}}), {}},
    };
    driver->Pick("Combo_GainSelect", 2);
    ASSERT_EQ(Execute(), pageOnly);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bus.ClearFaults(1);
        // A low point taken first: 200.0 V at count 1000.
        voltageCount(1000);
        driver->Enter("Edit_GainCaliVdcLow", "200");
        ASSERT_EQ(Execute(), then({{1, 9600, 33538, 1000}, {1, 9600, 33539, 8192}}));
        dialogs.TakeShown();

        if (c.lowGainUnanswered) {
            invsim::Fault silent{invsim::FaultKind::Silence};
            silent.reg = 33539;
            silent.times = 1;
            bus.AddFault(1, silent);
        }
        voltageCount(c.lowCount);
        driver->Enter("Edit_GainCaliVdcLow", "250");
        EXPECT_EQ(Execute(), c.lowWrites);
        EXPECT_EQ(dialogs.TakeShown(), c.lowShown);
        EXPECT_EQ(w.Link.CalibrationPoints[2][0], 0);
        EXPECT_EQ(w.Link.CalibrationPoints[2][3], 0);

        voltageCount(c.highCount);
        driver->Enter("Edit_GainCaliVdcHigh", "400");
        EXPECT_EQ(Execute(), c.highWrites);
        EXPECT_EQ(dialogs.TakeShown(), c.highShown);
    }
    bus.ClearFaults(1);
}

// Input 1 is chosen; choosing input 3 is not taken whole. The select is told as any sequence is
// (a word taken late as taken late), both input boxes show the input the inverter holds in 33536
// after it, and the points after it write that input's gains, from that input's counts: never
// input 3's gains over input 1's while a box shows input 1, nor the other way round. Where the
// inverter goes on refusing the page, a point writes no gain at all.
TEST_F(StatusSettings, AGainSelectNotTakenWholeLeavesTheBoxesOnTheInputHeldAndPointsGoThere)
{
    OpenWithFamilyShown();
    TForm_Main& w = *window;
    auto voltageCounts = [&](int page, int count) {
        bus.With(1, [&](invsim::Inverter& inv) { inv.SetMeasurementWord(page, 12, static_cast<std::uint16_t>(count)); });
    };
    auto box = [&w](const char* name) { return dynamic_cast<vcl::TComboBox*>(w.FindComponent(name))->ItemIndex(); };
    struct Case {
        const char* name;
        int reg;                     // the selection's word ID 1 does not take
        invsim::FaultKind kind;
        bool everyTime;              // refused at the points too, not only at the select
        std::vector<Write> select;   // the select's writes
        QString selectShown;
        int held;                    // the input 33536 holds after: 0 input 1, 2 input 3
        QString pointShown;          // each point's message when the selection is refused there
        int param = -1;              // the fault's (a delay's milliseconds)
    };
    const Case cases[] = {
        {"33536 dropped", 33536, invsim::FaultKind::Silence, false, {{1, 9600, 33536, 50}},
         "Gain calibration input: no answer from ID 1", 0, ""},
        {"33536 refused", 33536, invsim::FaultKind::Exception, false, {{1, 9600, 33536, 50}},
         "Gain calibration input: refused by ID 1 (exception 4)", 0, ""},
        // Echoed 1.5 s late: the inverter holds input 3 for its gains, its page was never sent.
        {"33536 taken late", 33536, invsim::FaultKind::Delay, false, {{1, 9600, 33536, 50}},
         "Gain calibration input: only register 33536 taken late by ID 1", 2, "", 1500},
        {"800 refused", 800, invsim::FaultKind::Exception, false, {{1, 9600, 33536, 50}, {1, 9600, 800, 50}},
         "Gain calibration input: only register 33536 taken by ID 1; the next refused (exception 4)", 2, ""},
        {"800 refused every time", 800, invsim::FaultKind::Exception, true, {{1, 9600, 33536, 50}, {1, 9600, 800, 50}},
         "Gain calibration input: only register 33536 taken by ID 1; the next refused (exception 4)", 2,
         "Gain calibration: only register 33536 taken by ID 1; the next refused (exception 4); nothing of this point written"},
        // The page echoed late every time: the inverter holds input 3 and its page, but no count
        // is read after a late word, and the word is named.
        {"800 taken late every time", 800, invsim::FaultKind::Delay, true, {{1, 9600, 33536, 50}, {1, 9600, 800, 50}},
         "Gain calibration input: taken late by ID 1: register 800", 2,
         "Gain calibration: taken late by ID 1: register 800; nothing of this point written", 1500},
    };
    bus.SetClock([this] { return fast.ProgramUs(); });
    struct OwnClockEnds {
        invsim::Bus& bus;
        ~OwnClockEnds() { bus.SetClock(nullptr); }
    } ownClockEnds{bus};
    const std::vector<Write> input1{{1, 9600, 33536, 48}, {1, 9600, 800, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.ClearFaults(1);
        driver->Pick("Combo_GainSelect", 0);
        ASSERT_EQ(Execute(), input1);
        ASSERT_EQ(Text("Label_GainSelect"), "0");
        voltageCounts(48, 1000);
        voltageCounts(50, 2000);
        dialogs.TakeShown();

        invsim::Fault fault{c.kind};
        fault.reg = c.reg;
        fault.param = c.param;
        if (!c.everyTime)
            fault.times = 1;
        bus.AddFault(1, fault);
        driver->Pick("Combo_GainSelect", 2);
        EXPECT_EQ(Execute(), c.select);
        EXPECT_EQ(dialogs.TakeShown(), QStringList{c.selectShown});
        // The calibration input is chosen only with its page; the boxes show what 33536 holds.
        EXPECT_EQ(Text("Label_GainSelect"), "0");
        EXPECT_EQ(w.Link.CalibrationIndex, 0);
        EXPECT_EQ(box("Combo_GainSelect"), c.held);
        EXPECT_EQ(box("Combo_GainIndex"), c.held);

        // Low point 200.0 V, then the high point 400.0 V at count 3000, of the input shown.
        const int page = 48 + c.held;
        const int lowCount = c.held == 0 ? 1000 : 2000;
        const std::vector<Write> shown{{1, 9600, 33536, page}, {1, 9600, 800, page}};
        driver->Enter("Edit_GainCaliVdcLow", "200");
        const auto low = Execute();
        voltageCounts(page, 3000);
        driver->Enter("Edit_GainCaliVdcHigh", "400");
        const auto high = Execute();
        if (c.everyTime) {
            EXPECT_EQ(low, shown);
            EXPECT_EQ(high, shown);
            EXPECT_EQ(dialogs.TakeShown(), QStringList({c.pointShown, c.pointShown}));
            EXPECT_EQ(w.Link.CalibrationIndex, 0);
        } else {
            auto gains = shown;
            gains.insert(gains.end(), {{1, 9600, 33538, lowCount}, {1, 9600, 33539, 2000 * 4096 / lowCount}});
            EXPECT_EQ(low, gains);
            gains = shown;
            gains.push_back({1, 9600, 33537, 2000 * 4096 / (3000 - lowCount)});
            EXPECT_EQ(high, gains);
            EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::number(lowCount)});
            EXPECT_EQ(w.Link.CalibrationIndex, c.held);
            EXPECT_EQ(Text("Label_GainSelect"), QString::number(c.held));
        }
    }
    bus.ClearFaults(1);
}

// The gains panel: a gain goes, as one sequence, right after the input its box shows, and the box
// shows the input the inverter holds: back where its own pick was refused, left unanswered or not
// sent; on the input a late echo gave the inverter; on the calibration panel's input once that was
// taken. A gain typed after each lands on the input shown, or nothing of it is written and the
// window says why.
TEST_F(StatusSettings, AGainLandsOnTheInputItsBoxShows)
{
    OpenWithFamilyShown();
    TForm_Main& w = *window;
    bus.SetClock([this] { return fast.ProgramUs(); });
    struct OwnClockEnds {
        invsim::Bus& bus;
        ~OwnClockEnds() { bus.SetClock(nullptr); }
    } ownClockEnds{bus};
    auto fault = [this](invsim::FaultKind kind, int param = -1) {
        invsim::Fault f{kind};
        f.reg = 33536;
        f.param = param;
        f.times = 1;
        bus.AddFault(1, f);
    };
    auto pickInput3 = [this] {
        driver->Pick("Combo_GainIndex", 2);
        return Execute();
    };
    const std::vector<Write> select3{{1, 9600, 33536, 50}};
    struct Case {
        const char* name;
        std::function<std::vector<Write>()> meanwhile;   // after "Inout1" was taken, before the gain
        std::vector<Write> writes;                      // ... what it wrote
        QString shown;                                  // ... and said (empty: nothing)
        int box;                                        // the item the gains box shows after it
        std::vector<Write> gain;                        // what the gain 5000 then writes
        QString gainShown = {};
    };
    const Case cases[] = {
        {"pick refused", [&] { fault(invsim::FaultKind::Exception); return pickInput3(); }, select3,
         "Gain Index: refused by ID 1 (exception 4)", 0, {{1, 9600, 33536, 48}, {1, 9600, 33537, 5000}}},
        {"pick unanswered", [&] { fault(invsim::FaultKind::Silence); return pickInput3(); }, select3,
         "Gain Index: no answer from ID 1", 0, {{1, 9600, 33536, 48}, {1, 9600, 33537, 5000}}},
        {"pick taken late", [&] { fault(invsim::FaultKind::Delay, 1500); return pickInput3(); }, select3,
         "Gain Index: taken late by ID 1", 2, {{1, 9600, 33536, 50}, {1, 9600, 33537, 5000}}},
        {"pick not sent",
         [&] {
             driver->Pick("Combo_GainIndex", 2);
             driver->MouseDown("Radio_CmdBroadcast");
             auto writes = Execute();
             driver->MouseDown("Radio_SendSingle");
             return writes;
         },
         {}, "Not sent", 0, {{1, 9600, 33536, 48}, {1, 9600, 33537, 5000}}},
        {"moved by the calibration select",
         [&] {
             auto writes = pickInput3();
             driver->Pick("Combo_GainSelect", 3);
             auto more = Execute();
             writes.insert(writes.end(), more.begin(), more.end());
             return writes;
         },
         {{1, 9600, 33536, 50}, {1, 9600, 33536, 51}, {1, 9600, 800, 51}}, "", 3,
         {{1, 9600, 33536, 51}, {1, 9600, 33537, 5000}}},
        {"the gain's input refused", [&] { fault(invsim::FaultKind::Exception); return std::vector<Write>{}; }, {}, "", 0,
         {{1, 9600, 33536, 48}}, "Volt High Gain: refused by ID 1 (exception 4)"},
        {"the gain's input unanswered", [&] { fault(invsim::FaultKind::Silence); return std::vector<Write>{}; }, {}, "", 0,
         {{1, 9600, 33536, 48}}, "Volt High Gain: no answer from ID 1"},
        {"the gain's input taken late", [&] { fault(invsim::FaultKind::Delay, 1500); return std::vector<Write>{}; }, {}, "", 0,
         {{1, 9600, 33536, 48}}, "Volt High Gain: only register 33536 taken late by ID 1"},
        // Another inverter shown: the input it holds is not known, and no gain goes.
        {"another inverter shown",
         [&] {
             driver->DblClickNode("TreeView", "ID:003");
             return std::vector<Write>{};
         },
         {}, "", -1, {}, settings::kNoGainInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.ClearFaults(1);
        bus.SetHolding(1, 33537, 1);
        driver->Pick("Combo_GainIndex", 0);
        ASSERT_EQ(Execute(), (std::vector<Write>{{1, 9600, 33536, 48}}));
        dialogs.TakeShown();

        EXPECT_EQ(c.meanwhile(), c.writes);
        const QStringList shown = dialogs.TakeShown();
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
        } else {
            EXPECT_EQ(shown.size(), 1);
            EXPECT_TRUE(!shown.isEmpty() && shown.front().startsWith(c.shown)) << shown.join('|').toStdString();
        }
        EXPECT_EQ(dynamic_cast<vcl::TComboBox*>(w.FindComponent("Combo_GainIndex"))->ItemIndex(), c.box);

        driver->Enter("Edit_VoltHighGain", "5000");
        EXPECT_EQ(Execute(), c.gain);
        EXPECT_EQ(dialogs.TakeShown(), c.gainShown.isEmpty() ? QStringList{} : QStringList{c.gainShown});
        EXPECT_EQ(bus.Holding(1, 33537), c.gain.size() == 2 ? 5000 : 1);
    }
    bus.ClearFaults(1);
}

// In German and French the gain commands are named in the window's language inside their
// messages: the calibration input, a calibration point, a gain of the gains panel.
TEST_F(StatusSettings, TheGainCommandsAreNamedInTheWindowsLanguage)
{
    struct Case {
        int language;
        const char* select;
        const char* point;
        const char* gain;
    };
    const Case cases[] = {
        {1, "Eingang der Verstärkungskalibrierung: abgelehnt von ID 1 (Ausnahme 4)",
         "Verstärkungskalibrierung: nur Register 33536 übernommen von ID 1; der nächste abgelehnt (Ausnahme 4); "
         "nichts von diesem Punkt geschrieben",
         "U-Verst. hoch: keine Antwort von ID 1"},
        {2, "Entrée de la calibration du gain : refusé par l'ID 1 (exception 4)",
         "Calibration du gain : seulement registre 33536 pris par l'ID 1 ; la suivante refusée (exception 4) ; "
         "rien de ce point n'est écrit",
         "Gain U haut : pas de réponse de l'ID 1"},
    };
    auto fault = [this](int reg, invsim::FaultKind kind) {
        invsim::Fault f{kind};
        f.reg = reg;
        f.times = 1;
        bus.AddFault(1, f);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        window.reset();
        vcl::TIniFile(home.path() + "/profile/PreviousSet.RQX").WriteInteger("Language", "Set", c.language);
        OpenWindow();
        OpenWithFamilyShown();
        bus.ClearFaults(1);
        driver->Pick("Combo_GainSelect", 0);
        Execute();
        dialogs.TakeShown();
        fault(33536, invsim::FaultKind::Exception);
        driver->Pick("Combo_GainSelect", 2);
        Execute();
        EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::fromUtf8(c.select)});
        fault(800, invsim::FaultKind::Exception);
        driver->Enter("Edit_GainCaliVdcLow", "200");
        Execute();
        EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::fromUtf8(c.point)});
        fault(33536, invsim::FaultKind::Silence);
        driver->Enter("Edit_VoltHighGain", "5000");
        Execute();
        EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::fromUtf8(c.gain)});
    }
    bus.ClearFaults(1);
}

// A point that cannot give a gain the inverter can use is refused with a message naming why, and
// nothing of it is written: a reference below zero (not even its input), a gain or boundary that
// does not fit a register word (not cut to its low 16 bits: 65536 would go as 0), a gain that works
// out at 0, a high point without a span.
TEST_F(StatusSettings, ACalibrationPointThatCannotGiveAGainIsRefusedAndNothingOfItWritten)
{
    OpenWithFamilyShown();
    TForm_Main& w = *window;
    const std::vector<Write> input1{{1, 9600, 33536, 48}, {1, 9600, 800, 48}};
    driver->Pick("Combo_GainSelect", 0);
    ASSERT_EQ(Execute(), input1);
    auto voltageCount = [&](int count) {
        bus.With(1, [&](invsim::Inverter& inv) { inv.SetMeasurementWord(48, 12, static_cast<std::uint16_t>(count)); });
    };
    // A low point 200.0 V at count 1000 for the high points to go from.
    voltageCount(1000);
    driver->Enter("Edit_GainCaliVdcLow", "200");
    Execute();
    ASSERT_EQ(bus.Holding(1, 33539), 8192);
    const auto highGain = bus.Holding(1, 33537);
    dialogs.TakeShown();
    const QString refusal = "Gain calibration: %1 for register %2 does not fit a register word (0 to 65535); "
                            "nothing of this point written";
    const QString atZero = "Gain calibration: the gain for register %1 works out at 0; nothing of this point written";
    const QString belowZero = "Gain calibration: the reference is below zero; nothing of this point written";
    struct Case {
        const char* control;
        const char* text;
        int count;
        QString shown;
        bool selected = true;   // the point's input and page were written before it was refused
    };
    const Case cases[] = {
        {"Edit_GainCaliVdcLow", "200", 10, refusal.arg(819200).arg(33539)},    // 2000 x 4096 / 10
        {"Edit_GainCaliVdcLow", "200", 125, refusal.arg(65536).arg(33539)},    // one past the word
        {"Edit_GainCaliVdcLow", "-20", 1000, belowZero, false},
        {"Edit_GainCaliVdcLow", "-0.1", 5000, belowZero, false},              // -1 x 4096 / 5000 = 0
        {"Edit_GainCaliVdcHigh", "-0.1", 3000, belowZero, false},
        {"Edit_GainCaliVdcLow", "0", 1000, atZero.arg(33539)},
        {"Edit_GainCaliVdcLow", "0.1", 5000, atZero.arg(33539)},               // 1 x 4096 / 5000
        {"Edit_GainCaliVdcHigh", "200", 3000, atZero.arg(33537)},              // the low point's reference
        {"Edit_GainCaliVdcHigh", "100", 3000, refusal.arg(-2048).arg(33537)},  // below the low point
        {"Edit_GainCaliVdcHigh", "3000", 1001, refusal.arg(114688000).arg(33537)},
        {"Edit_GainCaliVdcHigh", "400", 1000,
         "Gain calibration: the count 1000 is the low point's own, no gain can be worked out without a span; "
         "nothing of this point written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + c.text);
        voltageCount(c.count);
        driver->Enter(c.control, c.text);
        EXPECT_EQ(Execute(), c.selected ? input1 : std::vector<Write>{});
        EXPECT_EQ(dialogs.TakeShown(), QStringList{c.shown});
    }
    // The refused low points left the record of the one taken.
    EXPECT_EQ(w.Link.CalibrationPoints[0][0], 2000);
    EXPECT_EQ(w.Link.CalibrationPoints[0][3], 1000);
    EXPECT_EQ(bus.Holding(1, 33537), highGain);
    EXPECT_EQ(bus.Holding(1, 33539), 8192);
    // The word's top end goes as it is: a count of 65535 is the boundary, 320.0 V gives 2000.
    voltageCount(65535);
    driver->Enter("Edit_GainCaliVdcLow", "3200");
    auto written = input1;
    written.insert(written.end(), {{1, 9600, 33538, 65535}, {1, 9600, 33539, 2000}});
    EXPECT_EQ(Execute(), written);
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"65535"});
}

// What a command's writes got is said with the command named in the window's language, as the
// rest of the message: a sequence refused at its first word, one refused after its first word,
// and a walk of every inverter that leaves one alone for its power unit.
class StatusSettingsInLanguage : public StatusSettings, public ::testing::WithParamInterface<int> {
protected:
    void BeforeWindow() override
    {
        vcl::TIniFile(home.path() + "/profile/PreviousSet.RQX").WriteInteger("Language", "Set", GetParam());
    }
};

TEST_P(StatusSettingsInLanguage, ReportsNameTheCommandInTheWindowsLanguage)
{
    struct Said {
        const char* unlock;
        const char* gain;
        const char* maxPower;
    };
    const Said said[] = {
        {"Grid unlock: refused by ID 1 (exception 4)",
         "Gain calibration: only register 33538 taken by ID 1; the next refused (exception 4)",
         "Max. Power: not written to ID 12 (steps of 100 W); taken by ID 1, 3"},
        {"Netzentsperrung: abgelehnt von ID 1 (Ausnahme 4)",
         "Verstärkungskalibrierung: nur Register 33538 übernommen von ID 1; der nächste abgelehnt (Ausnahme 4)",
         "Max. Leistung: nicht geschrieben in ID 12 (Schritte von 100 W); übernommen von ID 1, 3"},
        {"Déverrouillage réseau : refusé par l'ID 1 (exception 4)",
         "Calibration du gain : seulement registre 33538 pris par l'ID 1 ; la suivante refusée (exception 4)",
         "Puissance max. : non écrit dans l'ID 12 (pas de 100 W) ; pris par l'ID 1, 3"},
    };
    const Said& words = said[GetParam()];
    OpenWithFamilyShown();
    TForm_Main& w = *window;
    dialogs.TakeShown();
    invsim::Fault refuse{invsim::FaultKind::Exception};
    refuse.times = 1;

    refuse.reg = 25411;
    bus.AddFault(1, refuse);
    driver->Click("Btn_Unlock");
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 25411, 1}}));
    EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::fromUtf8(words.unlock)});

    // Input 1's low point at count 1000: its boundary is taken, its low gain refused. The input is
    // chosen first: after Open no box shows one.
    driver->Pick("Combo_GainSelect", 0);
    Execute();
    dialogs.TakeShown();
    bus.With(1, [](invsim::Inverter& inv) { inv.SetMeasurementWord(48, 12, 1000); });
    refuse.reg = 33539;
    bus.AddFault(1, refuse);
    driver->Enter("Edit_GainCaliVdcLow", "200");
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 33536, 48}, {1, 9600, 800, 48}, {1, 9600, 33538, 1000}, {1, 9600, 33539, 8192}}));
    EXPECT_EQ(dialogs.TakeShown(), (QStringList{"1000", QString::fromUtf8(words.gain)}));

    // ID 12 stores the power in steps of 100 W, IDs 1 and 3 in steps of 10 W.
    w.PowerMultiplier = 10;
    w.ScaleFactorsKnown = true;
    bus.With(12, [](invsim::Inverter& inv) { inv.SetInput(40995, 4 << 3); });
    dialogs.answers = {"2059"};
    driver->MouseDown("Radio_CmdBroadcast");
    driver->Enter("Edit_MaxPower", "5010");
    EXPECT_EQ(Execute(), (std::vector<Write>{{1, 9600, 33595, 501}, {3, 9600, 33595, 501}}));
    EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::fromUtf8(words.maxPower)});
}

INSTANTIATE_TEST_SUITE_P(Languages, StatusSettingsInLanguage, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "English" : info.param == 1 ? "German" : "French");
                         });

} // namespace
