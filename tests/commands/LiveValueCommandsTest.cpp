// The buttons of the live-value panels in the real main window against the simulated inverter:
// the dry-contact test ON and OFF and the string-current enable, with their frames, pauses,
// write lock and link failure.
#include "CommandsSupport.h"
#include "vcl/IniFile.h"
#include "tests/e2e_monitor/MonitorFixture.h"
#include "vcl/IniFile.h"

namespace {

using namespace monitortest;

// Blocking pauses recorded with the number of frames the simulator had received by then.
class PauseLog : public testsupport::HookedScaledTime {
public:
    PauseLog() : testsupport::HookedScaledTime(0.2) {}
    const invsim::Bus* bus = nullptr;
    std::vector<std::pair<int, std::size_t>> pauses;
    void Sleep(int ms) override
    {
        pauses.push_back({ms, bus ? bus->Frames().size() : 0});
        testsupport::HookedScaledTime::Sleep(ms);
    }
};

// (register, value) of the writes received.
using Writes = std::vector<std::pair<int, int>>;

class LiveValueButtons : public MonitorWindow {
protected:
    void SetUp() override
    {
        MonitorWindow::SetUp();
        if (HasFatalFailure())
            return;
        log.bus = &bus;
        // The pauses run five times faster; each step still waits until the simulator has
        // answered, so that a busy machine never makes a reply miss the shortened wait.
        log.settle = SettleOnBus();
        vcl::SetTimeService(&log);
        // A reply held back (a late echo) is held back on the program's own time.
        bus.SetClock([this] { return log.ProgramUs(); });
        ShowTheButtons();
    }
    // The link open and the live-value panels alone on the first page.
    void ShowTheButtons()
    {
        Prepare();
        // Relay 1's labels on the multi-function relay panel, as its reader shows them.
        for (auto [name, text] : {std::pair{"Label_MultiRelay1", "3: External Load Control"}, std::pair{"Label_PowerPro1", "0: Disable"}}) {
            auto* l = dynamic_cast<vcl::TLabel*>(window->FindComponent(QString::fromLatin1(name)));
            ASSERT_NE(l, nullptr) << name;
            l->SetCaption(QString::fromLatin1(text));
            l->Font()->SetColor(vcl::clBlue);
        }
        OpenWithoutLoop();
        HideEveryGroup();
        for (const char* name : {"Group_DryContactTest", "Group_StringCurr"}) {
            vcl::TPanel* p = window->GroupPanel(QString::fromLatin1(name));
            p->SetParent(window->ScrollPages[0]);
            p->SetHeight(p->Tag());
            p->SetVisible(true);
        }
        window->PollCycleCount = 1;
        bus.ClearFrames();
    }
    void TearDown() override
    {
        bus.SetClock(nullptr);
        log.settle = nullptr;
        MonitorWindow::TearDown();
    }
    Writes Written() const
    {
        Writes w;
        for (const auto& f : bus.Frames())
            if (f.bytes.size() == 8 && f.bytes[1] == 6)
                w.push_back({(f.bytes[2] << 8 | f.bytes[3]) + 1, f.bytes[4] << 8 | f.bytes[5]});
        return w;
    }
    bool Enabled(const char* name) const { return dynamic_cast<vcl::TControl*>(window->FindComponent(QString::fromLatin1(name)))->Enabled(); }

