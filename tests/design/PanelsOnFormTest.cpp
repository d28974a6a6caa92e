/*
 * Drives the layout code on a real form. CollectPanels reads each group panel's page box and
 * bounds into PanelStates, and SavePageDesign and LoadPageDesign move these through the layout
 * file. PlaceExpandedPanels then reparents, positions and shows the panels that came back expanded
 * on the shown page. The same form also checks poll rows and temperature titles moving between
 * MonitorSet files and named controls, and the service access check with its prompts. It checks
 * that the current page is saved only in the super user mode, and the messages ShowPageDesign
 * gives for a missing or irregular layout file. Dialogs are read back through the fixture's
 * dialogs record.
 */
#include "DesignTestSupport.h"

#include "design/LayoutFile.h"
#include "design/PanelsOnForm.h"
#include "design/ModeState.h"
#include "design/PageSwitch.h"
#include "design/SettingsOnForm.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include "support/QtApp.h"
#include <QDir>
#include <QFile>
#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <utility>

namespace {

using namespace design;

// A form with the seven page boxes and a few group panels, all on page 1's box at first.
class PanelsOnForm : public designtest::DesignTest {
protected:
    // Page boxes are 1000 × 700. Every panel starts hidden and collapsed at 40 high on page 1's
    // box, with its tag taken from the GroupPanels table, so an expanded height can be told apart.
    void SetUp() override
    {
        DesignTest::SetUp();
        // A Qt application must exist before any widget is made.
        testsupport::EnsureApplication();
        form = std::make_unique<vcl::TForm>();
        form->SetName("Form_Main");
        for (int n = 1; n <= 7; ++n) {
            auto* box = new vcl::TScrollBox(form.get());
            box->SetName(QStringLiteral("Scroll_Page%1").arg(n));
            box->SetParent(form.get());
            box->SetBounds(0, 0, 1000, 700);
        }
        for (const char* name : {"Group_Version", "Group_Status", "Group_ActivePower", "Group_Debug"}) {
            auto* panel = new vcl::TPanel(form.get());
            panel->SetName(name);
            panel->SetTag(GroupPanels()[GroupPanelIndex(QString::fromLatin1(name))].tag);
            panel->SetParent(PageBox(*form, 1));
            panel->SetBounds(0, 0, 300, 40);
            panel->Hide();
        }
    }
    // Null when no component has the name or the component is not a control.
    vcl::TControl* P(const char* name) { return dynamic_cast<vcl::TControl*>(form->FindComponent(name)); }

