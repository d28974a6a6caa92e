// The main page of an inverter whose replies come late, always or now and then: every value it
// shows is the inverter's own, at any lateness, and one late one time in three fills its page.
#include "MonitorFixture.h"

#include "vcl/Controls.h"

#include <map>

namespace {

using namespace monitortest;

// The window on the "Monitor" folder with the demonstration inverter on a simulated bus that
// counts its delays on the program's own time, which runs fifty times faster than real time.
class LateInverterWindow : public MonitorHomeWindow {
protected:
    void SetUp() override
    {
        MonitorHomeWindow::SetUp();
        if (HasFatalFailure())
            return;
        vcl::SetTimeService(&time);
        std::string error;
        ASSERT_TRUE(bus.Start(&error)) << error;
        bus.SetClock([this] { return time.ProgramUs(); });
        time.settle = [this] { bus.WaitIdle(testsupport::kSettleMs); };
        bus.With(1, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
        OpenWindow();
    }
    void TearDown() override
    {
        time.settle = nullptr;
        window.reset();
        bus.Stop();
        MonitorHomeWindow::TearDown();
    }
    // Every label of the window that is shown, by name: its text.
    std::map<QString, QString> Labels() const
    {
        std::map<QString, QString> shown;
        for (int i = 0; i < window->ComponentCount(); ++i)
            if (auto* label = dynamic_cast<vcl::TLabel*>(window->Components(i)); label && !label->Name().isEmpty())
                shown[label->Name()] = label->Caption();
        return shown;
    }

    testsupport::HookedScaledTime time{0.02};
    invsim::Bus bus;
};

TEST_F(LateInverterWindow, ShowsOnlyItsOwnValuesAtAnyLateness)
{
    driver->PickText("Combo_SelectMode", "Monitor");
    driver->MouseDown("Radio_ComRS485");
    TForm_Main& w = *window;
    ASSERT_EQ(w.Link.OpenCom(QString::fromStdString(bus.Path())), 0);
    w.Link.LinkType = LinkRs485;
    w.Link.ResetLinkCounters();
    w.Link.ClearStop();
    w.ExeSelectInv(0);
    w.StopRequest = 0;
    w.PollCycleCount = 0;
    w.ScaleFactorsKnown = false;
    w.OpenPort->SetEnabled(false);
    w.ClosePort->SetEnabled(true);
    ASSERT_EQ(w.Link.SlaveId, 1);
    w.Link.IdFound[1] = 1;   // found by a scan: it answers its product ID
    // What the page shows of the inverter answering in time (the demonstration inverter's values
    // hold still while nothing but the polls runs).
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(w.PollCycle(), 0);
    const std::map<QString, QString> own = Labels();
    ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_EQ(Labels(), own) << "the page does not hold still without faults";
    // The values the polls write afresh each cycle: blanked, they come back.
    const auto blank = [&](const QStringList& names) {
        for (const QString& name : names)
            dynamic_cast<vcl::TLabel*>(w.FindComponent(name))->SetCaption(QString());
    };
    QStringList shown;
    for (const auto& [name, text] : own)
        if (name.startsWith("Label_") && text.contains(QRegularExpression("[0-9]")))
            shown << name;
    blank(shown);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(w.PollCycle(), 0);
    QStringList values;
    for (const QString& name : shown)
        if (driver->Text(name) == own.at(name))
            values << name;
    ASSERT_GT(values.size(), 20);

    struct Row { const char* fault; bool fills; };
    const Row rows[] = {
        {"delay:1450", false}, {"delay:1500", false}, {"delay:1600", false}, {"delay:3000", false},
        {"delay:1500%2", false}, {"delay:450%3", true}, {"delay:1500%3", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        invsim::Fault fault;
        ASSERT_TRUE(invsim::ParseFault(row.fault, fault));
        // The page as a fresh window shows it: nothing read yet.
        blank(values);
        bus.AddFault(1, fault);
        for (int cycle = 0; cycle < 4; ++cycle) {
            ASSERT_EQ(w.PollCycle(), 0);
            for (const QString& name : values) {
                const QString text = driver->Text(name);
                // A reader's own placeholder ("??", "." ...) carries no number.
                EXPECT_TRUE(text == own.at(name) || !text.contains(QRegularExpression("[0-9]")))
                    << name.toStdString() << " shows \"" << text.toStdString() << "\", its own is \""
                    << own.at(name).toStdString() << "\" (cycle " << cycle << ")";
            }
        }
        if (row.fills) {
            QStringList empty;
            for (const QString& name : values)
                if (driver->Text(name) != own.at(name))
                    empty << name;
            EXPECT_TRUE(empty.isEmpty()) << "not filled: " << empty.join(", ").toStdString();
        }
        // In time again: the page comes back whole.
        bus.ClearFaults(1);
        for (int cycle = 0; cycle < 2; ++cycle)
            ASSERT_EQ(w.PollCycle(), 0);
        for (const QString& name : values)
            EXPECT_EQ(driver->Text(name), own.at(name)) << name.toStdString() << " after the inverter answered in time again";
    }
}

} // namespace
