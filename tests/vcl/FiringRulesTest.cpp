// The class library's firing rules, each acted out through the user driver.
#include "support/Deadlines.h"
#include "KitTestApp.h"
#include "vcl/Kit.h"
#include "vcl/UserDriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vcl;

namespace {

struct RecordingDialogs : DialogService {
    QStringList shown;
    int MessageBox(const QString& text, const QString&, int) override { shown << text; return IDOK; }
};

class FiringRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object is set up before the form, since the kit's controls are Qt
        // widgets.
        EnsureApp();
        form = std::make_unique<TForm>();
        form->SetName("Form_Main");
        form->SetCaption("Sunvane V5.4.2");
        // The service points at the fixture's own member, so it has to be cleared in TearDown
        // before that member goes away.
        SetDialogService(&dialogs);
    }
    void TearDown() override
    {
        // The form goes first, while the recording service is still installed, so any message
        // raised while its controls are destroyed still lands in dialogs.
        form.reset();
        SetDialogService(nullptr);
    }
    // Every control is owned by the form, so form.reset() frees it, and it is parented to the form
    // unless another parent is given. The name given is the one UserDriver looks controls up by.
    template <class T>
    T* Make(const QString& name, TWinControl* parent = nullptr)
    {
        auto* c = new T(form.get());
        c->SetName(name);
        c->SetParent(parent ? parent : form.get());
        return c;
    }

    // Declared before form, so it is destroyed after the form that may still report through it.
    RecordingDialogs dialogs;
    std::unique_ptr<TForm> form;
    // Handlers append to this list, and tests compare the whole list, so both which events fired
    // and their order are checked.
    QStringList log;
};

TEST_F(FiringRules, ComboChangeFiresForTheUsersPickOnly)
{
    // Changes made from code (SetItemIndex, SetText, adding an item) must fire no OnChange. Only
    // the driver's picks fire it, once per pick.
    auto* combo = Make<TComboBox>("Combo_Country");
    combo->SetStyle(csDropDownList);
    for (const char* s : {"Custom", "Germany LV", "France"})
        combo->Items()->Add(s);
    // The handler logs the index at the moment OnChange runs, so "change 0" shows the new index is
    // already in place when it fires.
    combo->OnChange = [&](TObject*) { log << QString("change %1").arg(combo->ItemIndex()); };
    form->Show();
    UserDriver user(form.get());

    combo->SetItemIndex(1);
    combo->SetText("France");
    combo->Items()->Add("Japan");
    EXPECT_TRUE(log.isEmpty());
    // SetText("France") on the drop-down list moved the selection to item 2, still without
    // OnChange.
    EXPECT_EQ(user.Index("Combo_Country"), 2);

    user.Pick("Combo_Country", 0);
    user.PickText("Combo_Country", "Germany LV");
    EXPECT_EQ(log, (QStringList{"change 0", "change 1"}));
    EXPECT_EQ(user.Text("Combo_Country"), "Germany LV");
    // After "Japan" was added the items are 0 to 3, so index 4 is out of range, and "Mars" is no
    // item. Both picks throw, and the log stays at two entries.
    EXPECT_THROW(user.Pick("Combo_Country", 4), DriverError);
    EXPECT_THROW(user.PickText("Combo_Country", "Mars"), DriverError);
    EXPECT_EQ(log.size(), 2);
}

TEST_F(FiringRules, EditableComboFiresForTypingAndKeepsTheText)
{
    // On an editable box each typed key fires OnChange with the text so far: "1", then "12".
    auto* combo = Make<TComboBox>("Combo_PowerMeter_ID");
    combo->SetStyle(csDropDown); // set again: still one OnChange per key
    combo->Items()->Add("1");
    combo->Items()->Add("2");
    combo->OnChange = [&](TObject*) { log << combo->Text(); };
    form->Show();
    UserDriver user(form.get());
    user.Type("Combo_PowerMeter_ID", "12");
    EXPECT_EQ(log, (QStringList{"1", "12"}));
    // "12" matches no item, so the index is -1, even though the text "1" matched item 0 along the
    // way.
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "12");
    // Setting the text from code selects the matching item 1 and fires nothing.
    combo->SetText("2");
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(log.size(), 2);
}

