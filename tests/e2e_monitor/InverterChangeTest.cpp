// Every control a reader writes from the inverter, over every group of every shipped layout: once
// painted from ID 1 with values of its own (its flags set), a change of inverter (a double-click on
// a silent ID 2, Open with every read refused, a scan that finds the same first ID) leaves each of
// them as a window that has read nothing shows it, until the inverter now addressed is read.
#include "MonitorFixture.h"

#include "tools/invsim/DemoStorage.h"
#include "tools/invsim/Faults.h"
#include "vcl/ComCtrls.h"

#include <QRegularExpression>
#include <map>
#include <set>

namespace {

using namespace monitortest;

// A scaled clock: a silent inverter's waits take a fiftieth of their time, and the bus answers
// within each wait however busy the machine (settle).
struct UnreadClock : testsupport::HookedScaledTime {
    UnreadClock() : testsupport::HookedScaledTime(0.02) {}
};

// The status panels that show what the version group read.
constexpr int kScalePanel = 6;
constexpr int kTypePanel = 7;

// One control as a user sees it: its text, colour, whether it is shown and usable, and the state
// it shows (a check mark, a chosen item).
QString SeenState(vcl::TControl& c)
{
    // The build weeks are shown as the mode's display option says (once a version was read).
    static const QRegularExpression byOption(QStringLiteral("^(Label102[234]|Label_[A-Z]+_Date)$"));
    QString s = byOption.match(c.Name()).hasMatch() ? QString() : c.Visible() ? QStringLiteral("shown") : QStringLiteral("hidden");
    if (auto* label = dynamic_cast<vcl::TLabel*>(&c))
        return s + QStringLiteral(" \"%1\" colour 0x%2").arg(label->Caption()).arg(label->Font()->Color(), 6, 16, QLatin1Char('0'));
    if (auto* edit = dynamic_cast<vcl::TEdit*>(&c))
        return s + QStringLiteral(" \"%1\"").arg(edit->Text());
    if (auto* radio = dynamic_cast<vcl::TRadioButton*>(&c))
        return s + (radio->Checked() ? QStringLiteral(" checked") : QStringLiteral(" unchecked"));
    // A check box showing no state is greyed as well; unticked is what counts here.
    if (auto* box = dynamic_cast<vcl::TCheckBox*>(&c))
        return s + (box->Checked() ? QStringLiteral(" ticked") : QStringLiteral(" unticked"));
    if (auto* combo = dynamic_cast<vcl::TComboBox*>(&c))
        return s + QStringLiteral(" item %1").arg(combo->ItemIndex());
    if (dynamic_cast<vcl::TButtonControl*>(&c) || dynamic_cast<vcl::TButton*>(&c))
        return s + (c.Enabled() ? QStringLiteral(" enabled") : QStringLiteral(" disabled"));
    return s;
}

// A drop-down in which the user chooses what a group shows, and the label that names the choice
// (its reader chooses the first item while none is chosen): no value of an inverter.
bool IsChooser(const QString& name) { return name == "Combo_SelectRelay" || name == "Label_SelectRelay"; }

bool Inside(const vcl::TControl& c, const vcl::TControl& holder)
{
    for (const vcl::TControl* p = c.Parent(); p; p = p->Parent())
        if (p == &holder)
            return true;
    return false;
}

// One page of a shipped layout: its mode, its tab, the access code that opens it, its layout.
struct ShippedPage {
    const char* mode;
    int tab;
    const char* code;   // nullptr: the main page
    int layout;
};

std::vector<ShippedPage> ShippedPages()
{
    std::vector<ShippedPage> pages;
    for (const char* mode : {"GridTied", "Japan", "Storage", "SuperHero"}) {
        pages.push_back({mode, 0, nullptr, 0});
        const char* codes[] = {"4780", "2059", "7352"};
        for (int k = 0; k < 3; ++k) {
            pages.push_back({mode, 1, codes[k], 2 * k + 1});
            pages.push_back({mode, 2, codes[k], 2 * k + 2});
        }
    }
    return pages;
}

class InverterChange : public MonitorWindow, public ::testing::WithParamInterface<ShippedPage> {
protected:
    void SetUp() override
    {
        MonitorWindow::SetUp();
        if (HasFatalFailure())
            return;
        vcl::SetTimeService(&fast);
        fast.settle = SettleOnBus();
        // ID 1's own flags and protocol, on top of the demonstration inverter's values.
        bus.With(1, [](invsim::Inverter& inv) {
            invsim::LoadDemoRecords(inv);
            invsim::LoadDemoLiveValues(inv);
            invsim::LoadDemoStorage(inv);
            inv.SetInput(20991, 6);       // derating: "Thermal", "OPV"
            inv.SetInput(53297, 5);       // internal fans 0 and 2 failed
            inv.SetInput(53298, 0);
            inv.SetInput(53299, 1);       // external fan 0 failed
            inv.SetInput(53300, 0);
            inv.SetHolding(802, 5);       // SunSpec
            inv.SetInput(53282, 0x8886);  // five warnings
            inv.SetInput(53283, 0x0006);
        });
    }
    void TearDown() override
    {
        fast.hook = nullptr;
        fast.settle = nullptr;
        MonitorWindow::TearDown();
    }