    std::unique_ptr<vcl::TForm> form;
};

TEST_F(PanelsOnForm, SavedPageComesBackOntoTheShownPage)
{
    P("Group_Version")->SetParent(PageBox(*form, 0));
    P("Group_Version")->SetBounds(3, 3, 300, 350);
    P("Group_Status")->SetParent(PageBox(*form, 0));
    P("Group_Status")->SetBounds(310, 3, 300, 230);
    P("Group_ActivePower")->SetBounds(5, 5, 300, 200);   // expanded, but on page 1's box
    const PanelStates collected = CollectPanels(*form);
    EXPECT_EQ(collected[GroupPanelIndex(u"Group_Version")].page, 0);
    // ActivePower is expanded but sits on page 1's box, so saving page 0 writes it collapsed.
    EXPECT_EQ(collected[GroupPanelIndex(u"Group_ActivePower")].page, 1);
    EXPECT_EQ(collected[GroupPanelIndex(u"Group_Mask1")].page, -1);   // not on this form

    const QString path = Path("MonitorSet0.RQX");
    designtest::WriteAll(path, "");
    // The form-level save collects the panels itself and writes the page 0 layout.
    ASSERT_EQ(SavePageDesign(*form, path, 0), 0);

    // Collapse everything, then load and show the layout on page 0 again.
    for (const char* name : {"Group_Version", "Group_Status", "Group_ActivePower"})
        P(name)->SetBounds(0, 0, 300, 40);
    P("Group_Debug")->SetBounds(7, 7, 300, 490);   // no layout section: keeps its height
    ASSERT_EQ(LoadPageDesign(*form, path), 0);
    // Moves the panels the load left expanded onto page 0's box and shows them.
    PlaceExpandedPanels(*form, 0);

    EXPECT_EQ(P("Group_Version")->Height(), 350);
    EXPECT_EQ(P("Group_Version")->Left(), 3);
    EXPECT_EQ(P("Group_Status")->Left(), 310);
    EXPECT_EQ(P("Group_ActivePower")->Height(), 40);
    // Debug is expanded at 490 but has no section; it moves to page 0 as well and keeps its own
    // left of 7.
    for (const char* name : {"Group_Version", "Group_Status", "Group_Debug"}) {
        EXPECT_EQ(P(name)->Parent(), PageBox(*form, 0)) << name;
        EXPECT_TRUE(P(name)->Visible()) << name;
    }
    EXPECT_EQ(P("Group_Debug")->Left(), 7);
    // ActivePower was saved collapsed, so it stays hidden on page 1's box.
    EXPECT_FALSE(P("Group_ActivePower")->Visible());
    EXPECT_EQ(P("Group_ActivePower")->Parent(), PageBox(*form, 1));
}

TEST_F(PanelsOnForm, MissingLayoutLeavesThePanelsAndABadPageIsIgnored)
{
    P("Group_Version")->SetBounds(9, 9, 300, 350);
    P("Group_Version")->Show();
    EXPECT_EQ(LoadPageDesign(*form, Path("nothing.RQX")), 1);
    // Page 7 has no page box and -1 is no page, so neither call moves anything.
    PlaceExpandedPanels(*form, 7);
    PlaceExpandedPanels(*form, -1);
    EXPECT_EQ(P("Group_Version")->Left(), 9);
    EXPECT_TRUE(P("Group_Version")->Visible());
    EXPECT_EQ(P("Group_Version")->Parent(), PageBox(*form, 1));
}

// Numbers at the ends of 32 bits in a layout file: every position and size is held to the page,
// and no arithmetic on them overflows (the sanitizer build reports one at once). A panel lies
// wholly on the page, where scrolling shows it: none left or above it, none beyond its extent.
TEST_F(PanelsOnForm, ExtremeLayoutValuesAreHeldToThePage)
{
    const QString path = Path("MonitorSet0.RQX");
    // The Height that decodes to Version's tag of 350, so Version comes back expanded.
    const int versionOnPage = 350 + 10 * NameSum(u"Version");
    // Left is also given in hex. Status and ActivePower get heights at both ends of the 32-bit
    // range, which must decode without overflow and do not match their tags.
    designtest::WriteAll(path, QStringLiteral("[Version]\nHeight=%1\nLeft=0x7FFFFFFF\nTop=2147483647\n"
                                              "[Status]\nHeight=-2147483648\nLeft=-2147483648\nTop=0x80000000\n"
                                              "[ActivePower]\nHeight=2147483647\nLeft=-1\nTop=-2147483647\n"
                                              )
                                   .arg(versionOnPage)
                                   .toUtf8());
    ASSERT_EQ(LoadPageDesign(*form, path), 0);
    PlaceExpandedPanels(*form, 0);
    for (const char* name : {"Group_Version", "Group_Status", "Group_ActivePower"}) {
        SCOPED_TRACE(name);
        const vcl::TControl* p = P(name);
        EXPECT_GE(p->Left(), 0);
        EXPECT_LE(p->Left() + p->Width(), kPageExtent);
        EXPECT_GE(p->Top(), 0);
        // Panels that are off the page may have a negative height, so only a positive height is
        // added to the top.
        EXPECT_LE(p->Top() + std::max(0, p->Height()), kPageExtent);
        EXPECT_GE(p->Height(), -kPageExtent);
        EXPECT_LE(p->Height(), kPageExtent);
    }
    EXPECT_EQ(P("Group_Version")->Height(), 350) << "a panel on the page keeps its place on it";
    EXPECT_TRUE(P("Group_Version")->Visible());
    // Left 0x7FFFFFFF is held to the last place where the whole width still fits; Top likewise
    // stops 350 short of the extent.
    EXPECT_EQ(P("Group_Version")->Left(), kPageExtent - P("Group_Version")->Width());
    EXPECT_EQ(P("Group_Version")->Top(), kPageExtent - 350);
    EXPECT_FALSE(P("Group_Status")->Visible());
    EXPECT_FALSE(P("Group_ActivePower")->Visible());
    // What the page holds is saved back as it stands.
    ASSERT_EQ(SavePageDesign(*form, path, 0), 0);
    // Reading the file back into fresh states shows that the held left was written, not the file's
    // first value.
    PanelStates again = InitialPanelStates();
    ASSERT_EQ(LoadPageDesign(path, again), 0);
    EXPECT_EQ(again[GroupPanelIndex(u"Group_Version")].left, kPageExtent - P("Group_Version")->Width());
    EXPECT_EQ(again[GroupPanelIndex(u"Group_Version")].height, 350);
}

TEST_F(PanelsOnForm, PollRowsAndTitlesGoBetweenFileAndControls)
{
    auto* addr = new vcl::TEdit(form.get());
    addr->SetName("Edit_PollAddr010");
    auto* type = new vcl::TComboBox(form.get());
    type->SetName("Combo_PollType010");
    for (const char* item : {"Coil", "IR", "HR"})
        type->Items()->Add(item);
    auto* value = new vcl::TEdit(form.get());
    value->SetName("Edit_PollVal310");
    auto* title = new vcl::TLabel(form.get());
    title->SetName("Label_TemperTitle24");
    title->SetCaption("T_AMB");

    const QString path = Path("MonitorSet.RQX");
    // [Poll01] Addr010 feeds Edit_PollAddr010, [Poll04] Value310 feeds Edit_PollVal310, and
    // [Temperature] Labe24 feeds the caption of Label_TemperTitle24.
    designtest::WriteAll(path, "[Temperature]\nLabe24=Heat sink\n[Poll01]\nAddr010=40001\nType010=2\n[Poll04]\nValue310=-1\n");
    ModeSettings s;
    ASSERT_EQ(LoadMonitorSet(path, s), 0);
    ApplyPollsAndTitles(*form, s);
    EXPECT_EQ(addr->Text(), "40001");
    EXPECT_EQ(type->ItemIndex(), 2);
    EXPECT_EQ(value->Text(), "-1");
    EXPECT_EQ(title->Caption(), "Heat sink");

    addr->SetText("40100");
    // A combo with no selection is written back as Type010=-1.
    type->SetItemIndex(-1);
    ModeSettings back;
    CollectPollsAndTitles(*form, back);
    ASSERT_EQ(SaveMonitorSet(path, back, 1), 0);
    const QByteArray text = designtest::ReadAll(path);
    EXPECT_TRUE(text.contains("Addr010=40100\n"));
    EXPECT_TRUE(text.contains("Type010=-1\n"));
    // The title saved is the caption that the apply step set.
    EXPECT_TRUE(text.contains("Labe24=Heat sink\n"));
    // Title names count from 11 for index 0; poll names join the prefix with 3 and 10 as 310.
    EXPECT_EQ(TemperatureTitleName(0), "Label_TemperTitle11");
    EXPECT_EQ(PollControlName("Combo_PollType", 3, 10), "Combo_PollType310");
}

TEST_F(PanelsOnForm, AccessCodeIsAskedOnlyWhenNoCodeIsRemembered)
{
    // Per row: super user mode, the remembered code before, the prompt's answer (null for none),
    // the expected result, the remembered code after, and whether the prompt appeared.
    struct Case { bool super; const char* remembered; const char* answer; int result; const char* after; bool asked; };
    const Case cases[] = {
        {true, "", nullptr, 1, "", false},
        {false, "7352", nullptr, 1, "7352", false},
        {false, "", "2059", 1, "2059", true},
        {false, "1234", "4780", 1, "4780", true},
        {false, "", "1234", 0, "1234", true},
        {false, "", "Password", 0, "Password", true},
        {false, "", nullptr, 0, "Cancel", true},
    };
    // In the super user mode the check passes with no prompt. A remembered code passes unasked
    // only when the check accepts it: the second row is not asked, the fourth is. Whatever is
    // answered becomes the remembered code, accepted or not, and each failure shows one "Password
    // Error".
    for (const Case& c : cases) {
        dialogs.shown.clear();
        dialogs.prompts.clear();
        // Rows without an answer set no new answers; in the last row the prompt ends with no
        // answer and "Cancel" is remembered.
        if (c.answer)
            dialogs.answers = QStringList{c.answer};
        QString remembered = c.remembered;
        EXPECT_EQ(CheckServicePassword(c.super, remembered), c.result) << c.remembered << c.answer;
        EXPECT_EQ(remembered, c.after);
        EXPECT_EQ(dialogs.prompts, c.asked ? QStringList{"Input Password Please||Password"} : QStringList());
        EXPECT_EQ(dialogs.shown, c.result ? QStringList() : QStringList{"Password Error"});
    }
}

TEST_F(PanelsOnForm, PageLeftIsSavedOnlyInTheSuperUserMode)
{
    // The test's folder serves as the program folder, so the super user layout path lies under it.
    const QString program = dir.path();
    const QString file = SuperUserLayoutPath(program, 1);
    designtest::WriteAll(file, "[Version]\nHeight=40\n");
    P("Group_Status")->SetBounds(20, 30, 300, 230);   // stands on page 1
    // The box is made smaller than the panel's reach (30 + 230 = 260) so that it can scroll.
    PageBox(*form, 1)->SetBounds(0, 0, 200, 200);      // small, so that it can scroll
    P("Group_Status")->Show();
    form->SetBounds(0, 0, 1000, 800);
    // The form is shown and messages pumped so that the box takes the scroll position asserted
    // next.
    form->Show();
    vcl::ProcessMessages();
    PageBox(*form, 1)->ScrollTo(0, 50);
    ASSERT_EQ(PageBox(*form, 1)->VertScrollPosition(), 50);

    // With the fourth argument false nothing is written, but page 1's box is scrolled back to the
    // top.
    EXPECT_EQ(SaveCurrentPageDesign(*form, program, true, false, 1), 0);
    EXPECT_EQ(designtest::ReadAll(file), QByteArray("[Version]\nHeight=40\n"));
    EXPECT_EQ(PageBox(*form, 1)->VertScrollPosition(), 0);
    EXPECT_EQ(SaveCurrentPageDesign(*form, program, false, true, 1), 0);   // no mode
    EXPECT_EQ(SaveCurrentPageDesign(*form, program, true, true, -1), 0);   // no page yet
    EXPECT_EQ(designtest::ReadAll(file), QByteArray("[Version]\nHeight=40\n"));

    EXPECT_EQ(SaveCurrentPageDesign(*form, program, true, true, 1), 0);
    // With the mode and a page given, Status is written at its own top of 30, its 230 height
    // encoded as 6670.
    EXPECT_TRUE(designtest::ReadAll(file).contains("[Status]\nHeight=6670\nTop=30\nLeft=20\n"));
    EXPECT_TRUE(dialogs.shown.isEmpty());

    EXPECT_EQ(SaveCurrentPageDesign(*form, program, true, true, 2), 0);    // SuperHero file missing
    EXPECT_EQ(dialogs.shown, QStringList{"No found Setting File"});
    // The missing file is reported and not created.
    EXPECT_FALSE(QFile::exists(SuperUserLayoutPath(program, 2)));
}

// A layout that is missing says so; a pipe or a folder in its place is named with why (a pipe
// with no writer is never waited on). Nothing on the page changes.
TEST_F(PanelsOnForm, MissingLayoutOnShowIsReported)
{
    P("Group_Status")->SetBounds(20, 30, 300, 230);
    // Status stands shown on page 1, and every case checks that it stays there.
    P("Group_Status")->Show();
    // A tab without a page box (the upgrade tab) takes no layout and reports nothing.
    EXPECT_EQ(ShowPageDesign(*form, Path("MonitorSet0.RQX"), 7), 0);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    const QString pipe = Path("MonitorSet1.RQX");
    // A named pipe at the layout's path; the case expects it to be refused as not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = Path("MonitorSet2.RQX");
    ASSERT_TRUE(QDir().mkdir(folder));
    const std::pair<QString, QString> cases[] = {
        {Path("MonitorSet0.RQX"), "No Found Setting File2"},
        {pipe, "No Found Setting File2: " + pipe + ": not a regular file"},
        {folder, "No Found Setting File2: " + folder + ": not a regular file"},
    };
    for (const auto& [path, said] : cases) {
        SCOPED_TRACE(path.toStdString());
        dialogs.shown.clear();
        // ShowPageDesign returns 0 in every case; the failure shows only in the message.
        EXPECT_EQ(ShowPageDesign(*form, path, 0), 0);
        EXPECT_EQ(dialogs.shown, QStringList{said});
        EXPECT_EQ(P("Group_Status")->Parent(), PageBox(*form, 1));
        EXPECT_TRUE(P("Group_Status")->Visible());
    }
}

} // namespace