// A narrow box opens a list that shows its longest item whole.
TEST_F(FiringRules, ComboListIsAsWideAsItsWidestItem)
{
    auto* combo = Make<TComboBox>("Combo_COM");
    // At 130 pixels wide the box is far narrower than the long item.
    combo->SetBounds(0, 0, 130, 21);
    const QString byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    combo->Items()->Add("/dev/ttyS0");
    combo->Items()->Add(byId);
    form->Show();
    auto* box = static_cast<QComboBox*>(combo->Handle());
    box->showPopup();
    QWidget* popup = box->view()->window();
    // The popup is only checked once it is visible, within the shared deadline; ASSERT stops the
    // test if it never appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, testsupport::kWaitMs));
    // The viewport must be wider than the long item's advance in the view's font, so the item
    // shows whole.
    EXPECT_GT(box->view()->viewport()->width(), box->view()->fontMetrics().horizontalAdvance(byId));
    EXPECT_GE(popup->width(), box->view()->width());
    // Closed here so the popup does not outlive the test.
    box->hidePopup();
}

TEST_F(FiringRules, RadioCheckedFromCodeFiresOnClickAndGroupsByParent)
{
    auto* panelA = Make<TPanel>("PanelA");
    auto* panelB = Make<TPanel>("PanelB");
    auto* on = Make<TRadioButton>("Radio_RPRON", panelA);
    auto* off = Make<TRadioButton>("Radio_RPROFF", panelA);
    auto* other = Make<TRadioButton>("Radio_Other", panelB);
    // r is captured by value, so each handler logs its own button and not the loop variable.
    for (TRadioButton* r : {on, off, other})
        r->OnClick = [&, r](TObject*) { log << r->Name(); };
    // other sits on PanelB, so checking it from code fires its click and touches nothing on
    // PanelA.
    other->SetChecked(true);
    on->SetChecked(true);  // fires
    on->SetChecked(true);  // no change, no click
    off->SetChecked(true); // fires, turns "on" off without a click
    EXPECT_EQ(log, (QStringList{"Radio_Other", "Radio_RPRON", "Radio_RPROFF"}));
    EXPECT_FALSE(on->Checked());
    EXPECT_TRUE(other->Checked()); // another parent, another group

    form->Show();
    UserDriver user(form.get());
    log.clear();
    user.Click("Radio_RPROFF"); // already checked: nothing
    user.Click("Radio_RPRON");
    EXPECT_EQ(log, QStringList{"Radio_RPRON"});
    EXPECT_TRUE(user.Checked("Radio_RPRON"));
    EXPECT_FALSE(user.Checked("Radio_RPROFF"));
    on->SetChecked(false); // from code, off: no click, and no radio checked is allowed
    EXPECT_FALSE(on->Checked());
    EXPECT_FALSE(off->Checked());
    // None of the code changes after the driver's clicks added to the log.
    EXPECT_EQ(log.size(), 1);
}

TEST_F(FiringRules, MouseDownSeesTheStateBeforeTheClick)
{
    auto* check = Make<TCheckBox>("Check_ConstVolt");
    auto* radio = Make<TRadioButton>("Radio_RemoteON");
    // For a check box the driver's MouseDown is a whole press: OnMouseDown sees the old state, and
    // OnClick sees the new one.
    check->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { log << QString("down %1").arg(check->Checked()); };
    check->OnClick = [&](TObject*) { log << QString("click %1").arg(check->Checked()); };
    radio->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { log << QString("rdown %1").arg(radio->Checked()); };
    form->Show();
    UserDriver user(form.get());

    user.MouseDown("Check_ConstVolt");
    user.MouseDown("Check_ConstVolt");
    user.MouseDown("Radio_RemoteON");
    user.MouseDown("Radio_RemoteON"); // mouse-down also on a checked radio button
    // Trace: the box goes 0, then the click makes it 1; the second press sees 1, then 0. The radio
    // fires mouse-down both times, seeing 0 and then 1, and it stays checked.
    EXPECT_EQ(log, (QStringList{"down 0", "click 1", "down 1", "click 0", "rdown 0", "rdown 1"}));
    // The form itself is not a control the driver can press.
    EXPECT_THROW(user.MouseDown("Form_Main"), DriverError);
}

