// The serial line lost (or the link closed) on the upgrade page while a boot-loader exchange,
// a pause of the run or the page's own scan is under way: the window says so once, the saved log
// names the cause, status panel 4 no longer says the port is open, and "Upgrade" waits for a new
// survey. Also what the survey concludes from one missed reply, and loads with no link open.
#include "e2e_monitor/MonitorFixture.h"
#include "e2e_upgrade/UpgradeRunSupport.h"

#include "app/Mymessage.h"
#include "support/HookedTime.h"
#include "upgrade/Upgrade.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

using namespace monitortest;

namespace {

using namespace upgraderun;

// Inverter `id` on the bus due for the shipped images (product ID 10, hardware 1.02, software
// 3.03) with a boot loader of this version.
void DueForTheImage(invsim::Bus& bus, int id, int bootVersion)
{
    bus.With(id, [&](invsim::Inverter& inv) {
        invsim::LoadDemoInverter(inv);
        inv.SetProductId(10);
        inv.Boot().version = bootVersion;
        inv.Boot().hardware[1] = {1, 2};
        inv.Boot().software[1] = {3, 3};
    });
}

// Boot-loader requests with this command to inverter `id` among the bus's frames from `from` on.
int BootRequests(const invsim::Bus& bus, int id, int command, std::size_t from)
{
    const auto frames = bus.Frames();
    int n = 0;
    for (std::size_t k = from; k < frames.size(); ++k) {
        const invsim::Bytes& b = frames[k].bytes;
        n += b.size() >= 8 && b[0] == id && b[1] == 0x00 && b[2] == 0xFF && b[3] == 0xFF && b[5] == command;
    }
    return n;
}

class LostLineTest : public MonitorHomeWindow {
protected:
    void SetUp() override
    {
        MonitorHomeWindow::SetUp();
        if (HasFatalFailure())
            return;
        vcl::SetDialogService(&images);
        vcl::SetTimeService(&time);
        std::string error;
        ASSERT_TRUE(bus.Start(&error)) << error;
        time.settle = [this] { Settle(); };
        OpenWindow();
        result = std::make_unique<TForm_Message>();
    }
    void TearDown() override
    {
        time.hook = nullptr;
        time.settle = nullptr;
        window.reset();
        result.reset();
        bus.Stop();
        MonitorHomeWindow::TearDown();
    }
    // After every blocking pause and pumped wait: the bus has answered what it was sent, then the
    // test's action at that moment, once (`when` is looked at until it holds).
    void Settle()
    {
        bus.WaitIdle(testsupport::kSettleMs);
        if (when && !acted && when()) {
            acted = true;
            action();
        }
    }
    void ActWhen(std::function<bool()> moment, std::function<void()> act)
    {
        acted = false;
        when = std::move(moment);
        action = std::move(act);
        time.hook = [this] { Settle(); };
    }
    void StopActing()
    {
        time.hook = nullptr;
        when = nullptr;
    }
    // Polling on the bus, then the upgrade page; the load button rescans IDs 1 to `last`.
    void OpenPage(int last = 1)
    {
        TForm_Main& w = *window;
        driver->PickText("Combo_SelectMode", "Monitor");
        driver->MouseDown("Radio_ComRS485");
        driver->Type("Combo_COM", QString::fromStdString(bus.Path()));
        time.hook = [&] {
            if (w.PollCycleCount >= 1 && w.FirmwarePageFlag == 0)
                driver->Click("Image_Firmware");
        };
        driver->Click("OpenPort");
        time.hook = nullptr;
        ASSERT_EQ(w.PageControl->ActivePage(), w.Tab_Firmware);
        driver->Type("Edit_EndID", QString::number(last));
    }
    // An image through the load button: the rescan, the image, the survey.
    void Load(const char* file)
    {
        images.answers << kData + QLatin1String(file);
        driver->Click("Btn_LoadHEX");
    }
    // "Upgrade" clicked; the result window is closed as soon as it shows, and what was said and
    // saved by then is kept.
    void StartRun()
    {
        resultLabels.clear();
        saidByResult.clear();
        savedByResult.clear();
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!result->Visible())
                return;
            resultLabels << result->Label1->Caption() << result->Label2->Caption();
            statusByResult = driver->Status(4);
            saidByResult = images.shown;
            for (const QString& name : QDir(home.path() + "/UpgradeLog").entryList(QDir::Files)) {
                QFile file(home.path() + "/UpgradeLog/" + name);
                savedByResult << (file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString());
            }
            driver->Click("BitBtn1");
        });
        watch.start();
        driver->Click("Btn_UpgradeStart");
    }
    // Status panel 4 as each message box and the result window came up.
    QStringList StatusAlongside() const { return images.seenAlongside; }
    QStringList UpgradeLog() const
    {
        QStringList lines;
        for (int i = 0; i < window->List_UpgradeEvent->Lines()->Count(); ++i)
            lines << window->List_UpgradeEvent->Lines()->Strings(i);
        return lines;
    }
    QStringList SurveyRow(int row) const
    {
        QStringList cells;
        for (int col = 0; col < window->Grid_Dev->ColCount(); ++col)
            cells << window->Grid_Dev->Cells(col, row);
        return cells;
    }
    // Block frames of either programming mode among the bus's frames from `from` on.
    int BlocksSent(std::size_t from) const
    {
        const auto frames = bus.Frames();
        int n = 0;
        for (std::size_t k = from; k < frames.size(); ++k) {
            const invsim::Bytes& b = frames[k].bytes;
            n += b.size() > 6 && b[1] == 0xE0 && b[2] == 0xFF && (b[5] == 0x10 || b[5] == 0x20);
        }
        return n;
    }

    testsupport::Hooked<PausesScaled> time{0.02};
    ImageDialogs images;
    invsim::Bus bus;
    std::unique_ptr<TForm_Message> result;
    std::function<bool()> when;
    std::function<void()> action;
    bool acted = false;
    QStringList resultLabels;
    QString statusByResult;      // status panel 4 as the result window came up
    QStringList saidByResult;    // message boxes shown until the result window came up
    QStringList savedByResult;   // the upgrade log files on the disk by then
};

} // namespace