    // The controls a reader may write: every one inside a group panel of the layout, and the
    // header band's protocol label and pictures.
    std::vector<vcl::TControl*> Watched() const
    {
        std::vector<vcl::TControl*> panels;
        for (vcl::TPanel* p : window->GroupPanels)
            if (p && p->Visible())
                panels.push_back(p);
        std::vector<vcl::TControl*> watched;
        for (int i = 0; i < window->ComponentCount(); ++i) {
            auto* c = dynamic_cast<vcl::TControl*>(window->Components(i));
            if (!c || c->Name().isEmpty())
                continue;
            const QString name = c->Name();
            bool in = name == "Label_InvProtocol" || name == "Image_VantoSun" || name == "Image_SunVanto";
            for (vcl::TControl* p : panels)
                in = in || Inside(*c, *p);
            if (in)
                watched.push_back(c);
        }
        return watched;
    }
    using Seen = std::map<QString, QString>;
    Seen Look() const
    {
        Seen seen;
        for (vcl::TControl* c : Watched())
            seen[c->Name()] = SeenState(*c);
        seen["status 6"] = window->StatusText(kScalePanel);
        seen["status 7"] = window->StatusText(kTypePanel);
        return seen;
    }
    // The group panel a control lies in ("" for the header band and the status bar).
    QString GroupOf(const QString& name) const
    {
        auto* c = dynamic_cast<vcl::TControl*>(window->FindComponent(name));
        for (vcl::TPanel* p : window->GroupPanels)
            if (c && p && Inside(*c, *p))
                return p->Name();
        return QString();
    }
    // Every edit of a setting row gets a typed entry (the poll rows' addresses are the user's
    // choice of a register, not a setting of the inverter).
    QStringList TypeEntries()
    {
        QStringList typed;
        for (vcl::TControl* c : Watched())
            if (auto* edit = dynamic_cast<vcl::TEdit*>(c); edit && !edit->Name().startsWith("Edit_PollAddr")) {
                // Typed by the user where the page shows it (nothing is entered: no Enter).
                try {
                    driver->Type(edit->Name(), "77");
                } catch (const vcl::DriverError&) {
                    edit->SetText("77");
                }
                typed << edit->Name();
            }
        return typed;
    }