// A handler refuses the user's click from OnMouseDown (before the change) or from the OnClick the
// click fired (after it): the box and the radio group show, on the screen too, what they showed
// before, and no further OnClick fires. A refusal is spent with its click.
TEST_F(FiringRules, ARefusedClickLeavesTheBoxAndTheGroupAsTheyWere)
{
    auto* check = Make<TCheckBox>("Check_ConstVolt");
    auto* panel = Make<TPanel>("Panel1201");
    auto* on = Make<TRadioButton>("Radio_RemoteON", panel);
    auto* off = Make<TRadioButton>("Radio_RemoteOFF", panel);
    // These bounds keep the two radio buttons apart, so each MouseDown lands on its own button.
    panel->SetBounds(0, 40, 240, 20);
    off->SetLeft(100);
    // This is the starting state every refused round must return to: box unchecked, RemoteON
    // checked. It is set before the handlers are attached, so nothing is logged.
    on->SetChecked(true);
    enum class Refuse { No, AtMouseDown, AtClick };
    Refuse refuse = Refuse::No;
    // The braced list is typed explicitly so that pointers of three different types can convert to
    // TButtonControl*.
    for (TButtonControl* c : std::initializer_list<TButtonControl*>{check, on, off}) {
        c->OnMouseDown = [&, c](TObject*, TMouseButton, TShiftState, int, int) {
            if (refuse == Refuse::AtMouseDown)
                c->RefuseClick();
        };
        c->OnClick = [&, c](TObject*) {
            log << c->Name();
            if (refuse == Refuse::AtClick)
                c->RefuseClick();
        };
    }
    form->Show();
    UserDriver user(form.get());
    // This reads the Qt widget's own checked flag, so expectState checks the screen apart from the
    // kit's state.
    const auto shown = [](TControl* c) { return static_cast<QAbstractButton*>(c->Handle())->isChecked(); };
    const auto expectState = [&](bool box, bool remoteOn, bool remoteOff, const char* when) {
        EXPECT_EQ(check->Checked(), box) << when;
        EXPECT_EQ(shown(check), box) << when;
        EXPECT_EQ(on->Checked(), remoteOn) << when;
        EXPECT_EQ(shown(on), remoteOn) << when;
        EXPECT_EQ(off->Checked(), remoteOff) << when;
        EXPECT_EQ(shown(off), remoteOff) << when;
    };
    log.clear();

    for (Refuse r : {Refuse::AtMouseDown, Refuse::AtClick}) {
        refuse = r;
        // When refused at mouse-down, OnClick never runs and the log stays empty. When refused at
        // the click, OnClick logs both names before the state is put back.
        const char* when = r == Refuse::AtMouseDown ? "refused at mouse-down" : "refused at the click";
        user.MouseDown("Check_ConstVolt");
        user.MouseDown("Radio_RemoteOFF");
        expectState(false, true, false, when);
        EXPECT_EQ(log, r == Refuse::AtClick ? (QStringList{"Check_ConstVolt", "Radio_RemoteOFF"}) : QStringList{}) << when;
        log.clear();
        // A refusal from code outside a click changes nothing.
        check->RefuseClick();
        off->RefuseClick();
        expectState(false, true, false, when);
    }

    // The next clicks are the user's own again, also after a press that never became a click.
    refuse = Refuse::AtMouseDown;
    // A right-button press while refusing at mouse-down; the refusal made for it must not carry
    // over to the left clicks that follow.
    QTest::mouseClick(check->Handle(), Qt::RightButton);
    refuse = Refuse::No;
    user.MouseDown("Check_ConstVolt");
    user.MouseDown("Radio_RemoteOFF");
    // Accepted: the box is checked, and checking RemoteOFF unchecked RemoteON in the same panel.
    expectState(true, false, true, "accepted");
    EXPECT_EQ(log, (QStringList{"Check_ConstVolt", "Radio_RemoteOFF"}));
}

