// Which link opens: the one chosen when Open was clicked. A link button clicked while a link is
// open or closes only chooses the next Open's link. And a Wi-Fi module nobody listens for says so once.
#include "MonitorFixture.h"

#include "tools/invsim/TcpModule.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace monitortest;

// A loopback port nothing listens on: bound once by the system's choice, then given up.
int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// When the link button is clicked: while the loop polls the open link, or right after Close
// while the loop is still in its wait (as a quick hand does).
enum class When { Open, Closing };

struct Switch {
    const char* mode;
    const char* from;   // the link open
    const char* to;     // the link button clicked
    When when;
};

int LinkTypeOf(const char* radio)
{
    const QByteArray r(radio);
    return r == "Radio_ComWifi" ? LinkWifi : r == "Radio_ComRS485" ? LinkRs485 : LinkSub1g;
}

class LinkChoice : public MonitorWindow, public ::testing::WithParamInterface<Switch> {
protected:
    void SetUp() override
    {
        MonitorWindow::SetUp();
        if (HasFatalFailure())
            return;
        std::string error;
        ASSERT_TRUE(module.Start(0, &error)) << error;
        module.With([](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
        qputenv("SUNVANE_WIFI_ADDRESS", QByteArray("127.0.0.1:") + QByteArray::number(module.Port()));
    }
    void TearDown() override
    {
        qputenv("SUNVANE_WIFI_ADDRESS", "127.0.0.1:9");
        MonitorWindow::TearDown();
        module.Stop();
    }
    // Polled frames of a link's peer so far (the radio adapter and the RS-485 bus share the
    // simulator's terminal).
    std::size_t FramesOf(int link) const { return link == LinkWifi ? module.Frames().size() : bus.Frames().size(); }
    invsim::TcpModule module;
};

// A link button clicked while a link is open or closing only chooses the link of the next
// Open: the open link goes on polling and closes as itself, nothing is opened until the next
// Open, and that Open opens the link then chosen.
TEST_P(LinkChoice, ALinkButtonClickedWhileALinkIsOpenWaitsForTheNextOpen)
{
    const Switch s = GetParam();
    const int from = LinkTypeOf(s.from);
    const int to = LinkTypeOf(s.to);
    TForm_Main& w = *window;
    Prepare(s.mode);
    driver->MouseDown(QString::fromLatin1(s.from));
    bool clicked = false;
    std::size_t toFramesAtClick = 0, fromFramesAtClick = 0;
    int linkBeforeClose = LinkNone;
    const auto clickTo = [&] {
        clicked = true;
        toFramesAtClick = FramesOf(to);
        fromFramesAtClick = FramesOf(from);
        driver->MouseDown(QString::fromLatin1(s.to));
    };
    time.hook = [&] {
        if (w.StopRequest != 0 || w.PollCycleCount < 1)
            return;
        if (s.when == When::Closing) {
            linkBeforeClose = w.Link.LinkType;
            driver->Click("ClosePort");
            clickTo();
        } else if (!clicked) {
            clickTo();
        } else if (FramesOf(from) >= fromFramesAtClick + 3 || FramesOf(to) > toFramesAtClick) {
            // The open link polled on after the click (or the other one was polled); then Close.
            linkBeforeClose = w.Link.LinkType;
            driver->Click("ClosePort");
        }
    };
    driver->Click("OpenPort");
    time.hook = nullptr;
    const std::size_t busFrames = bus.Frames().size();
    const std::size_t moduleFrames = module.Frames().size();
    const int accepted = module.Accepted();

    ASSERT_TRUE(clicked);
    EXPECT_EQ(linkBeforeClose, from) << "the link switched while it was open";
    if (s.when == When::Open) {
        EXPECT_GT(FramesOf(from), fromFramesAtClick) << "the open link was not polled after the click";
    }
    if (to != from && (to == LinkWifi || from == LinkWifi)) {
        EXPECT_EQ(FramesOf(to), toFramesAtClick) << "the link clicked was polled before the next Open";
    }
    EXPECT_TRUE(w.OpenPort->Enabled());
    EXPECT_FALSE(w.ClosePort->Enabled());
    EXPECT_EQ(w.Link.LinkType, from) << "another link was opened after the one closed";
    EXPECT_FALSE(w.Link.Com.IsOpen()) << "a port is open with no Open clicked";
    EXPECT_FALSE(w.Link.Tcp.Connected(KivClient::kLinkSlot)) << "a connection is open with no Open clicked";
    EXPECT_TRUE(driver->Checked(QString::fromLatin1(s.to)));

    // The next Open opens the link chosen (closed again as soon as it polls).
    bool opened = false;
    time.hook = [&] {
        if (!w.PollRunning || w.StopRequest != 0)
            return;
        opened = opened || (w.Link.LinkType == to && (w.Link.LinkType == LinkWifi || w.Link.Com.IsOpen()));
        if (w.PollCycleCount >= 1 || (opened && w.Link.LinkType == LinkSub1g))
            driver->Click("ClosePort");
    };
    driver->Click("OpenPort");
    time.hook = nullptr;
    EXPECT_TRUE(opened) << "the link chosen was not opened";
    if (to == LinkRs485) {
        EXPECT_GT(bus.Frames().size(), busFrames) << "the bus was not polled";
    }
    if (to == LinkWifi) {
        EXPECT_GT(module.Frames().size(), moduleFrames) << "the module was not polled";
    }
    EXPECT_GE(module.Accepted(), accepted);
    EXPECT_TRUE(w.OpenPort->Enabled());
}

// Each link button is the one clicked once while a link polls and once while it closes.
INSTANTIATE_TEST_SUITE_P(Switches, LinkChoice,
                         ::testing::Values(Switch{"Monitor", "Radio_ComRS485", "Radio_ComWifi", When::Open},
                                           Switch{"Monitor", "Radio_ComWifi", "Radio_ComRS485", When::Open},
                                           Switch{"SuperHero", "Radio_ComRS485", "Radio_ComSub1g", When::Open},
                                           Switch{"Monitor", "Radio_ComRS485", "Radio_ComWifi", When::Closing},
                                           Switch{"Monitor", "Radio_ComWifi", "Radio_ComRS485", When::Closing},
                                           Switch{"SuperHero", "Radio_ComRS485", "Radio_ComSub1g", When::Closing}),
                         [](const ::testing::TestParamInfo<Switch>& info) {
                             return std::string(info.param.from + 9) + "To" + (info.param.to + 9) +
                                    (info.param.when == When::Open ? "WhileOpen" : "WhileClosing");
                         });

// A module address with nothing listening: the user is told once, with the address, while the
// loop goes on trying; status panel 4 shows the link's state.
TEST_F(MonitorWindow, AWifiModuleThatCannotBeReachedIsSaidOnceWithItsAddress)
{
    TForm_Main& w = *window;
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    qputenv("SUNVANE_WIFI_ADDRESS", QByteArray("127.0.0.1:") + QByteArray::number(port));
    driver->PickText("Combo_SelectMode", "Monitor");
    driver->MouseDown("Radio_ComWifi");
    QString status;
    time.hook = [&] {
        if (w.Link.ConnectErrors >= 6 && w.StopRequest == 0) {
            status = w.StatusText(4);
            driver->Click("ClosePort");
        }
    };
    driver->Click("OpenPort");
    time.hook = nullptr;
    qputenv("SUNVANE_WIFI_ADDRESS", "127.0.0.1:9");

    const QString said = QStringLiteral("Wi-Fi module at 127.0.0.1:%1 cannot be reached").arg(port);
    EXPECT_EQ(dialogs.shown, QStringList{said});
    EXPECT_EQ(status, "Wi-Fi No Connection");
    EXPECT_EQ(w.StatusText(4), "Wi-Fi Close");
    EXPECT_TRUE(w.OpenPort->Enabled());

    // Each Open says it again, once.
    dialogs.shown.clear();
    qputenv("SUNVANE_WIFI_ADDRESS", QByteArray("127.0.0.1:") + QByteArray::number(port));
    time.hook = [&] {
        if (w.Link.ConnectErrors >= 3 && w.StopRequest == 0)
            driver->Click("ClosePort");
    };
    driver->Click("OpenPort");
    time.hook = nullptr;
    qputenv("SUNVANE_WIFI_ADDRESS", "127.0.0.1:9");
    EXPECT_EQ(dialogs.shown, QStringList{said});
}

// AC layout 2 (the grid-tied mode's three AC phase panels): the main page's total output power
// is the inverter's.
TEST_F(MonitorWindow, TotalOutputPowerIsShownInAcLayoutTwo)
{
    TForm_Main& w = *window;
    bus.SetInput(1, 49152, 1234);
    Prepare("GridTied");
    ASSERT_EQ(w.AcLayout, 2);
    ASSERT_TRUE(w.GroupPanel("Group_GetAC1")->Visible());
    ASSERT_TRUE(w.GroupPanel("Group_TotalPower")->Visible());
    OpenWithoutLoop();
    for (int cycle = 0; cycle < 2; ++cycle)
        ASSERT_EQ(w.PollCycle(), 0);
    ASSERT_TRUE(w.ScaleFactorsKnown);
    EXPECT_EQ(Text("Label_TotalOutputPower"), QString::number(1234 * w.PowerMultiplier) + " W");
}

} // namespace