    // What ID 1 painted, against a window that has read nothing.
    void Paint()
    {
        TForm_Main& w = *window;
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(w.PollCycle(), 0);
        painted = Look();
        changed.clear();
        for (const auto& [name, state] : painted)
            if (unread.at(name) != state && !IsChooser(name))
                changed.push_back(name);
        typed = TypeEntries();
    }
    // Every control ID 1 painted (and every typed entry) shows what a window that has read nothing
    // shows; the scale factors and device type "??".
    void ExpectUnread(const char* when)
    {
        SCOPED_TRACE(when);
        const Seen now = Look();
        for (const QString& name : changed) {
            const QString expected = name.startsWith("status ") ? QStringLiteral("??") : unread.at(name);
            EXPECT_EQ(now.at(name), expected) << name.toStdString() << " in " << GroupOf(name).toStdString()
                                              << "; ID 1 painted " << painted.at(name).toStdString();
        }
        for (const QString& name : typed)
            EXPECT_EQ(now.at(name), unread.at(name)) << name.toStdString() << " keeps what was typed for ID 1";
    }
    // Cycles later on an inverter that gives nothing of what ID 1 gave: no control shows ID 1's
    // value (a reader may show its own word for a refused or unanswered read).
    void ExpectNothingOfId1(const char* when)
    {
        SCOPED_TRACE(when);
        const Seen now = Look();
        for (const QString& name : changed) {
            // The Japanese user-settings reader names the device's own protocol at every run.
            if (name == "Label_InvProtocol" && window->GroupPanel("Group_JapUserSet")->Visible() && now.at(name).contains("\"Vanto\""))
                continue;
            EXPECT_TRUE(now.at(name) != painted.at(name) || now.at(name) == unread.at(name))
                << name.toStdString() << " in " << GroupOf(name).toStdString() << " still shows ID 1's "
                << painted.at(name).toStdString();
        }
        // The inverter's own word on its identity block is no value of ID 1.
        EXPECT_TRUE(now.at("status 6") == "??" || now.at("status 6").startsWith("Scale factors cannot be read"))
            << now.at("status 6").toStdString();
        EXPECT_EQ(now.at("status 7"), "??");
    }