TEST_F(FiringRules, EditActsOnEnter)
{
    auto* edit = Make<TEdit>("Edit_FixCos");
    edit->SetText("1.00");
    QStringList keys;
    // Every key reaches OnKeyDown. Only Enter (VK_RETURN, 13) logs the text, which by then holds
    // the newly entered value.
    edit->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        keys << QString::number(key);
        if (key == VK_RETURN)
            log << edit->Text();
    };
    form->Show();
    UserDriver user(form.get());
    user.Enter("Edit_FixCos", "0.95");
    EXPECT_EQ(log, QStringList{"0.95"});
    EXPECT_EQ(keys.last(), "13");
    EXPECT_EQ(keys.size(), 5); // four typed keys, then Enter

    // Type replaces the text: it is "7", not "0.957".
    user.Type("Edit_FixCos", "7");
    EXPECT_EQ(log.size(), 1); // typing alone posts nothing
    EXPECT_EQ(user.Text("Edit_FixCos"), "7");
    // Entering an empty text still sends Enter, so the handler logs "".
    user.Enter("Edit_FixCos", "");
    EXPECT_EQ(log.last(), "");
}

TEST_F(FiringRules, OneRowListTopIndexIsApartFromTheSelection)
{
    auto* list = Make<TListBox>("List_CosSign");
    // At 17 pixels high the list shows one row of the two.
    list->SetHeight(17);
    list->Items()->Add("Ind");
    list->Items()->Add("Cap");
    list->SetItemIndex(0);
    form->Show();
    // Lets pending events after Show run before the driver scrolls.
    QApplication::processEvents();
    UserDriver user(form.get());
    // Moving the top row to 1 leaves the selection at 0. Index 2 is past the two items and throws.
    user.ScrollTop("List_CosSign", 1);
    EXPECT_EQ(user.Top("List_CosSign"), 1);
    EXPECT_EQ(user.Index("List_CosSign"), 0);
    EXPECT_THROW(user.ScrollTop("List_CosSign", 2), DriverError);
    // Setting TopIndex from code reads back unchanged.
    list->SetTopIndex(0);
    EXPECT_EQ(list->TopIndex(), 0);
}

TEST_F(FiringRules, TabIndexCountsVisibleTabsAndOnlyTheUserFiresOnChange)
{
    auto* pages = Make<TPageControl>("PageControl1");
    std::vector<TTabSheet*> sheets;
    for (int i = 0; i < 4; ++i) {
        auto* sheet = new TTabSheet(form.get());
        sheet->SetName(QString("TabSheet%1").arg(i + 1));
        sheet->SetCaption(QString("Page %1").arg(i + 1));
        sheet->SetPageControl(pages);
        sheets.push_back(sheet);
    }
    auto* button = Make<TButton>("Btn_OnPage3", sheets[2]);
    button->OnClick = [&](TObject*) { log << "clicked"; };
    pages->OnChange = [&](TObject*) { log << QString("tab %1").arg(pages->TabIndex()); };
    // With sheet 2's tab hidden, the visible tabs are sheets 1, 3 and 4. Sheet 4 is therefore tab
    // index 2 but page index 3.
    sheets[1]->SetTabVisible(false);
    pages->SetActivePage(sheets[3]);
    form->Show();
    UserDriver user(form.get());
    EXPECT_EQ(user.Index("PageControl1"), 2);
    EXPECT_EQ(pages->ActivePageIndex(), 3);
    // Activating a page from code fires no OnChange.
    EXPECT_TRUE(log.isEmpty());

    EXPECT_THROW(user.Click("Btn_OnPage3"), DriverError); // its page is not shown
    user.ChooseTab("PageControl1", 1);                       // the second visible tab: sheet 3
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    user.Click("Btn_OnPage3");
    // The user's choice fires OnChange, which logs tab index 1.
    EXPECT_EQ(log, (QStringList{"tab 1", "clicked"}));
    // Only three tabs are visible, so tab index 3 is out of range.
    EXPECT_THROW(user.ChooseTab("PageControl1", 3), DriverError);
    EXPECT_TRUE(sheets[1]->Visible()); // a hidden tab's sheet keeps its own flag
}