    PauseLog log;
};

// ON reads relay 1's function from the inverter before it writes the test's; OFF gives it back,
// whatever the window shows: a relay panel absent from the page, a label left from another
// inverter, or relay 2 chosen (whose function the panel then shows).
TEST_F(LiveValueButtons, DryContactTestGivesRelayOneItsOwnFunctionBack)
{
    TForm_Main& w = *window;
    struct Case {
        const char* what;
        int own;               // relay 1's function in the inverter
        const char* label;     // Label_MultiRelay1 before the test; nullptr: read by the relay panel
    };
    const Case cases[] = {
        {"relay panel absent", 3, "??"},
        {"a label of another inverter", 1, "3: External Load Control"},
        {"disabled", 0, "4: Control External Fans"},
        {"relay 2 chosen", 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bus.SetHolding(1, 52738, static_cast<std::uint16_t>(c.own));
        if (c.label) {
            dynamic_cast<vcl::TLabel*>(w.FindComponent("Label_MultiRelay1"))->SetCaption(c.label);
        } else {
            // The relay panel on the page with relay 2 chosen: its reader shows relay 2's function.
            vcl::TPanel* p = w.GroupPanel("Group_RelayFunction1");
            p->SetParent(w.ScrollPages[0]);
            p->SetHeight(p->Tag());
            p->SetVisible(true);
            driver->Pick("Combo_SelectRelay", 1);
            ASSERT_EQ(w.PollCycle(), 0);
            ASSERT_EQ(Text("Label_MultiRelay1"), "1: Fault/Error/Warning");
        }
        EXPECT_TRUE(Enabled("Btn_DryContactTest3PON"));
        EXPECT_FALSE(Enabled("Btn_DryContactTest3POFF"));
        bus.ClearFrames();
        driver->Click("Btn_DryContactTest3PON");
        EXPECT_EQ(w.Link.CommandCode, 417);
        EXPECT_EQ(driver->Color("Label_MultiRelay1"), vcl::clRed);
        EXPECT_EQ(driver->Color("Label_PowerPro1"), vcl::clRed);
        // The buttons follow the command when it runs, not the click.
        EXPECT_TRUE(Enabled("Btn_DryContactTest3PON"));
        ASSERT_EQ(w.PollCycle(), 0);
        EXPECT_EQ(Written(), (Writes{{52738, 2}, {52742, 1}}));
        EXPECT_FALSE(Enabled("Btn_DryContactTest3PON"));
        EXPECT_TRUE(Enabled("Btn_DryContactTest3POFF"));

        bus.ClearFrames();
        driver->Click("Btn_DryContactTest3POFF");
        ASSERT_EQ(w.PollCycle(), 0);
        // Relay 1 gets back its own function; the country has to be chosen again.
        EXPECT_EQ(Written(), (Writes{{52738, c.own}, {52742, 0}, {797, 0}}));
        EXPECT_EQ(bus.Holding(1, 52738), c.own);
        EXPECT_EQ(bus.Holding(1, 52750), 1);   // relay 2 as it was
        EXPECT_TRUE(Enabled("Btn_DryContactTest3PON"));
        EXPECT_FALSE(Enabled("Btn_DryContactTest3POFF"));
        EXPECT_TRUE(dialogs.TakeShown().isEmpty());
    }
}

// A start whose read of relay 1's function does not come writes nothing and says so; the buttons
// stay as they were.
TEST_F(LiveValueButtons, DryContactTestStartWithoutTheRelaysFunctionWritesNothing)
{
    TForm_Main& w = *window;
    struct Case {
        invsim::FaultKind kind;
        QString shown;
    };
    const Case cases[] = {
        {invsim::FaultKind::Exception, "Dry-contact test: relay 1's function not read from ID 1 (refused (exception 4)); nothing written"},
        {invsim::FaultKind::Silence, "Dry-contact test: relay 1's function not read from ID 1 (no answer); nothing written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        invsim::Fault fault{c.kind};
        fault.reg = 52738;
        bus.AddFault(1, fault);
        bus.ClearFrames();
        driver->Click("Btn_DryContactTest3PON");
        ASSERT_EQ(w.PollCycle(), 0);
        EXPECT_TRUE(Written().empty());
        EXPECT_EQ(dialogs.TakeShown(), QStringList{c.shown});
        EXPECT_TRUE(Enabled("Btn_DryContactTest3PON"));
        EXPECT_FALSE(Enabled("Btn_DryContactTest3POFF"));
        bus.ClearFaults(1);
    }
    // The link lost on the read: nothing written either.
    for (auto kind : {invsim::FaultKind::Delay, invsim::FaultKind::Hangup}) {
        invsim::Fault f{kind};
        f.param = 0;
        f.times = 1;
        bus.AddFault(1, f);
    }
    bus.ClearFrames();
    driver->Click("Btn_DryContactTest3PON");
    EXPECT_EQ(w.PollCycle(), 1);
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(Enabled("Btn_DryContactTest3PON"));
    EXPECT_FALSE(Enabled("Btn_DryContactTest3POFF"));
}

// The test's end restores three settings, each on its own: a word the inverter does not take
// does not keep the others from being tried. The window says what each word not taken got, and
// OFF stays usable until the inverter holds all three (a word echoed late is held).
TEST_F(LiveValueButtons, DryContactTestEndSaysWhatEachWordGotAndStaysUsableUntilRestored)
{
    TForm_Main& w = *window;
    struct Case {
        int reg;
        invsim::FaultKind kind;
        QString shown;
        int param = -1;
        bool ended = false;
    };
    const Case cases[] = {
        {52738, invsim::FaultKind::Exception,
         "Dry-contact test end: not taken by ID 1: register 52738 refused (exception 4); the test is not ended"},
        {52742, invsim::FaultKind::Exception,
         "Dry-contact test end: not taken by ID 1: register 52742 refused (exception 4); the test is not ended"},
        {797, invsim::FaultKind::Exception,
         "Dry-contact test end: not taken by ID 1: register 797 refused (exception 4); the test is not ended"},
        {797, invsim::FaultKind::Silence,
         "Dry-contact test end: not taken by ID 1: register 797 no answer; the test is not ended"},
        // Echoed 1.5 s after the request: the inverter holds it, and the test has ended.
        {52738, invsim::FaultKind::Delay, "Dry-contact test end: taken late by ID 1: register 52738", 1500, true},
    };
    const Writes end{{52738, 3}, {52742, 0}, {797, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reg);
        bus.ClearFaults(1);
        bus.SetHolding(1, 52738, 3);
        driver->Click("Btn_DryContactTest3PON");
        ASSERT_EQ(w.PollCycle(), 0);
        ASSERT_TRUE(Enabled("Btn_DryContactTest3POFF"));

        invsim::Fault fault{c.kind};
        fault.reg = c.reg;
        fault.param = c.param;
        bus.AddFault(1, fault);
        bus.ClearFrames();
        driver->Click("Btn_DryContactTest3POFF");
        ASSERT_EQ(w.PollCycle(), 0);
        EXPECT_EQ(Written(), end);
        EXPECT_EQ(dialogs.TakeShown(), QStringList{c.shown});
        EXPECT_EQ(Enabled("Btn_DryContactTest3PON"), c.ended);
        EXPECT_EQ(Enabled("Btn_DryContactTest3POFF"), !c.ended);
        bus.ClearFaults(1);
        if (c.ended) {
            EXPECT_EQ(bus.Holding(1, 52738), 3);
            continue;
        }

        // Taken the second time: the test has ended.
        bus.ClearFrames();
        driver->Click("Btn_DryContactTest3POFF");
        ASSERT_EQ(w.PollCycle(), 0);
        EXPECT_EQ(Written(), end);
        EXPECT_EQ(bus.Holding(1, 52738), 3);
        EXPECT_TRUE(dialogs.TakeShown().isEmpty());
        EXPECT_TRUE(Enabled("Btn_DryContactTest3PON"));
        EXPECT_FALSE(Enabled("Btn_DryContactTest3POFF"));
    }
}

// A start the inverter took only part of: once relay 1 holds the test's function (echoed in its
// wait or late) the test is on, and OFF ends it; refused at once, the buttons stay as they were.
// A first word whose echo came spoilt may or may not be held: both buttons are offered, and ON
// pressed again keeps the function read at the first start, never the test's own.
TEST_F(LiveValueButtons, DryContactTestStartPartlyTakenCanBeEnded)
{
    TForm_Main& w = *window;
    struct Case {
        const char* what;
        int reg;   // the register of the write ID 1 does not take in its wait
        invsim::FaultKind kind;
        Writes sent;
        bool on;
        bool off;
        QString shown;
        int param = -1;
    };
    const Case cases[] = {
        {"second word refused", 52742, invsim::FaultKind::Exception, {{52738, 2}, {52742, 1}}, false, true,
         "Dry-contact test: only register 52738 taken by ID 1; the next refused (exception 4)"},
        {"first word refused", 52738, invsim::FaultKind::Exception, {{52738, 2}}, true, false,
         "Dry-contact test: refused by ID 1 (exception 4)"},
        // Echoed 1.5 s after the request: relay 1 holds the test's function.
        {"first word late", 52738, invsim::FaultKind::Delay, {{52738, 2}}, false, true,
         "Dry-contact test: only register 52738 taken late by ID 1", 1500},
        {"first word's echo spoilt", 52738, invsim::FaultKind::BadCrc, {{52738, 2}}, true, true,
         "Dry-contact test: no answer from ID 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bus.SetHolding(1, 52738, 3);
        invsim::Fault fault{c.kind};
        fault.reg = c.reg;
        fault.param = c.param;
        fault.times = 1;
        // Past the read of relay 1's function: the write.
        fault.every = c.reg == 52738 ? 2 : 1;
        bus.AddFault(1, fault);
        bus.ClearFrames();
        driver->Click("Btn_DryContactTest3PON");
        ASSERT_EQ(w.PollCycle(), 0);
        EXPECT_EQ(Written(), c.sent);
        EXPECT_EQ(dialogs.TakeShown(), QStringList{c.shown});
        EXPECT_EQ(Enabled("Btn_DryContactTest3PON"), c.on);
        EXPECT_EQ(Enabled("Btn_DryContactTest3POFF"), c.off);
        bus.ClearFaults(1);
        if (c.on && c.off) {
            // ON again: relay 1 holds the test's function now, and the start goes once more.
            ASSERT_EQ(bus.Holding(1, 52738), 2);
            driver->Click("Btn_DryContactTest3PON");
            ASSERT_EQ(w.PollCycle(), 0);
            EXPECT_FALSE(Enabled("Btn_DryContactTest3PON"));
            EXPECT_TRUE(Enabled("Btn_DryContactTest3POFF"));
        }
        if (Enabled("Btn_DryContactTest3POFF")) {
            driver->Click("Btn_DryContactTest3POFF");
            ASSERT_EQ(w.PollCycle(), 0);
            EXPECT_TRUE(dialogs.TakeShown().isEmpty());
        }
        EXPECT_EQ(bus.Holding(1, 52738), 3);
        EXPECT_TRUE(Enabled("Btn_DryContactTest3PON"));
        EXPECT_FALSE(Enabled("Btn_DryContactTest3POFF"));
    }
}

// Relay 1's function belongs to the inverter it was read from. With the test on in ID 1 and ID 2
// double-clicked, the buttons offer only ON until ID 2's relay is read; ID 2 holding the test's
// function, OFF asks which function relay 1 of ID 2 gets back, and a Cancel writes nothing into
// ID 2 and says so. Back on ID 1, ON again keeps the function read at its first start (ID 1 now
// holds the test's), and OFF gives that back.
TEST_F(LiveValueButtons, DryContactTestKeepsEachInvertersOwnFunction)
{
    TForm_Main& w = *window;
    bus.AddInverter(2, 9600);
    bus.With(2, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    bus.SetInput(2, 40980, '7' << 8 | '8');   // its own serial number, "SV5K20A123786"
    for (int id : {1, 2}) {
        w.Link.IdFound[id] = id;
        w.Link.IdBaudCode[id] = 1;
    }
    BuildFoundIdList(w.FoundIdList, w.Link.IdFound, w.Link.IdBaudCode);
    w.BuildIdTree();
    bus.SetHolding(1, 52738, 3);
    bus.SetHolding(2, 52738, 2);
    driver->Click("Btn_DryContactTest3PON");
    ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_EQ(bus.Holding(1, 52738), 2);

    driver->DblClickNode("TreeView", "ID:002");
    ASSERT_EQ(w.Link.SlaveId, 2);
    EXPECT_TRUE(Enabled("Btn_DryContactTest3PON"));
    EXPECT_FALSE(Enabled("Btn_DryContactTest3POFF"));
    ASSERT_EQ(w.PollCycle(), 0);
    bus.ClearFrames();
    driver->Click("Btn_DryContactTest3POFF");
    ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(bus.Holding(2, 52738), 2);
    EXPECT_EQ(dialogs.prompts, QStringList{"Dry-contact test|"});
    EXPECT_EQ(dialogs.TakeShown(),
              QStringList{"Dry-contact test end: no function of relay 1 (0 to 4) was given for ID 2; nothing written"});
    ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_TRUE(Written().empty());

    driver->DblClickNode("TreeView", "ID:001");
    ASSERT_EQ(w.Link.SlaveId, 1);
    for (const char* button : {"Btn_DryContactTest3PON", "Btn_DryContactTest3POFF"}) {
        driver->Click(button);
        ASSERT_EQ(w.PollCycle(), 0);
    }
    EXPECT_EQ(bus.Holding(1, 52738), 3);
    EXPECT_EQ(bus.Holding(2, 52738), 2);
    EXPECT_TRUE(dialogs.TakeShown().isEmpty());
}

// A serial number read while double-clicks chose ID 2 and then ID 1 again, inside one version
// read (the identity block asked of ID 2, the read ending on ID 1), names neither inverter. ID 2's
// start kept its relay's function under ID 2's serial number; ID 1 holds the test's function from
// a start nobody here made: both buttons stay offered, and OFF asks rather than give ID 1 the
// function of ID 2's relay.
TEST_F(LiveValueButtons, DryContactTestTakesNoSerialNumberReadWhileTheTargetChanged)
{
    TForm_Main& w = *window;
    bus.AddInverter(2, 9600);
    bus.With(2, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    bus.SetInput(2, 40980, '7' << 8 | '8');   // "SV5K20A123786"
    FindSecondInverter();
    vcl::TPanel* version = w.GroupPanel("Group_Version");
    version->SetParent(w.ScrollPages[0]);
    version->SetHeight(version->Tag());
    version->SetVisible(true);
    bus.SetHolding(1, 52738, 2);
    bus.SetHolding(2, 52738, 3);

    driver->DblClickNode("TreeView", "ID:002");
    for (int cycle = 0; cycle < 2; ++cycle)
        ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_EQ(Text("Label_VantoSN"), "SV5K20A123786");
    driver->Click("Btn_DryContactTest3PON");
    ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_EQ(bus.Holding(2, 52738), 2);

    driver->DblClickNode("TreeView", "ID:001");
    ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_TRUE(Enabled("Btn_DryContactTest3PON") && Enabled("Btn_DryContactTest3POFF"));
    bus.ClearFrames();
    int clicks = 0;
    log.hook = [&] {
        if (clicks == 0 && RequestsFor(802, 3, 1) == 1) {
            ++clicks;
            driver->DblClickNode("TreeView", "ID:002");
        } else if (clicks == 1 && RequestsFor(44032, 3, 2) == 1) {
            ++clicks;   // ID 2's identity block was taken in the read
            driver->DblClickNode("TreeView", "ID:001");
        }
    };
    ASSERT_EQ(w.PollCycle(), 0);
    log.hook = nullptr;
    ASSERT_EQ(clicks, 2);
    ASSERT_EQ(RequestsFor(40963, 4, 2), 1);
    ASSERT_EQ(w.Link.SlaveId, 1);
    EXPECT_TRUE(Enabled("Btn_DryContactTest3PON"));
    EXPECT_TRUE(Enabled("Btn_DryContactTest3POFF"));

    dialogs.TakeShown();
    dialogs.prompts.clear();
    driver->Click("Btn_DryContactTest3POFF");
    ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(bus.Holding(1, 52738), 2);
    EXPECT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.TakeShown(),
              QStringList{"Dry-contact test end: no function of relay 1 (0 to 4) was given for ID 1; nothing written"});
}

// The relay panel reads relay 1 holding another function than the test's after a start (the test
// ended by other means): the function kept from that start is forgotten and the buttons offer ON.
// A later start that finds the test's function (a test started elsewhere) keeps nothing, and
// its end asks rather than give relay 1 the function the first start read.
TEST_F(LiveValueButtons, DryContactTestForgetsItsFunctionOnceRelayOneHoldsAnother)
{
    TForm_Main& w = *window;
    vcl::TPanel* relays = w.GroupPanel("Group_RelayFunction1");
    relays->SetParent(w.ScrollPages[0]);
    relays->SetHeight(relays->Tag());
    relays->SetVisible(true);
    bus.SetHolding(1, 52738, 4);
    ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_TRUE(Enabled("Btn_DryContactTest3PON") && !Enabled("Btn_DryContactTest3POFF"));
    driver->Click("Btn_DryContactTest3PON");
    ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_EQ(bus.Holding(1, 52738), 2);
    ASSERT_TRUE(!Enabled("Btn_DryContactTest3PON") && Enabled("Btn_DryContactTest3POFF"));

    bus.SetHolding(1, 52738, 3);
    bus.SetHolding(1, 52742, 0);
    for (int cycle = 0; cycle < 2; ++cycle)
        ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_EQ(Text("Label_MultiRelay1"), "3: External Load Control");
    EXPECT_TRUE(Enabled("Btn_DryContactTest3PON"));
    EXPECT_FALSE(Enabled("Btn_DryContactTest3POFF"));

    bus.SetHolding(1, 52738, 2);
    driver->Click("Btn_DryContactTest3PON");
    ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_TRUE(Enabled("Btn_DryContactTest3POFF"));
    dialogs.TakeShown();
    dialogs.prompts.clear();
    bus.ClearFrames();
    driver->Click("Btn_DryContactTest3POFF");
    ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(bus.Holding(1, 52738), 2);
    EXPECT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.TakeShown(),
              QStringList{"Dry-contact test end: no function of relay 1 (0 to 4) was given for ID 1; nothing written"});
}

// In German and French the test's messages name it as the window does.
TEST_F(LiveValueButtons, DryContactTestMessagesAreInTheWindowsLanguage)
{
    struct Case {
        int language;
        const char* notRead;
        const char* late;
    };
    const Case cases[] = {
        {1, "Relaistest: Funktion von Relais 1 nicht von ID 1 gelesen (abgelehnt (Ausnahme 4)); nichts geschrieben",
         "Relaistest: nur Register 52738 verspätet übernommen von ID 1"},
        {2, "Test de contact sec : fonction du relais 1 non lue depuis l'ID 1 (refusé (exception 4)) ; rien n'est écrit",
         "Test de contact sec : seulement registre 52738 pris en retard par l'ID 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        window.reset();
        vcl::TIniFile(home.path() + "/profile/PreviousSet.RQX").WriteInteger("Language", "Set", c.language);
        OpenWindow();
        ShowTheButtons();
        TForm_Main& w = *window;
        bus.SetHolding(1, 52738, 3);
        invsim::Fault refused{invsim::FaultKind::Exception};
        refused.reg = 52738;
        refused.times = 1;
        invsim::Fault late{invsim::FaultKind::Delay};
        late.reg = 52738;
        late.param = 1500;
        late.times = 1;
        late.every = 2;   // the write, past the read
        for (const auto& [fault, said] : {std::pair{refused, c.notRead}, std::pair{late, c.late}}) {
            bus.AddFault(1, fault);
            driver->Click("Btn_DryContactTest3PON");
            ASSERT_EQ(w.PollCycle(), 0);
            EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::fromUtf8(said)});
        }
        driver->Click("Btn_DryContactTest3POFF");
        ASSERT_EQ(w.PollCycle(), 0);
        EXPECT_EQ(bus.Holding(1, 52738), 3);
        EXPECT_TRUE(dialogs.TakeShown().isEmpty());
    }
}

TEST_F(LiveValueButtons, WriteLockRefusesTheTestAndTheButtonsStay)
{
    TForm_Main& w = *window;
    w.WriteLock = 1;
    w.SuperUserMode = 0;
    driver->Click("Btn_DryContactTest3PON");
    ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_EQ(dialogs.shown, QStringList{"Lock: Permission denied"});
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(Enabled("Btn_DryContactTest3PON"));
    EXPECT_FALSE(Enabled("Btn_DryContactTest3POFF"));
}

TEST_F(LiveValueButtons, StringCurrentEnableWritesTheSetUpThenStoresIt)
{
    TForm_Main& w = *window;
    driver->Click("Btn_StrCurrentEnableDC12");
    EXPECT_EQ(w.Link.CommandCode, 1931);
    ASSERT_EQ(w.PollCycle(), 0);
    EXPECT_EQ(Written(), (Writes{{48931, 0x0909}, {48932, 0}, {48933, 0}, {24665, 0x55AA}}));
    const auto frames = bus.Frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].bytes, (std::vector<std::uint8_t>{0x01, 0x06, 0xBF, 0x22, 0x09, 0x09, 0xCA, 0x42}));
    // The 2000 ms pause falls after the third write.
    EXPECT_NE(std::find(log.pauses.begin(), log.pauses.end(), std::pair<int, std::size_t>{2000, 3}), log.pauses.end());

    // A line that fails on the second write ends the loop there.
    bus.ClearFrames();
    for (auto kind : {invsim::FaultKind::Delay, invsim::FaultKind::Hangup}) {
        invsim::Fault f;
        f.kind = kind;
        f.param = 0;
        f.times = 1;
        bus.AddFault(1, f);
    }
    driver->Click("Btn_StrCurrentEnableDC12");
    EXPECT_EQ(w.PollCycle(), 1);
    EXPECT_EQ(Written(), (Writes{{48931, 0x0909}, {48932, 0}}));
}

// A test the inverter does not start is said with the test named in the window's language.
class LiveValueButtonsInLanguage : public LiveValueButtons, public ::testing::WithParamInterface<int> {
protected:
    void BeforeWindow() override
    {
        vcl::TIniFile(home.path() + "/profile/PreviousSet.RQX").WriteInteger("Language", "Set", GetParam());
    }
};

TEST_P(LiveValueButtonsInLanguage, DryContactTestRefusedIsSaidInTheWindowsLanguage)
{
    // The start reads relay 1's function first: the refusal comes at that read.
    const char* const said[] = {
        "Dry-contact test: relay 1's function not read from ID 1 (refused (exception 4)); nothing written",
        "Relaistest: Funktion von Relais 1 nicht von ID 1 gelesen (abgelehnt (Ausnahme 4)); nichts geschrieben",
        "Test de contact sec : fonction du relais 1 non lue depuis l'ID 1 (refusé (exception 4)) ; rien n'est écrit"};
    invsim::Fault refuse{invsim::FaultKind::Exception};
    refuse.reg = 52738;
    bus.AddFault(1, refuse);
    driver->Click("Btn_DryContactTest3PON");
    ASSERT_EQ(window->PollCycle(), 0);
    EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::fromUtf8(said[GetParam()])});
}

INSTANTIATE_TEST_SUITE_P(Languages, LiveValueButtonsInLanguage, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "English" : info.param == 1 ? "German" : "French");
                         });

} // namespace
