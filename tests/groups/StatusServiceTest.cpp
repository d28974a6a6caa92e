// The status, night-mode, country and service readers against the simulated inverter, with the
// real kit controls: the texts of the tables, the switches that follow the inverter's words,
// the hidden register behind its unlock, and what a reader never does.
#include "GroupsTestSupport.h"

#include "common/Tables.h"
#include "groups/Service.h"
#include "groups/Status.h"

namespace {

using namespace groupstest;

// Names of the group panels that SetUp stacks on the form and that ReadersFollowTheFrame hides and
// shows again. ReadGroupOf has a reader for each of them except Group_CalibrateInput, which would
// leave r at -1 and fail its assertion.
const char* const kPanels[] = {"Group_Status", "Group_NightMode", "Group_Country", "Group_Factory",
                               "Group_AcTerminal", "Group_FanTest", "Group_MPPTSwitch", "Group_VIPGain",
                               "Group_K4PSetting", "Group_CalibrateInput"};

// Fixture that adds the group panels to the base form, builds the status and service group handles
// from it, and loads the demonstration registers into inverter 1. Each test starts from those
// values.
class StatusOnPty : public GroupsOnPty {
protected:
    void SetUp() override
    {
        GroupsOnPty::SetUp();
        // A fatal failure in the base SetUp leaves the form unusable, so nothing more is built on
        // it.
        if (HasFatalFailure())
            return;
        // Panels are stacked downwards 480 apart, so the n-th panel's top is 1250 + 480·n; the
        // third one, Group_Country, sits at 2210.
        int top = 1250;
        for (const char* name : kPanels) {
            auto* p = MakeGroupPanel(*form, name, top);
            p->SetHeight(480);
            top += 480;
        }
        status = groups::BuildStatusGroups(*form);
        service = groups::BuildServiceGroups(*form);
        bus.With(1, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
        // The country reader looks names up in this list of 100 entries;
        // CountryNamesFromTheModeListOrTheSecondBuiltInList replaces it case by case.
        names = {CountryNames1, 100};
    }
    // Every reader of the family once, in the polling loop's order.
    void ReadAll(int stateTable = 0)
    {
        // ASSERT_EQ inside a void helper returns only from the helper, not from the calling test.
        // The last argument 0 lets each reader run; ReadersFollowTheFrame shows that 1 makes a
        // reader return 1. stateTable reaches only ReadStatus.
        ASSERT_EQ(groups::ReadMpptSwitch(link, service.Mppt, 0), 0);
        ASSERT_EQ(groups::ReadCountrySet(link, names, status.Country, 0), 0);
        ASSERT_EQ(groups::ReadAcTerminal(link, service.AcTerminal, 0), 0);
        ASSERT_EQ(groups::ReadFactory(link, service.Factory, 0), 0);
        ASSERT_EQ(groups::ReadGain(link, service.Gain, 0), 0);
        ASSERT_EQ(groups::ReadFanTest(link, service.FanTest, 0), 0);
        ASSERT_EQ(groups::ReadStatus(link, ctx, status.Status, stateTable, 0), 0);
        ASSERT_EQ(groups::ReadEuSet(link, service.EuSet, 0), 0);
        ASSERT_EQ(groups::ReadNightMode(link, status.NightMode, 0), 0);
    }
    // The reader of the group panel that holds the control.
    void ReadGroupOf(const char* control, int stateTable)
    {
        // First climbs to the nearest ancestor whose name starts with "Group_", then keeps
        // climbing while the parent is also a Group_ panel. A control inside a Group_ part of
        // Group_Status therefore resolves to Group_Status, whose reader is the one that fills it.
        vcl::TControl* c = dynamic_cast<vcl::TControl*>(form->FindComponent(QString::fromLatin1(control)));
        while (c && !c->Name().startsWith("Group_") )
            c = c->Parent();
        while (c && c->Parent() && c->Parent()->Name().startsWith("Group_"))
            c = c->Parent();   // a part (Group_ConstVolt) inside its group
        ASSERT_NE(c, nullptr) << control;
        const QString panel = c->Name();
        // The -1 start makes a panel with no matching branch fail the assertion below, instead of
        // passing silently.
        int r = -1;
        if (panel == "Group_Status") r = groups::ReadStatus(link, ctx, status.Status, stateTable, 0);
        if (panel == "Group_NightMode") r = groups::ReadNightMode(link, status.NightMode, 0);
        if (panel == "Group_Country") r = groups::ReadCountrySet(link, names, status.Country, 0);
        if (panel == "Group_Factory") r = groups::ReadFactory(link, service.Factory, 0);
        if (panel == "Group_AcTerminal") r = groups::ReadAcTerminal(link, service.AcTerminal, 0);
        if (panel == "Group_FanTest") r = groups::ReadFanTest(link, service.FanTest, 0);
        if (panel == "Group_MPPTSwitch") r = groups::ReadMpptSwitch(link, service.Mppt, 0);
        if (panel == "Group_VIPGain") r = groups::ReadGain(link, service.Gain, 0);
        if (panel == "Group_K4PSetting") r = groups::ReadEuSet(link, service.EuSet, 0);
        ASSERT_EQ(r, 0) << panel.toStdString();
    }
    // The name must be a radio button or a check box, even where it starts with "Label_" as
    // Label_GridLockOFF does. Radio buttons are tried first, and any other component reaches the
    // unchecked cast.
    bool Checked(const char* name) const
    {
        vcl::TComponent* c = form->FindComponent(QString::fromLatin1(name));
        if (auto* r = dynamic_cast<vcl::TRadioButton*>(c))
            return r->Checked();
        return dynamic_cast<vcl::TCheckBox*>(c)->Checked();
    }
    // Frames that write (function codes 5 and 6) since the last ClearFrames.
    std::vector<invsim::Frame> Writes() const
    {
        // Byte 1 of a frame is its function code, byte 0 the slave id.
        std::vector<invsim::Frame> w;
        for (const auto& f : bus.Frames())
            if (f.bytes[1] == 5 || f.bytes[1] == 6)
                w.push_back(f);
        return w;
    }

    // Handles to the groups' controls, built once in SetUp and passed to the readers.
    groups::StatusGroups status;
    groups::ServiceGroups service;
    // Country name list given to ReadCountrySet; tests may reassign it between reads.
    groups::CountryNameList names;
};

TEST_F(StatusOnPty, DemoInverterFillsEveryPanel)
{
    // With the multiplier at 10 the demonstration maximum power shows as "5,000 W". The cases
    // below show the label as register times multiplier, so that register holds 500.
    state.PowerMultiplier = 10;
    ReadAll();
    const std::pair<const char*, const char*> shown[] = {
        {"Label_InvStatus", "On Grid(2)"}, {"Label_ReclosureT", "0 s"}, {"Label_ConstVolt", "230.0V"},
        {"Label_MaxPower", "5,000 W"}, {"Label_WarningOccur", "Lock"}, {"Label_Country", "Germany LV"},
        {"Label_LanguageSelect", "English"}, {"Label_ReclosureSet", "60.00 sec"}, {"Label_InverterID", "1"},
        {"Label_Baudrate", "9600"}, {"Label_SaveData", "0"}, {"Label_FanDuty", "50"},
        {"Label_GainIndex", "Input1"}, {"Label_VoltHighGain", "4102"}, {"Label_PowertBoundary", "2400"},
        {"Label_VoltLowGainRed", "4085"}, {"Label_AFCICount", "3"}, {"Label487", "12"},
        {"Label_EUShadowMode", "Noon"}, {"Label_EUShadowInterval", "30"},
    };
    for (const auto& [name, text] : shown) {
        EXPECT_EQ(Text(name), text) << name;
        // Every value a reader writes into a label is shown in blue.
        EXPECT_EQ(Colour(name), vcl::clBlue) << name;
    }
    for (const char* on : {"Radio_RemoteON", "Radio_NightModeON", "Label_GridLockOFF", "Radio_RepairOFF",
                           "Radio_3P4W", "Radio_FanOFF", "Radio_MPPTSwitchON1", "Radio_MPPTSwitchON2",
                           "Radio_MPPTSwitchOFF3", "Radio_MPPTSwitchOFF6", "Radio_EUParallelOFF", "Radio_EUEffOFF"})
        EXPECT_TRUE(Checked(on)) << on;
    EXPECT_FALSE(Checked("Check_ConstVolt"));
    // ReadNightMode is the last reader in ReadAll, and status panel 2 is left holding "Night
    // M...".
    EXPECT_EQ(host.panels[2], "Night M...");
}

// One register changed at a time from the demonstration values: the text or switch expected.
TEST_F(StatusOnPty, RegistersShowAsTheirTablesSay)
{
    // One register change with the control it should move. multiplier goes into
    // state.PowerMultiplier before the read, and stateTable picks ReadStatus's text table. kind
    // 'x' is a hidden input register.
    struct Case {
        const char* what;
        char kind;   // 'h' holding, 'i' input, 'c' coil
        int reg;
        int value;
        int multiplier;
        int stateTable;
        const char* control;
        const char* expected;   // a text, or "checked" / "unchecked"
    };
    // The pairs pin the table rules. 1000 shows with no separator but 1001 gets one. 0x0401 has
    // bit 10 set yet leaves the box unticked, unlike 1024. In 48158, 0x0042 turns night mode on
    // and 0x0002 turns on only grid lock. In 824, 0x0120 means fan on and 0x0010 off. 0x8032 shows
    // a duty of 50 (0x32) once bit 15 is dropped.
    const Case cases[] = {
        {"state 2, table 0", 'i', 1048, 2, 1, 0, "Label_InvStatus", "On Grid(2)"},
        {"state 2, table 1", 'i', 1048, 2, 1, 1, "Label_InvStatus", "Unknown(2)"},
        {"state 15, table 1", 'i', 1048, 15, 1, 1, "Label_InvStatus", "Solar2 MPPT (15)"},
        {"state beyond both tables", 'i', 1048, 65535, 1, 0, "Label_InvStatus", "Unknown(65535)"},
        {"state with a table of no texts", 'i', 1048, 3, 1, 2, "Label_InvStatus", "(3)"},
        {"reclosure countdown", 'i', 1049, 30, 1, 0, "Label_ReclosureT", "30 s"},
        {"maximum power 250 x 10", 'h', 33595, 250, 10, 0, "Label_MaxPower", "2,500 W"},
        {"maximum power 1000", 'h', 33595, 1000, 1, 0, "Label_MaxPower", "1000 W"},
        {"maximum power 1001", 'h', 33595, 1001, 1, 0, "Label_MaxPower", "1,001 W"},
        {"maximum power 65535 x 10", 'h', 33595, 65535, 10, 0, "Label_MaxPower", "655,350 W"},
        {"constant voltage on", 'h', 825, 1024, 1, 0, "Check_ConstVolt", "checked"},
        {"constant voltage 0x0401 is not on", 'h', 825, 0x0401, 1, 0, "Check_ConstVolt", "unchecked"},
        {"grid lock by the second register", 'h', 48384, 1, 1, 0, "Label_WarningOccur", "Lock"},
        {"remote off", 'c', 24576, 0, 1, 0, "Radio_RemoteOFF", "checked"},
        {"night mode by bit 6 with bit 1 set", 'h', 48158, 0x0042, 1, 0, "Radio_NightModeON", "checked"},
        {"night mode off, grid lock on", 'h', 48158, 0x0002, 1, 0, "Radio_NightModeOFF", "checked"},
        {"grid lock switch on", 'h', 48158, 0x0002, 1, 0, "Label_GridLockON", "checked"},
        {"country code 7", 'h', 797, 7, 1, 0, "Label_Country", "Greece"},
        {"country code 6 has no name", 'h', 797, 6, 1, 0, "Label_Country", ""},
        {"country code 150 beyond the built-in list", 'h', 797, 150, 1, 0, "Label_Country", "Default"},
        {"country code 300", 'h', 797, 300, 1, 0, "Label_Country", "Default"},
        {"language 5", 'h', 48162, 5, 1, 0, "Label_LanguageSelect", "Nederlands"},
        {"language 7", 'h', 48162, 7, 1, 0, "Label_LanguageSelect", ""},
        {"bit rate 38400", 'h', 33821, 4, 1, 0, "Label_Baudrate", "38400"},
        {"bit rate code 5 keeps the row before's text", 'h', 33821, 5, 1, 0, "Label_Baudrate", "38400"},
        {"inverter ID", 'h', 48163, 17, 1, 0, "Label_InverterID", "17"},
        {"repair on", 'c', 24609, 1, 1, 0, "Radio_RepairON", "checked"},
        {"three-wire terminal", 'c', 24649, 1, 1, 0, "Radio_3P3W", "checked"},
        {"the same coil is the EU parallel mode", 'c', 24649, 1, 1, 0, "Radio_EUParallelON", "checked"},
        {"fan test by the low byte 0x0120", 'h', 824, 0x0120, 1, 0, "Radio_FanON", "checked"},
        {"fan test 0x0010 is off", 'h', 824, 0x0010, 1, 0, "Radio_FanOFF", "checked"},
        {"fan duty behind bit 15", 'h', 807, 0x8032, 1, 0, "Label_FanDuty", "50"},
        {"gain index 50", 'h', 33536, 50, 1, 0, "Label_GainIndex", "Input3"},
        {"gain index 67", 'h', 33536, 67, 1, 0, "Label_GainIndex", "Error(67)"},
        {"gain index 66", 'h', 33536, 66, 1, 0, "Label_GainIndex", "Total Bus"},
        {"gain index 17", 'h', 33536, 17, 1, 0, "Label_GainIndex", "Output2(out)"},
        {"gain words are unsigned", 'h', 33545, 0xFFFF, 1, 0, "Label_PowerLowGain", "65535"},
        {"efficiency mode", 'c', 24619, 1, 1, 0, "Radio_EUEffON", "checked"},
        {"shadow mode 4", 'h', 48432, 4, 1, 0, "Label_EUShadowMode", "All Day"},
        {"shadow mode 7", 'h', 48432, 7, 1, 0, "Label_EUShadowMode", "Error"},
        {"shadow interval raw", 'h', 48433, 50, 1, 0, "Label_EUShadowInterval", "50"},
        {"hidden AFCI count", 'x', 1128, 9, 1, 0, "Label_AFCICount", "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The demonstration values are reloaded before each case, so one case's register never
        // leaks into the next.
        bus.With(1, [&](invsim::Inverter& inv) {
            invsim::LoadDemoInverter(inv);
            switch (c.kind) {
            case 'h': inv.SetHolding(c.reg, static_cast<std::uint16_t>(c.value)); break;
            case 'i': inv.SetInput(c.reg, static_cast<std::uint16_t>(c.value)); break;
            case 'c': inv.SetCoil(c.reg, c.value != 0); break;
            // A hidden input is served only right after the unlock write, as
            // AfciCountIsReadRightAfterItsUnlockAndOnlyThen shows, so this case also checks that
            // the reader sends the unlock.
            case 'x': inv.SetHiddenInput(c.reg, static_cast<std::uint16_t>(c.value)); break;
            }
        });
        state.PowerMultiplier = c.multiplier;
        // Only the reader of the control's own panel runs, so each case changes exactly one group.
        ReadGroupOf(c.control, c.stateTable);
        // "checked" and "unchecked" test a switch; any other expectation is a label text read back
        // in blue.
        if (QLatin1String(c.expected) == QLatin1String("checked")) {
            EXPECT_TRUE(Checked(c.control)) << c.control;
        } else if (QLatin1String(c.expected) == QLatin1String("unchecked")) {
            EXPECT_FALSE(Checked(c.control)) << c.control;
        } else {
            EXPECT_EQ(Text(c.control), QString::fromUtf8(c.expected)) << c.control;
            EXPECT_EQ(Colour(c.control), vcl::clBlue) << c.control;
        }
    }
}

TEST_F(StatusOnPty, CountryNamesFromTheModeListOrTheSecondBuiltInList)
{
    // The mode's list as read from its file, line ends kept.
    QString file[300];
    // Entries 4 to 299 stay empty QStrings. Code 3 showing "Netherlands" without its "\n" shows
    // that the reader drops the line end.
    file[0] = "Default\n";
    file[1] = "Custom\n";
    file[2] = "\n";
    file[3] = "Netherlands\n";
    // Code 250 gets the empty entry while 256 gets "Default", though both are inside the 300
    // entries of the file list.
    const struct { groups::CountryNameList list; int code; const char* name; } cases[] = {
        {{file, 300}, 3, "Netherlands"},
        {{file, 300}, 2, ""},
        {{file, 300}, 250, ""},     // a code no line of the file reaches
        {{file, 300}, 256, "Default"},
        {{CountryNames2, 100}, 28, "Germany LV"},
        {{CountryNames2, 100}, 7, ""},
        {{CountryNames2, 100}, 100, ""},   // code 0 of the second list has no name
        {{CountryNames1, 100}, 99, ""},
        {{CountryNames1, 100}, 42, "Namibia"},
    };
    for (const auto& c : cases) {
        names = c.list;
        // Only the country register changes; the demonstration values stay as loaded in SetUp.
        bus.SetHolding(1, 797, static_cast<std::uint16_t>(c.code));
        ASSERT_EQ(groups::ReadCountrySet(link, names, status.Country, 0), 0);
        EXPECT_EQ(Text("Label_Country"), c.name) << c.code;
    }
}

TEST_F(StatusOnPty, AfciCountIsReadRightAfterItsUnlockAndOnlyThen)
{
    ReadAll();
    // The only write of all the readers is the unlock, and the hidden read follows it at once.
    const auto writes = Writes();
    // ReadAll sends exactly one write frame, with function code 6, and the frame's bytes are
    // fixed.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(invsim::HexText(writes[0].bytes, " "), "01 06 03 3F 3D 9B E8 B9");
    const auto frames = bus.Frames();
    // Every write frame must be followed straight away by the one-word hidden read, with no other
    // request in between.
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        if (frames[i].bytes[1] == 6) {
            EXPECT_EQ(invsim::HexText(frames[i + 1].bytes, " "), "01 04 04 67 00 01 81 25");
        }
    }
    EXPECT_EQ(Text("Label_AFCICount"), "3");

    // Every run unlocks again; the simulator serves the count only right after the unlock.
    bus.ClearFrames();
    // Only the hidden count changes. A second run of ReadEuSet writes again and shows the new 4,
    // so the unlock is sent on every run, not once.
    bus.With(1, [](invsim::Inverter& inv) { inv.SetHiddenInput(1128, 4); });
    ASSERT_EQ(groups::ReadEuSet(link, service.EuSet, 0), 0);
    EXPECT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Text("Label_AFCICount"), "4");
    // The request goes through, but a plain read of 1128 with no unlock right before it is not
    // accepted.
    ASSERT_EQ(link.Request(1128, 1, 4), 0);
    EXPECT_FALSE(groups::Accepted(link, 4));