TEST_F(FiringRules, DoubleClickOnATreeNodeSelectsItFirst)
{
    auto* tree = Make<TTreeView>("TreeView1");
    tree->SetBounds(0, 0, 150, 200);
    TTreeNode* root = tree->Items()->Add(nullptr, "Inverters");
    for (const char* id : {"ID:003", "ID:012"})
        tree->Items()->AddChild(root, id);
    // Expanded so the child nodes have rows the driver can reach.
    tree->FullExpand();
    // The handler reads Selected, so the log shows that each double click selected its node before
    // OnDblClick ran.
    tree->OnDblClick = [&](TObject*) { log << (tree->Selected() ? tree->Selected()->Text() : QString("none")); };
    form->Show();
    QApplication::processEvents();
    UserDriver user(form.get());
    user.DblClickNode("TreeView1", "ID:012");
    user.DblClickNode("TreeView1", "ID:003");
    EXPECT_EQ(log, (QStringList{"ID:012", "ID:003"}));
    // TreeItems lists the root first, then its children in the order they were added.
    EXPECT_EQ(user.TreeItems(), (QStringList{"Inverters", "ID:003", "ID:012"}));
    EXPECT_THROW(user.DblClickNode("TreeView1", "ID:099"), DriverError);
    // Item 2 is "ID:012"; deleting it leaves the root and one child.
    tree->Items()->Item(2)->Delete();
    EXPECT_EQ(tree->Items()->Count(), 2);
}

TEST_F(FiringRules, ClicksReachOnlyVisibleEnabledControls)
{
    auto* panel = Make<TPanel>("Group_Top");
    auto* button = Make<TSpeedButton>("OpenPort", panel);
    auto* label = Make<TLabel>("Label_Fold");
    auto* image = Make<TImage>("Image_SyncClock");
    // A speed button, a label and an image all take the driver's clicks.
    for (TControl* c : std::initializer_list<TControl*>{button, label, image})
        c->OnClick = [&, c](TObject*) { log << c->Name(); };
    form->Show();
    UserDriver user(form.get());
    user.Click("OpenPort");
    user.Click("Label_Fold");
    user.Click("Image_SyncClock");
    button->SetEnabled(false);
    // Being disabled, having a hidden parent, or being an unknown name each make Click throw, and
    // none of these adds to the log.
    EXPECT_THROW(user.Click("OpenPort"), DriverError);
    button->SetEnabled(true);
    panel->SetVisible(false);
    EXPECT_THROW(user.Click("OpenPort"), DriverError);
    EXPECT_THROW(user.Click("NoSuchControl"), DriverError);
    EXPECT_EQ(log, (QStringList{"OpenPort", "Label_Fold", "Image_SyncClock"}));
}

TEST_F(FiringRules, AClickBelongsToTheControlUnderTheMouseOnly)
{
    auto* panel = Make<TPanel>("Group_Status");
    auto* label = Make<TLabel>("Label_Status", panel);
    label->SetCaption("Status");
    auto* check = Make<TCheckBox>("Check_Alarm", panel);
    // Moved down so the check box does not overlap the label.
    check->SetTop(20);
    panel->OnClick = [&](TObject*) { log << "panel click"; };
    panel->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { log << "panel down"; };
    label->OnClick = [&](TObject*) { log << "label click"; };
    check->OnClick = [&](TObject*) { log << "check click"; };
    form->Show();
    UserDriver user(form.get());
    user.Click("Label_Status");
    user.Click("Check_Alarm");
    user.Click("Group_Status");
    // A click on a child reaches the child only, and the panel fires nothing. Clicking the panel
    // itself fires OnMouseDown before OnClick.
    EXPECT_EQ(log, (QStringList{"label click", "check click", "panel down", "panel click"}));
}

TEST_F(FiringRules, LeavingAnEditRunsOnExitExceptForASpeedButton)
{
    auto* edit = Make<TEdit>("Edit_StartID");
    edit->OnExit = [&](TObject*) { log << "exit " + edit->Text(); };
    edit->OnEnter = [&](TObject*) { log << "enter"; };
    auto* speed = Make<TSpeedButton>("OpenPort");
    speed->SetLeft(200);
    speed->OnClick = [&](TObject*) { log << "open"; };
    auto* button = Make<TButton>("Btn_ScanID");
    button->SetLeft(300);
    button->OnClick = [&](TObject*) { log << "scan"; };
    form->Show();
    UserDriver user(form.get());
    user.Type("Edit_StartID", "300");
    user.Click("OpenPort");
    user.Click("Btn_ScanID");
    // Trace: typing focuses the edit ("enter"). The speed button's click takes no focus, so no
    // exit fires. The button takes the focus, so "exit 300" comes before "scan".
    EXPECT_EQ(log, (QStringList{"enter", "open", "exit 300", "scan"}));
}

