// A Wi-Fi module that sends every answer once more 300 ms after it (and answers 300 ms after each
// request): the copy of one read's answer comes in the next read's wait, ahead of that read's
// own answer, which then comes after the wait. The version labels, read once every ten cycles,
// show only the inverter's own values, never the answer of the register read before them.
#include "MonitorFixture.h"

#include "tools/invsim/TcpModule.h"
#include "wireless/WirelessSupport.h"

#include <QRegularExpression>

namespace {

using namespace monitortest;

// The module's faults, and whether the label must come to show the module's own version within
// the session (the read not taken is made again in the next cycle).
struct RepeatingCase {
    const char* name;
    const char* faults;
    bool readAgain;
};

const RepeatingCase kRepeatingCases[] = {
    // The device type's answer (the read before the version's) sent again into the version's
    // wait, the version's own answer coming after the wait: once.
    {"DeviceTypesCopyInTheVersionsWait", "twice:300:300@25338/1 delay:300@60673/1", true},
    // Every answer 300 ms after its request and once more 300 ms later, all session long.
    {"EveryAnswerTwice", "twice:300:300", false},
};

void PrintTo(const RepeatingCase& c, std::ostream* os) { *os << c.faults; }

class RepeatingModuleWindow : public MonitorHomeWindow, public ::testing::WithParamInterface<RepeatingCase> {
protected:
    void SetUp() override
    {
        MonitorHomeWindow::SetUp();
        if (HasFatalFailure())
            return;
        vcl::SetTimeService(&time);
        std::string error;
        ASSERT_TRUE(module.Start(0, &error)) << error;
        // The module counts its delays on the program's own time, and each step of the program's
        // waits lets it answer what is due first: the copies fall where they fall on a real line,
        // whatever the machine's load.
        module.SetClock([this] { return time.ProgramUs(); });
        time.settle = [this] { module.WaitIdle(testsupport::kSettleMs); };
        module.With([](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
        address = std::make_unique<wireless::WifiAddressScope>(wireless::Loopback(module.Port()));
        OpenWindow();
    }
    void TearDown() override
    {
        time.hook = nullptr;
        time.settle = nullptr;
        window.reset();
        module.Stop();
        address.reset();
        MonitorHomeWindow::TearDown();
    }

    testsupport::HookedScaledTime time{0.02};
    invsim::TcpModule module{255};
    std::unique_ptr<wireless::WifiAddressScope> address;
};

TEST_P(RepeatingModuleWindow, TheSub1GVersionNeverShowsTheRegisterReadBeforeIt)
{
    const RepeatingCase& c = GetParam();
    for (const QString& text : QString::fromLatin1(c.faults).split(' ', Qt::SkipEmptyParts)) {
        invsim::Fault fault;
        ASSERT_TRUE(invsim::ParseFault(text.toStdString(), fault)) << text.toStdString();
        module.AddFault(fault);
    }
    driver->PickText("Combo_SelectMode", "Monitor");
    driver->MouseDown("Radio_ComWifi");
    TForm_Main& w = *window;
    // Its own version (V1.02), or no number while it is not read; the device type's word
    // (0x2105, the register read just before it) would show as "V33.05".
    const QString own = QStringLiteral("V1.02");
    QStringList wrong;
    // Three cycles: the version group is read in the first, and again in the next when a read
    // of it was not taken (otherwise only in the tenth).
    constexpr int kCycles = 3;
    time.hookDeadlineMs = testsupport::kEndMs;
    time.hook = [&] {
        const QString text = driver->Text("Label_Sub1G_Rev");
        if (text != own && text.contains(QRegularExpression("[0-9]")) && (wrong.isEmpty() || wrong.back() != text))
            wrong << text;
        if (w.PollCycleCount >= kCycles && w.StopRequest == 0)
            driver->Click("ClosePort");
    };
    driver->Click("OpenPort");
    time.hook = nullptr;
    EXPECT_TRUE(wrong.isEmpty()) << "Label_Sub1G_Rev showed " << wrong.join(", ").toStdString();
    const QString last = driver->Text("Label_Sub1G_Rev");
    if (c.readAgain)
        EXPECT_EQ(last.toStdString(), own.toStdString());
    else
        EXPECT_TRUE(last == own || !last.contains(QRegularExpression("[0-9]"))) << last.toStdString();
}

std::string RepeatingCaseName(const ::testing::TestParamInfo<RepeatingCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Module, RepeatingModuleWindow, ::testing::ValuesIn(kRepeatingCases), RepeatingCaseName);

// On RS-485 the version's own answer, coming after its wait, is found only as the next reader's
// request goes out: the version's read is withdrawn then, and the version group is read again at
// once, so that the device type's value it showed does not stay until the group's next turn.
class RepeatingInverterWindow : public MonitorHomeWindow {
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
        time.hook = nullptr;
        time.settle = nullptr;
        window.reset();
        bus.Stop();
        MonitorHomeWindow::TearDown();
    }

    testsupport::HookedScaledTime time{0.02};
    invsim::Bus bus;
};

TEST_F(RepeatingInverterWindow, AVersionReadWithdrawnIsReadAgainAtOnce)
{
    for (const char* text : {"twice:100@25338/1", "delay:40@60673/1"}) {
        invsim::Fault fault;
        ASSERT_TRUE(invsim::ParseFault(text, fault)) << text;
        bus.AddFault(1, fault);
    }
    driver->PickText("Combo_SelectMode", "Monitor");
    driver->MouseDown("Radio_ComRS485");
    driver->Type("Combo_COM", QString::fromStdString(bus.Path()));
    TForm_Main& w = *window;
    QStringList atCycleEnd;
    int cycle = 0;
    time.hookDeadlineMs = testsupport::kEndMs;
    time.hook = [&] {
        if (w.PollCycleCount > cycle) {
            cycle = w.PollCycleCount;
            atCycleEnd << driver->Text("Label_Sub1G_Rev");
        }
        if (w.PollCycleCount >= 2 && w.StopRequest == 0)
            driver->Click("ClosePort");
    };
    driver->Click("OpenPort");
    time.hook = nullptr;
    // Withdrawn in the first cycle and read again within it.
    EXPECT_TRUE(driver->Lines("List_Event").join("\n").contains("ID 1: more came after its reply: the reply is not taken"));
    ASSERT_FALSE(atCycleEnd.isEmpty());
    for (const QString& text : atCycleEnd)
        EXPECT_EQ(text.toStdString(), "V1.02");
}

// The first read of a reader run only every few cycles withdrawn (a copy of its answer found as
// the reader's next request goes out): the reader is run again within the same cycle, its first
// read included, rather than at its next turn.
TEST_F(RepeatingInverterWindow, AWithdrawnFirstReadOfAFewCycleReaderIsReadAgainAtOnce)
{
    constexpr int kProtocolRegister = 802;   // the version group's first read
    invsim::Fault fault;
    ASSERT_TRUE(invsim::ParseFault("repeat:55@802/1", fault));
    bus.AddFault(1, fault);
    driver->PickText("Combo_SelectMode", "Monitor");
    driver->MouseDown("Radio_ComRS485");
    driver->Type("Combo_COM", QString::fromStdString(bus.Path()));
    TForm_Main& w = *window;
    const auto protocolReads = [&] {
        int n = 0;
        for (const auto& f : bus.Frames())
            n += f.bytes.size() == 8 && f.bytes[1] == 3 && (f.bytes[2] << 8 | f.bytes[3]) + 1 == kProtocolRegister ? 1 : 0;
        return n;
    };
    int inFirstCycle = -1;
    time.hookDeadlineMs = testsupport::kEndMs;
    time.hook = [&] {
        if (w.PollCycleCount >= 1 && inFirstCycle < 0)
            inFirstCycle = protocolReads();
        if (w.PollCycleCount >= 2 && w.StopRequest == 0)
            driver->Click("ClosePort");
    };
    driver->Click("OpenPort");
    time.hook = nullptr;
    EXPECT_TRUE(driver->Lines("List_Event").join("\n").contains("ID 1: more came after its reply: the reply is not taken"));
    EXPECT_EQ(inFirstCycle, 2);
}

} // namespace