    UnreadClock fast;
    Seen unread, painted;
    std::vector<QString> changed;
    QStringList typed;
};

TEST_P(InverterChange, EveryControlAReaderWroteShowsItsUnreadState)
{
    TForm_Main& w = *window;
    const ShippedPage& page = GetParam();
    Prepare(page.mode);
    if (page.code)
        dialogs.answers.push_back(QString::fromLatin1(page.code));
    if (page.tab > 0)
        driver->ChooseTab("PageControl", page.tab);
    ASSERT_EQ(w.PageControl->TabIndex(), page.tab);
    // Each poll panel shown reads a holding register of ID 1 in its first row.
    bus.SetHolding(1, 33000, 111);
    for (int group = 1; group <= 4; ++group) {
        const QString suffix = QString::number(group - 1) + "1";
        if (!w.GroupPanel(QStringLiteral("Group_Poll0%1").arg(group))->Visible())
            continue;
        driver->Pick("Combo_PollType" + suffix, 2);
        driver->Type("Edit_PollAddr" + suffix, "33000");
    }
    unread = Look();
    OpenWithoutLoop();
    FindSecondInverter();   // ID 2 answers nothing, as an inverter at night

    // The layout's groups as ID 1 paints them: each reader group writes something, the flags
    // and the protocol included.
    Paint();
    if (HasFatalFailure())
        return;
    std::set<QString> groupsPainted;
    for (const QString& name : changed)
        groupsPainted.insert(GroupOf(name));
    std::vector<QString> unpainted;
    for (vcl::TPanel* p : w.GroupPanels)
        if (p && p->Visible() && !groupsPainted.count(p->Name()))
            unpainted.push_back(p->Name());
    // Only panels of commands have no reader, and the power meter (not on this bus) answers
    // under an ID of its own.
    for (const QString& name : unpainted)
        EXPECT_TRUE(name == "Group_EnergyClone" || name == "Group_OnSiteRepair" || name == "Group_PowerMeterInfo")
            << name.toStdString() << " shows nothing of ID 1";
    QStringList mustChange{"status 6", "status 7"};
    if (w.GroupPanel("Group_Version")->Visible())
        mustChange << "Label_InvProtocol" << "Label_DSP_Rev";
    if (w.GroupPanel("Group_DeratingRecords")->Visible())
        mustChange << "Label_DerateRecord1" << "Label_DerateRecord2";
    if (w.GroupPanel("Group_FanFail")->Visible())
        mustChange << "Label_FanInt00" << "Label_FanInt02" << "Label_FanExt00";
    for (const QString& name : mustChange)
        EXPECT_NE(std::find(changed.begin(), changed.end(), name), changed.end()) << name.toStdString();

    // A double-click on the silent ID 2: at once, and after cycles that read its version.
    driver->DblClickNode("TreeView", "ID:002");
    ExpectUnread("double-click on ID 2");
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(w.PollCycle(), 0);
    ExpectNothingOfId1("cycles on the silent ID 2");

    // Back to ID 1, painted again; then a scan that finds the same first ID (the inverter under
    // it may be another one). The scan runs at the end of the cycle: nothing is read after it.
    driver->DblClickNode("TreeView", "ID:001");
    Paint();
    if (HasFatalFailure())
        return;
    w.Edit_StartID->SetText("1");
    w.Edit_EndID->SetText("2");
    w.PollRunning = true;
    driver->Click("Btn_ScanID");
    w.PollRunning = false;
    ASSERT_EQ(w.Link.CommandCode, CmdScanIds);
    ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_EQ(w.Link.SlaveId, 1);
    ASSERT_EQ(w.IdTreeRoot->Count(), 1);
    ExpectUnread("a scan that finds ID 1 again");

    // Painted again, Close, and Open where ID 1 now refuses every read: at Open, and cycles later.
    Paint();
    if (HasFatalFailure())
        return;
    driver->Click("ClosePort");
    w.CloseLink();   // as the loop does when it ends
    ASSERT_TRUE(w.OpenPort->Enabled());
    bus.AddFault(1, invsim::Fault{invsim::FaultKind::Exception, 2});
    bool atOpen = false;
    fast.hook = [&] {
        if (!w.PollRunning || w.StopRequest != 0)
            return;
        if (!atOpen) {
            atOpen = true;
            ExpectUnread("Open");
        }
        if (w.PollCycleCount >= 2) {
            ExpectNothingOfId1("cycles after Open with every read refused");
            driver->Click("ClosePort");
        }
    };
    driver->Click("OpenPort");
    fast.hook = nullptr;
    EXPECT_TRUE(atOpen);
    EXPECT_FALSE(w.PollRunning);
}

// A scan that finds another first ID (ID 1 gone from the line, ID 3 answering) while ID 1's values
// are shown: every one of them shows its unread state before the next read.
class InverterChangeByScan : public InverterChange {};

TEST_P(InverterChangeByScan, AnotherFirstIdShowsNothingOfTheOneBefore)
{
    TForm_Main& w = *window;
    Prepare(GetParam().mode);
    unread = Look();
    OpenWithoutLoop();
    bus.With(3, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    Paint();
    if (HasFatalFailure())
        return;
    ASSERT_GT(changed.size(), 20u);
    bus.AddFault(1, invsim::Fault{invsim::FaultKind::Silence});
    w.Edit_StartID->SetText("1");
    w.Edit_EndID->SetText("3");
    w.PollRunning = true;
    driver->Click("Btn_ScanID");
    w.PollRunning = false;
    ASSERT_EQ(w.Link.CommandCode, CmdScanIds);
    ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_EQ(w.Link.SlaveId, 3);
    ExpectUnread("a scan that finds ID 3 first");
}

INSTANTIATE_TEST_SUITE_P(MainPage, InverterChangeByScan, ::testing::Values(ShippedPage{"GridTied", 0, nullptr, 0}),
                         [](const ::testing::TestParamInfo<ShippedPage>&) { return std::string("GridTied"); });

INSTANTIATE_TEST_SUITE_P(ShippedLayouts, InverterChange, ::testing::ValuesIn(ShippedPages()),
                         [](const ::testing::TestParamInfo<ShippedPage>& info) {
                             return std::string(info.param.mode) + "_Layout" + std::to_string(info.param.layout);
                         });

} // namespace