TEST_F(FiringRules, DraggingATitleMovesItsPanel)
{
    auto* page = Make<TScrollBox>("Scroll_Page1");
    page->SetBounds(0, 0, 600, 400);
    auto* panel = Make<TGroupBox>("Group_Output", page);
    panel->SetBounds(50, 50, 300, 120);
    auto* title = Make<TLabel>("Label_Output", panel);
    title->SetCaption("Output");
    title->SetBounds(10, 2, 0, 13);
    int downX = 0, downY = 0, pageMoves = 0;
    // The press point is kept in the title's own coordinates.
    title->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) { downX = x; downY = y; };
    title->OnMouseMove = [&](TObject*, TShiftState shift, int x, int y) {
        // Only moves with the left button held shift the panel; plain hovering does nothing.
        if (shift & ssLeft)
            panel->SetBounds(panel->Left() + x - downX, panel->Top() + y - downY, panel->Width(), panel->Height());
    };
    page->OnMouseMove = [&](TObject*, TShiftState, int, int) { ++pageMoves; };
    form->Show();
    UserDriver user(form.get());
    user.Drag("Label_Output", 5, 5, 45, 65, 4);
    // 90 and 110 are the starting 50, 50 plus 40 and 60, which are 45 − 5 and 65 − 5.
    EXPECT_EQ(panel->Left(), 90);
    EXPECT_EQ(panel->Top(), 110);
    EXPECT_EQ(pageMoves, 0); // the moves belonged to the title
    // A move over the page itself reaches the page's own handler.
    user.MouseMove("Scroll_Page1", 300, 300);
    EXPECT_EQ(pageMoves, 1);
}

// The wheel over a chooser scrolls the page and never changes the chooser; the keyboard still
// chooses on a focused box.
TEST_F(FiringRules, TheWheelScrollsThePageOverChoosersAndChangesNone)
{
    form->SetBounds(0, 0, 420, 320);
    auto* page = Make<TScrollBox>("Scroll_Page1");
    page->SetBounds(0, 0, 400, 300);
    auto* combo = Make<TComboBox>("Combo_Country", page);
    combo->SetStyle(csDropDownList);
    for (const char* s : {"Default", "Germany LV", "France"})
        combo->Items()->Add(s);
    combo->SetItemIndex(1);
    combo->SetBounds(20, 100, 145, 21);
    auto* edited = Make<TComboBox>("Combo_Calibration", page);
    edited->Items()->Add("0");
    edited->Items()->Add("1");
    edited->SetItemIndex(0);
    edited->SetBounds(20, 140, 145, 21);
    auto* check = Make<TCheckBox>("Check_ConstVolt", page);
    check->SetBounds(20, 180, 120, 17);
    auto* radio = Make<TRadioButton>("Radio_RemoteON", page);
    radio->SetBounds(20, 210, 120, 17);
    auto* bottom = Make<TLabel>("Label_Far", page);
    // A label at y 1500 makes the content taller than the 300-pixel box, so the page has room to
    // scroll.
    bottom->SetBounds(20, 1500, 60, 17);
    for (TComboBox* c : {combo, edited})
        c->OnChange = [&, c](TObject*) { log << "change " + c->Name(); };
    check->OnClick = [&](TObject*) { log << "check"; };
    radio->OnClick = [&](TObject*) { log << "radio"; };
    form->Show();
    UserDriver user(form.get());

    ASSERT_EQ(page->VertScrollPosition(), 0);
    // Each chooser gets the wheel down and then up. The page must scroll both ways, and no chooser
    // may change.
    for (const char* name : {"Combo_Country", "Combo_Calibration", "Check_ConstVolt", "Radio_RemoteON"}) {
        SCOPED_TRACE(name);
        user.Wheel(name, 1);
        EXPECT_GT(page->VertScrollPosition(), 0) << "the page did not scroll down";
        user.Wheel(name, -1);
        EXPECT_EQ(page->VertScrollPosition(), 0) << "the page did not scroll back";
    }
    // The log is joined into the message, so a failure shows which handlers fired.
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(edited->Text(), "0");
    EXPECT_FALSE(check->Checked());
    EXPECT_FALSE(radio->Checked());

    // A middle off the screen cannot be pointed at; a step count must be a number.
    EXPECT_THROW(user.Wheel("Label_Far", 1), DriverError);
    // A step count of "x" is rejected by the driver's validation.
    EXPECT_THROW(user.Validate("wheel", "Combo_Country", "x"), DriverError);

    // The keyboard chooses on the focused box as before.
    combo->SetFocus();
    user.PressKey("Combo_Country", VK_DOWN);
    // The Down key moves the choice from 1 to 2 and fires exactly one OnChange.
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(log, QStringList{"change Combo_Country"});
}