// The line goes away in the survey of a load, at moments of a programming run where different
// exchanges notice it first (a handshake's read, the first read of the block step after the
// pause that follows Select Bank, a block's write, the drain after every nine blocks, a step's
// first read), and in the middle of the page's "Scan ID";
// Close during that scan is the last case. Each is told once, as on the main pages: the message (before the result window
// of a run), "Procedure Stop: Link lost" in the log and in the saved log, status panel 4 showing
// the port closed (from the run's message on), and "Upgrade" disabled until a survey on a link opened again.
namespace {

enum class LostDuring { Load, Run, Scan, CloseScan };
struct LostAt {
    const char* name;
    int bootVersion;   // 3: the broadcast run; 2: the run of one old-style loader
    LostDuring does;
};
// Each moment a test of its own, so that they run side by side.
const LostAt kLostAt[] = {
    {"SurveySerialNumbersReply", 3, LostDuring::Load},
    {"BootModeHandshakesReply", 3, LostDuring::Run},
    {"SelectBanksReply", 3, LostDuring::Run},
    {"PauseAfterSelectBank", 3, LostDuring::Run},
    {"PauseAfterSelectBankOldStyleLoader", 2, LostDuring::Run},
    {"BlockWrites", 3, LostDuring::Run},
    // The read that empties the line after every nine blocks.
    {"DrainAfterNineBlocks", 3, LostDuring::Run},
    // The read that empties the line as a step starts (Select Bank, after the pause that follows
    // Select Processor).
    {"StartOfSelectBank", 3, LostDuring::Run},
    {"ScanIdAtId2", 3, LostDuring::Scan},
    {"CloseDuringScanIdAtId2", 3, LostDuring::CloseScan},
};

class LostLineAt : public LostLineTest, public ::testing::WithParamInterface<int> {
protected:
    // When the line goes (or Close comes), by the bus's frames from `from` on.
    std::function<bool(std::size_t from)> Moment(int k)
    {
        const auto logHas = [this](const char* line) {
            return [this, line](std::size_t) { return UpgradeLog().contains(line); };
        };
        const auto sent = [this](int id, int command) {
            return [this, id, command](std::size_t from) { return BootRequests(bus, id, command, from) > 0; };
        };
        switch (k) {
        case 0: return sent(1, 0x01);
        case 1: return sent(1, 0x05);
        case 2: return sent(1, 0x12);
        case 3:
        case 4: return logHas("   ID1: Bank select OK");
        case 5: return [this](std::size_t from) { return BlocksSent(from) >= 3; };
        case 6: return [this](std::size_t from) { return BlocksSent(from) >= 9; };
        case 7:
            return [this](std::size_t) {
                return !UpgradeLog().filter(QRegularExpression("^   ID:1 Select Processor \\d+ OK$")).isEmpty();
            };
        default: return sent(2, 0x00);
        }
    }
};

} // namespace