    // A hidden panel writes nothing.
    bus.ClearFrames();
    // Hiding the panel stops its reader before any frame, the unlock write included.
    dynamic_cast<vcl::TControl*>(form->FindComponent("Group_K4PSetting"))->SetVisible(false);
    ASSERT_EQ(groups::ReadEuSet(link, service.EuSet, 0), 0);
    EXPECT_TRUE(bus.Frames().empty());
}

TEST_F(StatusOnPty, RejectedRepliesLeaveEachStepsControls)
{
    // The demonstration maximum power is read once so there is a shown value for the refused
    // request to leave standing.
    state.PowerMultiplier = 10;
    ReadAll();
    ASSERT_EQ(Text("Label_MaxPower"), "5,000 W");
    // The status block's fourth request (maximum power) gets an exception; the others pass.
    bus.With(1, [](invsim::Inverter& inv) {
        inv.SetHolding(33595, 1);
        // 2400 shows as "240.0V" below, against the demonstration "230.0V", proving that a request
        // made after the refused one still updated its label.
        inv.SetHolding(829, 2400);
    });
    // Three zero-delay faults let the first three requests through unchanged, so the exception
    // added next falls on the fourth request.
    invsim::Fault pass;
    pass.kind = invsim::FaultKind::Delay;
    pass.param = 0;
    pass.times = 3;
    invsim::Fault refuse;
    refuse.kind = invsim::FaultKind::Exception;
    refuse.param = 2;
    refuse.times = 1;
    bus.AddFault(1, pass);
    bus.AddFault(1, refuse);
    // The refusal does not make ReadStatus fail: it returns 0, the refused step keeps "5,000 W",
    // and later steps carry on.
    ASSERT_EQ(groups::ReadStatus(link, ctx, status.Status, 0, 0), 0);
    EXPECT_EQ(Text("Label_MaxPower"), "5,000 W");
    EXPECT_EQ(Text("Label_ConstVolt"), "240.0V");
}

// Another inverter shown: every radio button and check box a reader has set shows no state (its
// group all unchecked, a check box unticked and greyed) without running a handler or writing;
// the next read shows the state again and gives a check box the enabled state the program gave
// it. A box the user picks in is not the inverter's state and keeps its pick.
TEST_F(StatusOnPty, SwitchesReadShowNoneOnceClearedUntilReadAgain)
{
    // 1024 in 825 makes ReadAll tick Check_ConstVolt, so there is a ticked box to clear.
    bus.With(1, [](invsim::Inverter& inv) { inv.SetHolding(825, 1024); });
    ReadAll();
    auto* country = dynamic_cast<vcl::TComboBox*>(form->FindComponent("Combo_Country"));
    // Item 0 is picked by the test, not by a reader, so clearing must leave it.
    country->Items()->Add("Austria");
    country->SetItemIndex(0);
    std::vector<QString> switches;
    int clicks = 0;
    // Every radio button and check box on the form is collected, and its OnClick counts calls, so
    // any handler run during clearing shows up in clicks.
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto* b = dynamic_cast<vcl::TButtonControl*>(form->Components(i));
        if (dynamic_cast<vcl::TRadioButton*>(b) || dynamic_cast<vcl::TCheckBox*>(b)) {
            switches.push_back(b->Name());
            b->OnClick = [&clicks](vcl::TObject*) { ++clicks; };
        }
    }
    // A drop-down a reader chose an item in shows none either, with no OnChange.
    auto* shownBox = dynamic_cast<vcl::TComboBox*>(form->FindComponent("Combo_Baudrate"));
    // ShowItem marks the choice as the reader's, so clearing is expected to take it back to -1
    // without firing OnChange.
    groups::ShowItem(shownBox, 1);
    shownBox->OnChange = [&clicks](vcl::TObject*) { ++clicks; };
    ASSERT_TRUE(Checked("Radio_RemoteON") && Checked("Radio_FanOFF") && Checked("Check_ConstVolt"));
    auto* constVolt = dynamic_cast<vcl::TCheckBox*>(form->FindComponent("Check_ConstVolt"));
    bus.ClearFrames();
    groups::ClearShownStates(*form);
    for (const QString& name : switches)
        EXPECT_FALSE(Checked(name.toLatin1().constData())) << name.toStdString();
    // The cleared box is greyed as well as unticked.
    EXPECT_FALSE(constVolt->Enabled());
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(bus.Frames().empty());
    EXPECT_EQ(country->ItemIndex(), 0);
    EXPECT_EQ(shownBox->ItemIndex(), -1);