// A list that chooses a setting takes the wheel only once clicked, and gives it back to the page
// when the focus leaves it; a list that chooses nothing scrolls as it always did.
TEST_F(FiringRules, AChooserListTakesTheWheelOnlyAfterAClick)
{
    form->SetBounds(0, 0, 420, 320);
    auto* page = Make<TScrollBox>("Scroll_Page1");
    page->SetBounds(0, 0, 400, 300);
    auto* side = Make<TListBox>("List_CosRange", page);
    side->Items()->Add("Ind");
    side->Items()->Add("Cap");
    // A list 22 pixels high with 17-pixel items shows one row.
    side->SetItemHeight(17);
    side->SetBounds(20, 100, 50, 22);
    side->SetWheelAfterClick(true);
    // This local list box named log hides the fixture's QStringList member for the rest of the
    // test.
    auto* log = Make<TListBox>("List_Log", page);
    for (int k = 0; k < 20; ++k)
        log->Items()->Add(QString::number(k));
    log->SetBounds(200, 100, 100, 60);
    auto* edit = Make<TEdit>("Edit_FixCos", page);
    edit->SetBounds(100, 100, 60, 21);
    auto* bottom = Make<TLabel>("Label_Far", page);
    bottom->SetBounds(20, 1500, 60, 17);
    form->Show();
    UserDriver user(form.get());

    // Before any click the wheel goes to the page, and the list's top row stays at 0.
    user.Wheel("List_CosRange", 1);
    EXPECT_EQ(side->TopIndex(), 0);
    EXPECT_GT(page->VertScrollPosition(), 0) << "the page did not scroll";
    user.Wheel("List_CosRange", -1);
    EXPECT_EQ(page->VertScrollPosition(), 0);

    // Once clicked, the list takes the wheel: its top row moves to 1 and the page stays at 0.
    user.Click("List_CosRange");
    user.Wheel("List_CosRange", 1);
    EXPECT_EQ(side->TopIndex(), 1);
    EXPECT_EQ(page->VertScrollPosition(), 0) << "the page scrolled with the list";
    // The focus elsewhere: the wheel is the page's again.
    user.Click("Edit_FixCos");
    user.Wheel("List_CosRange", -1);
    // The wheel went to the page, which was already at the top, so the list's top row stays at 1.
    EXPECT_EQ(side->TopIndex(), 1);

    // Without wheel-after-click, the 20-item list in 60 pixels scrolls its own rows.
    user.Wheel("List_Log", 1);
    EXPECT_GT(log->TopIndex(), 0);
}

// A pick whose handler refuses it shows the item the box had; one taken stays.
TEST_F(FiringRules, ARefusedPickShowsTheItemBefore)
{
    auto* combo = Make<TComboBox>("Combo_Country");
    combo->SetStyle(csDropDownList);
    for (const char* s : {"Default", "Germany LV", "France"})
        combo->Items()->Add(s);
    combo->SetItemIndex(1);
    bool refuse = true;
    QStringList seen;
    // The handler sees the newly picked text before it refuses, so both picks record "France".
    combo->OnChange = [&](TObject*) {
        seen << combo->Text();
        if (refuse)
            combo->RefusePick();
    };
    form->Show();
    UserDriver user(form.get());
    user.Pick("Combo_Country", 2);
    // The kit's index, its text and the Qt widget's current index must all be back at item 1.
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "Germany LV");
    EXPECT_EQ(static_cast<QComboBox*>(combo->Handle())->currentIndex(), 1);
    refuse = false;
    user.Pick("Combo_Country", 2);
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(seen, (QStringList{"France", "France"}));
    // Outside a pick it does nothing.
    combo->RefusePick();
    EXPECT_EQ(combo->ItemIndex(), 2);
}