TEST_P(LostLineAt, ALostLineIsToldWhereverItIsLost)
{
    const LostAt& c = kLostAt[GetParam()];
    const auto moment = Moment(GetParam());
    DueForTheImage(bus, 1, c.bootVersion);
    OpenPage();
    const auto arm = [&] {
        images.TakeShown();
        const std::size_t from = bus.Frames().size();
        ActWhen([&moment, from] { return moment(from); }, [&] {
            if (c.does == LostDuring::CloseScan)
                driver->Click("ClosePort");
            else
                bus.Stop();   // the line goes away under the program
        });
    };
    if (c.does == LostDuring::Load)
        arm();
    Load("linear32_crlf.hex");
    if (c.does != LostDuring::Load) {
        ASSERT_TRUE(driver->Enabled("Btn_UpgradeStart")) << Joined(UpgradeLog());
        arm();
    }
    if (c.does == LostDuring::Run) {
        images.alongside = [this] { return driver->Status(4); };
        StartRun();
    } else if (c.does != LostDuring::Load) {
        driver->Type("Edit_StartID", "1");
        driver->Type("Edit_EndID", "3");
        driver->Click("Btn_ScanID");
    }
    StopActing();
    ASSERT_TRUE(acted) << Joined(UpgradeLog());
    const QString cause = c.does == LostDuring::CloseScan ? "Link closed" : "Link lost";
    const char* work = c.does == LostDuring::Load  ? "the image load"
                       : c.does == LostDuring::Run ? "the programming run"
                                             : "the scan";
    const QString stopped = cause + ": " + work + " was stopped before it completed";
    EXPECT_EQ(images.TakeShown(), QStringList{stopped});   // said once
    EXPECT_EQ(driver->Status(4), "COM Close");
    EXPECT_TRUE(window->OpenPort->Enabled());
    EXPECT_FALSE(driver->Enabled("Btn_UpgradeStart"));
    if (c.does != LostDuring::Run)
        return;
    EXPECT_EQ(resultLabels, QStringList({"Failed", ""}));
    EXPECT_EQ(saidByResult, QStringList{stopped});
    // The link shows closed while the window says why the run failed, not only after.
    EXPECT_EQ(StatusAlongside(), QStringList{"COM Close"});
    EXPECT_EQ(statusByResult, "COM Close");
    const QStringList log = UpgradeLog();
    EXPECT_TRUE(log.contains("Procedure Stop: Link lost")) << Joined(log);
    EXPECT_FALSE(log.contains("Procedure Stop")) << Joined(log);
    ASSERT_EQ(savedByResult.size(), 1);
    EXPECT_TRUE(savedByResult.first().contains("Procedure Stop: Link lost"));
    EXPECT_TRUE(savedByResult.first().contains(stopped));
}

INSTANTIATE_TEST_SUITE_P(Moments, LostLineAt, ::testing::Range(0, static_cast<int>(std::size(kLostAt))),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kLostAt[info.param].name); });