    // Cleared twice (a double-click, then another): still greyed, and enabled once read.
    groups::ClearShownStates(*form);
    ReadAll();
    EXPECT_TRUE(Checked("Radio_RemoteON") && Checked("Radio_FanOFF") && Checked("Check_ConstVolt"));
    EXPECT_TRUE(constVolt->Enabled());

    // A box the program greyed itself stays greyed after the read.
    constVolt->SetEnabled(false);
    groups::ClearShownStates(*form);
    ReadAll();
    EXPECT_TRUE(Checked("Check_ConstVolt"));
    EXPECT_FALSE(constVolt->Enabled());
}

TEST_F(StatusOnPty, ReadersFollowTheFrame)
{
    // With every panel hidden, no reader sends a frame.
    for (const char* name : kPanels)
        dynamic_cast<vcl::TControl*>(form->FindComponent(name))->SetVisible(false);
    ReadAll();
    EXPECT_TRUE(bus.Frames().empty());
    for (const char* name : kPanels)
        dynamic_cast<vcl::TControl*>(form->FindComponent(name))->SetVisible(true);
    // While the link's CommandCode is 6, no reader sends anything even with the panels shown.
    link.CommandCode = 6;
    ReadAll();
    EXPECT_TRUE(bus.Frames().empty());
    link.CommandCode = 0;
    // A last argument of 1 makes a reader return 1.
    EXPECT_EQ(groups::ReadStatus(link, ctx, status.Status, 0, 1), 1);
    EXPECT_EQ(groups::ReadEuSet(link, service.EuSet, 1), 1);
    // With the bus stopped, the readers return 1 instead of 0.
    bus.Stop();
    EXPECT_EQ(groups::ReadCountrySet(link, names, status.Country, 0), 1);
    EXPECT_EQ(groups::ReadEuSet(link, service.EuSet, 0), 1);
}

TEST(MpptSwitchStates, ByteCountDecidesTheCoding)
{
    // The length decides the coding: 6 bytes hold one switch per byte, 1 byte holds the six
    // switches in bits 0 to 5, and 2 bytes are not decoded.
    struct Case { std::vector<std::uint8_t> data; bool decoded; std::array<bool, 6> on; };
    // In the byte form only 1 means on, so 2 and 0xFF read as off. 0x25 is bits 0, 2 and 5,
    // turning on switches 1, 3 and 6. 0xC0 sets only bits 6 and 7 and turns none on.
    const Case cases[] = {
        {{1, 0, 1, 0, 0, 1}, true, {true, false, true, false, false, true}},
        {{2, 1, 0, 0, 0xFF, 1}, true, {false, true, false, false, false, true}},
        {{0x25}, true, {true, false, true, false, false, true}},
        {{0xC0}, true, {false, false, false, false, false, false}},
        {{1, 1}, false, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        // The array starts all false, and an undecoded input leaves it that way.
        std::array<bool, 6> on{};
        EXPECT_EQ(groups::MpptSwitchStates(c.data.data(), static_cast<int>(c.data.size()), on), c.decoded);
        EXPECT_EQ(on, c.on);
    }
}

} // namespace