TEST_F(FiringRules, DropCloseAndEscapedExceptions)
{
    QStringList dropped;
    form->OnDropFiles = [&](TObject*, const QStringList& files) { dropped = files; };
    int closes = 0;
    form->OnClose = [&](TObject*, TCloseAction& action) {
        if (++closes == 1)
            action = caNone; // the first close is refused
    };
    auto* button = Make<TButton>("Btn_Fail");
    // The exception's text must reach the dialog service as a message box, and later clicks must
    // still work.
    button->OnClick = [](TObject*) { throw std::runtime_error("'abc' is not a valid integer value"); };
    auto* after = Make<TButton>("Btn_After");
    after->OnClick = [&](TObject*) { log << "after"; };
    form->Show();
    UserDriver user(form.get());

    // The dropped paths reach OnDropFiles as given.
    user.Drop({"/tmp/image.hex"});
    EXPECT_EQ(dropped, QStringList{"/tmp/image.hex"});

    user.Click("Btn_Fail");
    user.Click("Btn_After");
    EXPECT_EQ(dialogs.shown, QStringList{"'abc' is not a valid integer value"});
    EXPECT_EQ(log, QStringList{"after"});

    user.Close();
    // The first close was refused with caNone, so the form stays shown. The second close hides it.
    EXPECT_TRUE(form->Visible());
    user.Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(closes, 2);
}

TEST_F(FiringRules, TheFormSeesShortCutsBeforeTheFocusedControl)
{
    auto* edit = Make<TEdit>("Edit_Range");
    QStringList keys;
    edit->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { keys << QString("edit %1").arg(key); };
    // The form sees each key first. Marking F11 (122) handled keeps it from the edit, while Enter
    // (13) goes on to the edit.
    form->OnShortCut = [&](WORD key, TShiftState, bool& handled) {
        keys << QString("form %1").arg(key);
        handled = key == VK_F11;
    };
    form->Show();
    UserDriver user(form.get());
    user.PressKey("Edit_Range", VK_F11);
    user.PressKey("Edit_Range", VK_RETURN);
    EXPECT_EQ(keys, (QStringList{"form 122", "form 13", "edit 13"}));
}

TEST_F(FiringRules, DefaultAndCancelButtonsAnswerEnterAndEsc)
{
    auto* ok = Make<TButton>("Btn_OK");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = Make<TButton>("Btn_Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    Make<TEdit>("Edit_Value");
    // The driver is made before the form shows; ShowModal shows it.
    UserDriver user(form.get());
    int result = -1;
    // ShowModal blocks until it closes, so the key press is queued with a zero timer to run inside
    // the modal loop. Escape answers through the cancel button's mrCancel.
    QTimer::singleShot(0, [&] { user.PressKey("Edit_Value", VK_ESCAPE); });
    result = form->ShowModal();
    EXPECT_EQ(result, mrCancel);
    // Enter in the edit answers through the default button's mrOk.
    QTimer::singleShot(0, [&] { user.Enter("Edit_Value", "5"); });
    result = form->ShowModal();
    EXPECT_EQ(result, mrOk);
    EXPECT_FALSE(form->Visible());
}

TEST_F(FiringRules, TimerFiresFromTheEventLoop)
{
    // The timer is never enabled here, and it ticks anyway.
    auto* timer = new TTimer(form.get());
    timer->SetInterval(5);
    int ticks = 0;
    QEventLoop loop;
    timer->OnTimer = [&](TObject*) {
        if (++ticks == 3) {
            timer->SetEnabled(false);
            loop.quit();
        }
    };
    // Ticks arrive only while an event loop runs. This loop ends when the third tick disables the
    // timer and quits.
    loop.exec();
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer->Enabled());
}

} // namespace