// Close while the survey is between two inverters (the first read whole, the second not yet
// asked): no further inverter is asked or said to be, and the load says it was stopped.
TEST_F(LostLineTest, CloseBetweenTwoInvertersOfTheSurvey)
{
    DueForTheImage(bus, 1, 3);
    DueForTheImage(bus, 2, 3);
    OpenPage(2);
    const std::size_t from = bus.Frames().size();
    // The software version is the last request of an inverter's turn: Close as its reply is in.
    ActWhen([&] { return BootRequests(bus, 1, 0x04, from) > 0; }, [&] { driver->Click("ClosePort"); });
    Load("linear32_crlf.hex");
    StopActing();
    ASSERT_TRUE(acted);
    EXPECT_EQ(images.TakeShown(), QStringList{"Link closed: the image load was stopped before it completed"});
    const QStringList log = UpgradeLog();
    EXPECT_TRUE(log.contains("ID1: Getting Information")) << Joined(log);
    EXPECT_TRUE(log.filter("ID2: Getting Information").isEmpty()) << Joined(log);
    EXPECT_EQ(BootRequests(bus, 2, 0x01, from), 0);
    EXPECT_EQ(SurveyRow(1).mid(4), (QStringList{"Normal", "SV5000TL-E", "SV5K20A123456", "10", "V03", "1.02", "3.03"}));
    EXPECT_EQ(SurveyRow(2).at(10), QString());
    EXPECT_FALSE(driver->Enabled("Btn_UpgradeStart"));
    EXPECT_EQ(driver->Status(4), "COM Close");
}

// The survey's mode read of a running inverter whose first reply goes missing: it is asked again
// and shows "Normal", not "Boot" (which would decide how it is programmed).
TEST_F(LostLineTest, OneMissedModeReplyIsAskedAgain)
{
    DueForTheImage(bus, 1, 3);
    OpenPage();
    invsim::Fault missed{invsim::FaultKind::Silence};
    missed.times = 1;
    missed.reg = 802;
    bus.AddFault(1, missed);
    const std::size_t from = bus.Frames().size();
    Load("linear32_crlf.hex");
    int modeReads = 0;
    const auto frames = bus.Frames();
    for (std::size_t k = from; k < frames.size(); ++k) {
        const invsim::Bytes& b = frames[k].bytes;
        modeReads += b.size() == 8 && b[0] == 1 && b[1] == 3 && (b[2] << 8 | b[3]) == 801;
    }
    EXPECT_EQ(modeReads, 2);
    EXPECT_EQ(SurveyRow(1).at(4), "Normal");
    EXPECT_TRUE(driver->Enabled("Btn_UpgradeStart"));
    EXPECT_EQ(UpgradeEngine().InvSelected[1], 1);
}

// After Close, a load through the button or by a drop is refused because no link is open, and
// for that alone: nothing is rescanned, nothing else is said, and the path box keeps naming the
// image the page shows.
TEST_F(LostLineTest, NoLoadWithoutALink)
{
    DueForTheImage(bus, 1, 3);
    OpenPage();
    Load("linear32_crlf.hex");
    ASSERT_TRUE(driver->Enabled("Btn_UpgradeStart")) << Joined(UpgradeLog());
    const QString path = driver->Text("Edit_HEXPath");
    const QString firstRow = window->Grid_HEX->Cells(1, 1);
    driver->Click("ClosePort");
    ASSERT_TRUE(window->OpenPort->Enabled());
    images.TakeShown();
    const std::size_t frames = bus.Frames().size();
    images.answers << kData + "linear16_lf.hex";
    driver->Click("Btn_LoadHEX");
    EXPECT_EQ(images.TakeShown(), QStringList{"Please Connect to Inverters first"});
    EXPECT_EQ(driver->Text("Edit_HEXPath"), path);
    driver->Drop({kData + "segment16.hex"});
    EXPECT_EQ(images.TakeShown(), QStringList{"Please Connect to Inverters first"});
    EXPECT_EQ(driver->Text("Edit_HEXPath"), path);
    EXPECT_EQ(window->Grid_HEX->Cells(1, 1), firstRow);
    EXPECT_EQ(bus.Frames().size(), frames);
}
