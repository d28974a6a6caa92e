// Firmware over the RS-485 bus on the real main window against the simulated boot loaders: the
// survey that fills the inverter grid, a run that programs an old-style loader on its own and
// two new-style loaders by broadcast, and what the loaders' faults do to a run.
#include "e2e_monitor/MonitorFixture.h"
#include "e2e_upgrade/UpgradeRunSupport.h"

#include "app/Mymessage.h"
#include "support/FileFaults.h"
#include "support/HookedTime.h"
#include "support/Paths.h"
#include "support/PeerProcess.h"
#include "tools/invsim/BootLoader.h"
#include "upgrade/HexGrid.h"
#include "upgrade/Upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QWidget>
#include <QTimer>
#include <QTemporaryDir>

using namespace monitortest;

namespace {

using namespace upgraderun;

// The image's own identity (tests/upgrade/data: product ID 10, processor 1, hardware 1.02,
// software 3.04): an inverter that runs 3.03 on that hardware is due for it.
void MakeDue(invsim::Inverter& inv, int bootVersion)
{
    invsim::LoadDemoInverter(inv);
    inv.SetProductId(10);
    invsim::BootLoaderState& b = inv.Boot();
    b.version = bootVersion;
    b.hardware[1] = {1, 2};
    b.software[1] = {3, 3};
}

class SerialRunTest : public MonitorHomeWindow {
protected:
    void SetUp() override
    {
        MonitorHomeWindow::SetUp();
        if (HasFatalFailure())
            return;
        vcl::SetDialogService(&images);
        // A run's fixed pauses shrink; its waits for replies keep their length and end only
        // once the simulated bus has answered what it was sent.
        vcl::SetTimeService(&time);
        std::string error;
        ASSERT_TRUE(bus.Start(&error)) << error;
        time.settle = [this] { bus.WaitIdle(testsupport::kSettleMs); };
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
    // Polling on the bus, then the upgrade page, and the image through the load button (which
    // rescans IDs 1 to `last` and surveys the inverters).
    void LoadOnThePage(const char* file, int last, const QString& port = QString())
    {
        TForm_Main& w = *window;
        driver->PickText("Combo_SelectMode", "Monitor");
        driver->MouseDown("Radio_ComRS485");
        driver->Type("Combo_COM", port.isEmpty() ? QString::fromStdString(bus.Path()) : port);
        time.hook = [&] {
            if (w.PollCycleCount >= 1 && w.FirmwarePageFlag == 0)
                driver->Click("Image_Firmware");
        };
        driver->Click("OpenPort");
        time.hook = nullptr;
        ASSERT_EQ(w.PageControl->ActivePage(), w.Tab_Firmware);
        driver->Type("Edit_EndID", QString::number(last));
        images.answers << kData + QLatin1String(file);
        framesBeforeLoad = bus.Frames().size();
        time.hook = duringLoad;
        driver->Click("Btn_LoadHEX");
        time.hook = nullptr;
    }
    void Start()
    {
        shownLabels.clear();
        messagesAtResult.clear();
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (result->Visible()) {
                shownLabels << result->Label1->Caption() << result->Label2->Caption();
                logsAtResult = LogFiles();
                messagesAtResult = images.shown;
                driver->Click("BitBtn1");
            }
        });
        closer.start();
        driver->Click("Btn_UpgradeStart");
        closer.stop();
    }
    QStringList Log() const
    {
        QStringList lines;
        for (int i = 0; i < window->List_UpgradeEvent->Lines()->Count(); ++i)
            lines << window->List_UpgradeEvent->Lines()->Strings(i);
        return lines;
    }
    // The upgrade log files as name and text.
    QMap<QString, QString> LogFiles() const
    {
        QMap<QString, QString> out;
        for (const QFileInfo& f : QDir(home.path() + "/UpgradeLog").entryInfoList(QDir::Files)) {
            QFile file(f.filePath());
            out[f.fileName()] = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString("?");
        }
        return out;
    }
    QStringList Row(int row) const
    {
        QStringList cells;
        for (int col = 0; col < 11; ++col)
            cells << window->Grid_Dev->Cells(col, row);
        return cells;
    }
    // The image's blocks by address: every row, or only those not skipped.
    std::map<std::uint32_t, invsim::Bytes> FileBlocks(bool skippedToo) const
    {
        std::map<std::uint32_t, invsim::Bytes> out;
        const HexInfo& info = UpgradeEngine().FileInfo;
        GridBlock block;
        CellGrid& grid = UpgradeEngine().View->HexGrid();
        for (int row = 1;
             ReadHexGridBlock(row, block, grid, std::max(info.BlockSize, 32), info.StopAddressText) == 0; ++row)
            if (skippedToo || !grid.Cell(0, row).isEmpty())
                out[block.Address] = block.Data;
        return out;
    }
    std::map<std::uint32_t, invsim::Bytes> LoaderBlocks(int id)
    {
        std::map<std::uint32_t, invsim::Bytes> out;
        bus.With(id, [&](invsim::Inverter& inv) { out = inv.Boot().blocks; });
        return out;
    }

    testsupport::Hooked<PausesScaled> time{0.02};
    ImageDialogs images;
    invsim::Bus bus;
    std::unique_ptr<TForm_Message> result;
    QStringList shownLabels;
    QMap<QString, QString> logsAtResult;   // the log files while the result window was up
    QStringList messagesAtResult;          // the message boxes shown until then
    std::function<void()> duringLoad;      // the clock's hook while the load button's work runs
    std::size_t framesBeforeLoad = 0;      // the bus's frames when the load button was clicked
};

// Boot-loader requests of command `command` sent to inverter `id` so far (after the first
// `from` frames on the bus).
int Requests(const invsim::Bus& bus, int id, int command, std::size_t from = 0)
{
    int n = 0;
    const auto frames = bus.Frames();
    for (std::size_t i = from; i < frames.size(); ++i) {
        const auto& f = frames[i];
        n += f.bytes.size() >= 8 && f.bytes[0] == id && f.bytes[1] == 0x00 && f.bytes[2] == 0xFF && f.bytes[3] == 0xFF
             && f.bytes[5] == command;
    }
    return n;
}

} // namespace

// Three inverters on the bus: an old-style loader and two new-style ones, one of them with its
// application stopped. The survey lists them; a fourth whose loader does not answer is unknown
// and not ticked. One start programs the old-style one on its own in the (0x10) mode and the two
// others by broadcast in the (0x20) mode; every loader holds the image afterwards.
TEST_F(SerialRunTest, SurveyThenOneRunForBothKindsOfLoader)
{
    bus.With(1, [](invsim::Inverter& inv) { MakeDue(inv, 3); });
    bus.With(2, [](invsim::Inverter& inv) { MakeDue(inv, 2); });
    bus.With(3, [](invsim::Inverter& inv) {
        MakeDue(inv, 3);
        inv.Boot().serial = std::string("SN\x01\x02-0003", 9);   // control bytes stay out of the grid
        inv.Boot().inBoot = true;                                   // only its boot loader runs
    });
    bus.With(4, [](invsim::Inverter& inv) {
        MakeDue(inv, 3);
        for (int c : {0x01, 0x02, 0x03, 0x04, 0x16})
            inv.Boot().silentCommands.insert(c);
    });
    LoadOnThePage("linear32_crlf.hex", 4);
    ASSERT_TRUE(driver->Enabled("Btn_UpgradeStart")) << Joined(Log());

    EXPECT_EQ(window->Grid_Dev->RowCount(), 5);
    EXPECT_EQ(Row(0).mid(2), (QStringList{"ID", "", "Mode", "Model Name", "Serial Number", "Product ID", "Boot SW", "HW", "SW"}));
    EXPECT_EQ(Row(1), (QStringList{"1", "", " 1", "", "Normal", "SV5000TL-E", "SV5K20A123456", "10", "V03", "1.02", "3.03"}));
    EXPECT_EQ(Row(2).mid(8), (QStringList{"V02", "1.02", "3.03"}));
    EXPECT_EQ(Row(3).at(6), "SN-0003");
    EXPECT_EQ(Row(3).at(4), "Boot");
    // Its boot loader fell silent after the product ID: the versions were never read.
    EXPECT_EQ(Row(4).mid(4), (QStringList{"Normal", "", "", "10", "V02", "", ""}));
    // Every caption and value fits its column, and every column fits the grid.
    vcl::TStringGrid& grid = *window->Grid_Dev;
    int total = 0;
    for (int col = 0; col < grid.ColCount(); ++col) {
        total += grid.ColWidths(col) + 1;
        for (int row = 0; row < grid.RowCount(); ++row)
            EXPECT_LE(grid.TextWidth(grid.Cells(col, row)) + 8, grid.ColWidths(col)) << grid.Cells(col, row).toStdString();
    }
    EXPECT_LE(total, grid.Handle()->contentsRect().width());
    if (const char* dir = std::getenv("SUNVANE_SHOTS"))
        window->Handle()->grab().save(QString::fromUtf8(dir) + "/UpgradePage.png");
    const upgradeTool& tool = UpgradeEngine();
    EXPECT_EQ(std::vector<int>({tool.InvSelected[1], tool.InvSelected[2], tool.InvSelected[3], tool.InvSelected[4]}),
              std::vector<int>({1, 1, 1, 0}));

    Start();
    const QStringList log = Log();
    EXPECT_EQ(shownLabels, QStringList({"FIRMWARE UPGRADE", "COMPLETED"})) << Joined(log);
    EXPECT_EQ(log.filter("In V02 Procedure").size(), 1);
    EXPECT_EQ(log.filter("In V03 Procedure").size(), 1);
    EXPECT_TRUE(log.contains("   ID2: Check SUM CRC & Bank Close OK")) << Joined(log);
    EXPECT_TRUE(log.contains("   ID1: Check SUM CRC& Bank Close OK")) << Joined(log);
    EXPECT_TRUE(log.contains("   ID3: Check SUM CRC& Bank Close OK")) << Joined(log);
    EXPECT_EQ(LoaderBlocks(2), FileBlocks(true));
    EXPECT_EQ(LoaderBlocks(1), FileBlocks(false));
    EXPECT_EQ(LoaderBlocks(3), FileBlocks(false));
    EXPECT_TRUE(LoaderBlocks(4).empty());
    // Finished inverters are no longer ticked; the grid shows the table again after the run.
    EXPECT_EQ(std::vector<int>({tool.InvSelected[1], tool.InvSelected[2], tool.InvSelected[3]}),
              std::vector<int>({0, 0, 0}));
    // Blocks go out to every loader at once, one frame per row, in the mode of the procedure.
    int block10 = 0, block20 = 0;
    for (const auto& f : bus.Frames())
        if (f.bytes.size() > 6 && f.bytes[0] == 0x00 && f.bytes[1] == 0xE0 && f.bytes[2] == 0xFF) {
            block10 += f.bytes[5] == 0x10;
            block20 += f.bytes[5] == 0x20;
        }
    // An old-style loader on the bus takes 32-byte blocks only: the image loaded as 64 rows.
    EXPECT_EQ(block10, 64);
    EXPECT_EQ(block20, 64);
    EXPECT_FALSE(driver->Enabled("Btn_UpgradeStart"));
}

// A loader that asks for a block again gets the image from there; a loader whose bank check
// fails is tried five times and the run says it failed; the engine can start again.
TEST_F(SerialRunTest, RetryRequestAndAFailedBankClose)
{
    bus.With(1, [](invsim::Inverter& inv) {
        MakeDue(inv, 3);
        inv.Boot().retryAfterBlock = 32;   // after the last block: the tail goes out again
        inv.Boot().retryAddress = 0x0001FC00 + 10 * 64 + 5;   // inside row 11
    });
    LoadOnThePage("linear32_crlf.hex", 1);
    ASSERT_TRUE(driver->Enabled("Btn_UpgradeStart")) << Joined(Log());
    Start();
    QStringList log = Log();
    EXPECT_EQ(shownLabels, QStringList({"FIRMWARE UPGRADE", "COMPLETED"})) << Joined(log);
    EXPECT_TRUE(log.contains("   ID1: Retry Address: 0x0001FE85")) << Joined(log);
    EXPECT_EQ(LoaderBlocks(1), FileBlocks(false));
    int blocks = 0;
    for (const auto& f : bus.Frames())
        blocks += f.bytes.size() > 6 && f.bytes[1] == 0xE0 && f.bytes[5] == 0x20;
    EXPECT_EQ(blocks, 32 + 22);   // rows 11 to 32 went out again

    // Now the bank close is refused by an error reply: five tries, then a failed run.
    window->List_UpgradeEvent->Clear();
    bus.With(1, [](invsim::Inverter& inv) {
        inv.Boot().software[1] = {3, 3};
        inv.Boot().errorCommands.insert(0x13);
    });
    images.answers << kData + "linear32_crlf.hex";
    driver->Click("Btn_LoadHEX");
    ASSERT_TRUE(driver->Enabled("Btn_UpgradeStart"));
    Start();
    log = Log();
    EXPECT_EQ(shownLabels, QStringList({"Failed", ""})) << Joined(log);
    EXPECT_EQ(log.filter("   ID1: Check SUM CRC& Bank Close Error").size(), 15);   // three attempts of five tries
    EXPECT_TRUE(UpgradeEngine().InvSelected[1]);
}

// A BIN image named in lower case runs the BIN procedure: slave ID 1 gets the image's rows at the
// fixed processor and bank, although no survey ticked it. The run ends as every bus run does: time
// lines, the grid showing what the run left, the log on the disk, then the result window; no
// message and no red line.
TEST_F(SerialRunTest, LowerCaseBinImageRunsTheBinProcedure)
{
    bus.AddInverter(1, 19200);   // the BIN procedure's rate
    bus.With(1, [](invsim::Inverter& inv) { MakeDue(inv, 3); });
    LoadOnThePage("image_1000.bin", 1);
    ASSERT_TRUE(driver->Enabled("Btn_UpgradeStart")) << Joined(Log());
    images.TakeShown();
    Start();
    const QStringList log = Log();
    EXPECT_TRUE(log.contains("In BIN Procedure")) << Joined(log);
    EXPECT_TRUE(log.contains("   ID1: Check SUM CRC& Bank Close OK")) << Joined(log);
    EXPECT_EQ(log.filter(QRegularExpression("^   ID1: Done - Bank = ")).size(), 1) << Joined(log);
    EXPECT_EQ(log.filter(QRegularExpression("^Start Time: ")).size(), 1) << Joined(log);
    EXPECT_EQ(log.filter(QRegularExpression("^End Time: ")).size(), 1) << Joined(log);
    EXPECT_TRUE(log.last().startsWith("Total Time: ")) << Joined(log);
    EXPECT_EQ(shownLabels, QStringList({"FIRMWARE UPGRADE", "COMPLETED"})) << Joined(log);
    ASSERT_EQ(logsAtResult.size(), 1);
    EXPECT_TRUE(logsAtResult.first().contains("In BIN Procedure"));
    EXPECT_TRUE(logsAtResult.first().contains("Total Time: "));
    EXPECT_EQ(images.TakeShown(), QStringList());
    for (int i = 0; i < window->List_UpgradeEvent->Lines()->Count(); ++i)
        EXPECT_NE(window->List_UpgradeEvent->Lines()->ColorOf(i), vcl::clRed) << Log().value(i).toStdString();
    // The programmed inverter runs again; no software version was read back, and none is shown
    // (the image's own is not known to be what it runs).
    EXPECT_EQ(Row(1).mid(2, 3), (QStringList{" 1", "", "Normal"}));
    EXPECT_EQ(Row(1).at(10), QString());
    EXPECT_FALSE(driver->Enabled("Btn_UpgradeStart"));
    invsim::Bytes image;
    int processor = -1;
    std::uint32_t bank = 0;
    bus.With(1, [&](invsim::Inverter& inv) {
        image = inv.Boot().Image();
        processor = inv.Boot().selectedProcessor;
        bank = inv.Boot().bankStart;
    });
    EXPECT_EQ(processor, 9);
    EXPECT_EQ(bank, 0x80000000u);
    QFile file(kData + "image_1000.bin");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray rows = file.readAll().left(7 * 128);
    EXPECT_EQ(image, invsim::Bytes(rows.begin(), rows.end()));
}

// Three inverters: one already up to date, one whose application had stopped in its boot loader,
// one that falls silent half-way through its blocks. After the run the grid shows what each was
// left with: the first as it was, the second running the new version, the third stopped in its
// boot loader with no software. The run failed, and its log was on the disk when that was said.
// A new image then starts with an empty status bar.
TEST_F(SerialRunTest, GridShowsWhatTheRunLeftEachInverterWith)
{
    bus.With(1, [](invsim::Inverter& inv) {
        MakeDue(inv, 3);
        inv.Boot().software[1] = {3, 4};   // the image's version already
    });
    bus.With(2, [](invsim::Inverter& inv) {
        MakeDue(inv, 3);
        inv.Boot().inBoot = true;
    });
    bus.With(3, [](invsim::Inverter& inv) {
        MakeDue(inv, 3);
        inv.Boot().silentAfterBlocks = 10;
    });
    LoadOnThePage("linear32_crlf.hex", 3);
    ASSERT_TRUE(driver->Enabled("Btn_UpgradeStart")) << Joined(Log());
    EXPECT_EQ(Row(1).mid(4), (QStringList{"Normal", "SV5000TL-E", "SV5K20A123456", "10", "V03", "1.02", "3.04"}));
    EXPECT_EQ(Row(2).at(4), "Boot");
    EXPECT_EQ(Row(2).at(10), "3.03");
    EXPECT_EQ(Row(3).at(4), "Normal");
    EXPECT_EQ(Row(3).at(10), "3.03");
    const upgradeTool& tool = UpgradeEngine();
    ASSERT_EQ(std::vector<int>({tool.InvSelected[1], tool.InvSelected[2], tool.InvSelected[3]}),
              std::vector<int>({0, 1, 1}));

    Start();
    const QStringList log = Log();
    EXPECT_EQ(shownLabels, QStringList({"Failed", ""})) << Joined(log);
    EXPECT_TRUE(log.contains("   ID2: Check SUM CRC& Bank Close OK")) << Joined(log);
    EXPECT_TRUE(log.contains("   ID3: Check SUM CRC& Bank Close Error")) << Joined(log);
    EXPECT_EQ(LoaderBlocks(2), FileBlocks(false));
    EXPECT_EQ(Row(1).mid(2), (QStringList{" 1", "", "Normal", "SV5000TL-E", "SV5K20A123456", "10", "V03", "1.02", "3.04"}));
    EXPECT_EQ(Row(2).mid(2), (QStringList{" 2", "", "Normal", "SV5000TL-E", "SV5K20A123456", "10", "V03", "1.02", "3.04"}));
    EXPECT_EQ(Row(3).mid(2), (QStringList{" 3", "", "Boot", "SV5000TL-E", "SV5K20A123456", "10", "V03", "1.02", "0.00"}));
    EXPECT_EQ(std::vector<int>({tool.InvSelected[1], tool.InvSelected[2], tool.InvSelected[3]}),
              std::vector<int>({0, 0, 1}));
    ASSERT_EQ(logsAtResult.size(), 1);
    const QString saved = logsAtResult.first();
    EXPECT_TRUE(saved.startsWith("{\\rtf1")) << saved.left(40).toStdString();
    EXPECT_TRUE(saved.contains("   ID3: Check SUM CRC& Bank Close Error"));
    EXPECT_TRUE(saved.contains("Total Time: "));
    EXPECT_EQ(LogFiles(), logsAtResult);   // nothing changed it after the window

    EXPECT_TRUE(driver->Status(8).startsWith("Processing... ")) << driver->Status(8).toStdString();
    EXPECT_TRUE(driver->Status(9).startsWith("Addr: 0x")) << driver->Status(9).toStdString();
    images.answers << kData + "linear32_crlf.hex";
    driver->Click("Btn_LoadHEX");
    EXPECT_EQ(driver->Status(8), QString());
    EXPECT_EQ(driver->Status(9), QString());
}

// The upgrade as a new user does it against the simulator program: "invsim serial --demo 1
// --product-id 10" reports a board and a version the shipped images are made for, so loading
// linear32_crlf.hex ticks it and "Upgrade" completes.
TEST_F(SerialRunTest, SimulatorProgramTakesTheShippedImage)
{
    testsupport::PeerProcess sim;
    ASSERT_TRUE(sim.Start(testsupport::InvsimBin(), {"serial", "--demo", "1", "--product-id", "10"}))
        << sim.process.readAllStandardError().toStdString();
    LoadOnThePage("linear32_crlf.hex", 1, sim.first);
    ASSERT_TRUE(driver->Enabled("Btn_UpgradeStart")) << Joined(Log());
    EXPECT_EQ(Row(1).mid(7), (QStringList{"10", "V03", "1.02", "3.03"}));
    EXPECT_EQ(UpgradeEngine().InvSelected[1], 1);
    Start();
    const QStringList log = Log();
    EXPECT_EQ(shownLabels, QStringList({"FIRMWARE UPGRADE", "COMPLETED"})) << Joined(log);
    EXPECT_TRUE(log.contains("   ID1: Check SUM CRC& Bank Close OK")) << Joined(log);
}

// Close at several moments of the survey of three inverters, or the line lost in it, or either
// during the rescan of IDs that comes before it: the start stays disabled, no inverter is
// ticked, every row shows only what was read of it (no "Normal" taken over from the scan, no
// "0.00" for a version never asked for), and a later click on the start sends nothing.
TEST_F(SerialRunTest, CloseDuringTheSurveyLeavesNothingToStart)
{
    struct Moment {
        const char* name;
        int id, command;   // Close while this request (of this load) waits for its reply; -1: as the load begins
        int rowsRead;      // rows read whole before Close
        bool lost;         // the line goes away at the next request instead
        int listed;        // rows in the grid: a rescan cut short keeps the IDs known before (ID 1)
    };
    const Moment moments[] = {
        {"rescan of ID 2", 2, 0x00, 0, false, 1},
        {"line lost at the rescan's first probe", 1, -1, 0, true, 1},
        {"line lost in the rescan of ID 2", 2, 0x00, 0, true, 1},
        {"boot-loader versions", 1, 0x16, 0, false, 3},
        {"serial number of ID 2", 2, 0x01, 1, false, 3},
        {"hardware version of ID 3", 3, 0x03, 2, false, 3},
        {"line lost after the serial number of ID 2", 2, 0x01, 1, true, 3},
    };
    const QStringList read = {" ", "", "Normal", "SV5000TL-E", "SV5K20A123456", "10", "V03", "1.02", "3.03"};
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        if (&m != moments) {
            // Each moment on a fresh window and bus, without the hangups the moment before armed
            // on the inverters the line no longer reached.
            window.reset();
            bus.Stop();
            for (int id = 1; id <= 3; ++id)
                bus.ClearFaults(id);
            std::string error;
            ASSERT_TRUE(bus.Start(&error)) << error;
            OpenWindow();
        }
        for (int id = 1; id <= 3; ++id)
            bus.With(id, [](invsim::Inverter& inv) { MakeDue(inv, 3); });
        bool closed = false;
        // Only this load's requests count: the bus keeps the frames of the moments before.
        duringLoad = [&] {
            if (!closed && (m.command < 0 || Requests(bus, m.id, m.command, framesBeforeLoad) > 0)) {
                closed = true;
                if (!m.lost) {
                    driver->Click("ClosePort");
                    return;
                }
                for (int id = 1; id <= 3; ++id)
                    bus.AddFault(id, invsim::Fault{invsim::FaultKind::Hangup, -1, -1, 1});
            }
        };
        images.TakeShown();
        LoadOnThePage("linear32_crlf.hex", 3);
        duringLoad = nullptr;
        ASSERT_TRUE(closed);
        EXPECT_EQ(images.TakeShown(), QStringList{QString(m.lost ? "Link lost" : "Link closed")
                                                  + ": the image load was stopped before it completed"});
        EXPECT_FALSE(driver->Enabled("Btn_UpgradeStart"));
        if (!m.lost) {
            EXPECT_TRUE(window->OpenPort->Enabled());   // the link closed once the load had ended
        }
        ASSERT_EQ(window->Grid_Dev->RowCount(), m.listed + 1);
        for (int id = 1; id <= 3; ++id)
            EXPECT_EQ(UpgradeEngine().InvSelected[static_cast<std::size_t>(id)], 0) << id;
        for (int row = 1; row <= m.listed; ++row) {
            SCOPED_TRACE(row);
            const QStringList cells = Row(row).mid(2);
            EXPECT_EQ(cells.at(0), " " + QString::number(row));
            for (int col = 1; col < cells.size(); ++col) {
                if (row <= m.rowsRead) {
                    EXPECT_EQ(cells.at(col), read.at(col));
                } else {
                    EXPECT_TRUE(cells.at(col).isEmpty() || cells.at(col) == read.at(col)) << cells.at(col).toStdString();
                }
            }
            if (row > m.rowsRead) {
                EXPECT_EQ(cells.at(8), QString());   // the software version was never asked for
            }
            if (m.rowsRead == 0) {
                EXPECT_EQ(cells.mid(2), QStringList(7, QString()));   // not even the mode was read
            }
        }
        const auto frames = bus.Frames().size();
        EXPECT_ANY_THROW(driver->Click("Btn_UpgradeStart"));   // a disabled button takes no click
        EXPECT_EQ(bus.Frames().size(), frames);
        EXPECT_TRUE(LogFiles().isEmpty());
    }
}

// Images refused before anything is cleared: a pipe and a device named like images, records that
// disagree about an address, a file that may be cut short and that the user does not load, a
// broken record, an image without its meta block or with a bad one, a raw image without its meta
// block. Each leaves the image, the survey with its ticks and the start as they were, and says
// why by name.
TEST_F(SerialRunTest, RefusedLoadsKeepTheImageAndTheSurvey)
{
    for (int id = 1; id <= 2; ++id)
        bus.With(id, [](invsim::Inverter& inv) { MakeDue(inv, 3); });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const testsupport::NotRegularImages odd(dir.path());
    ASSERT_TRUE(odd.made);
    const QString &hexPipe = odd.hexPipe, &binPipe = odd.binPipe, &device = odd.device;
    QFile original(kData + "linear16_lf.hex");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = original.readAll().split('\n');
    QFile conflicting(dir.filePath("conflict.hex"));
    ASSERT_TRUE(conflicting.open(QIODevice::WriteOnly));
    conflicting.write((lines.mid(0, 3) + QList<QByteArray>{":10FC0000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF04"} + lines.mid(3)).join('\n'));
    conflicting.close();
    QFile cut(dir.filePath("cut.hex"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(lines.mid(0, 20).join('\n') + '\n');
    cut.close();
    struct Case {
        QString file;
        QStringList said;
    };
    const QString hexError = "Error - Load Hex File: ";
    const Case cases[] = {
        {hexPipe, {hexError + hexPipe + ": not a regular file"}},
        {binPipe, {"Error - Load BIN File: " + binPipe + ": not a regular file"}},
        {device, {hexError + device + ": not a regular file"}},
        {conflicting.fileName(),
         {hexError + conflicting.fileName() + ": Hex Record Error: two records give address 0x0001FC00 different bytes"}},
        {cut.fileName(), {"The file has no end record: it may be cut short. Load it anyway?"}},   // answered No
        {kData + "bad_checksum.hex", {hexError + kData + "bad_checksum.hex: CheckSUM Error: FC50 (line 7)"}},
        {kData + "non_hex.hex", {hexError + kData + "non_hex.hex: Hex Record Error: FC50 (line 7)"}},
        {kData + "no_meta.hex", {hexError + kData + "no_meta.hex: No Meta Block"}},
        {kData + "processor10.hex", {hexError + kData + "processor10.hex: Meta Block Error: Processor 10"}},
        {kData + "no_meta.bin", {"Error - Load BIN File: " + kData + "no_meta.bin: No Meta Block"}},
    };

    LoadOnThePage("linear32_crlf.hex", 2);
    ASSERT_TRUE(driver->Enabled("Btn_UpgradeStart")) << Joined(Log());
    const auto cellsOf = [](vcl::TStringGrid& grid) {
        QList<QStringList> rows;
        for (int row = 0; row < grid.RowCount(); ++row) {
            QStringList cells;
            for (int col = 0; col < grid.ColCount(); ++col)
                cells << grid.Cells(col, row);
            rows << cells;
        }
        return rows;
    };
    const QList<QStringList> image = cellsOf(*window->Grid_HEX);
    const QList<QStringList> survey = cellsOf(*window->Grid_Dev);
    const HexInfo info = UpgradeEngine().FileInfo;
    const QString path = driver->Text("Edit_HEXPath");
    ASSERT_EQ(survey.size(), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        images.TakeShown();
        const auto frames = bus.Frames().size();
        images.answers << c.file;
        driver->Click("Btn_LoadHEX");
        EXPECT_EQ(images.TakeShown(), c.said);
        EXPECT_TRUE(driver->Enabled("Btn_UpgradeStart"));
        EXPECT_EQ(driver->Text("Edit_HEXPath"), path);
        EXPECT_EQ(cellsOf(*window->Grid_HEX), image);
        EXPECT_EQ(cellsOf(*window->Grid_Dev), survey);
        EXPECT_EQ(UpgradeEngine().FileInfo.Length20, info.Length20);
        EXPECT_EQ(UpgradeEngine().FileInfo.Crc20, info.Crc20);
        EXPECT_EQ(std::vector<int>({UpgradeEngine().InvSelected[1], UpgradeEngine().InvSelected[2]}),
                  std::vector<int>({1, 1}));
        // The load button's rescan is all that went out: the survey did not start.
        EXPECT_EQ(Requests(bus, 1, 0x16) + Requests(bus, 2, 0x16), 2);
        EXPECT_GT(bus.Frames().size(), frames);
    }
}

// Close during the blocks of a run: of a HEX image to new-style loaders, of one to an old-style
// loader, and of a raw image loaded after a survey (which keeps the survey's ticks). The message
// says the run was stopped, once, before the result window comes up; the log names whom the run
// was for and, on the disk by then, says why it stopped. After the raw image's run the grid shows
// no hardware version for processor 9, which nothing read.
TEST_F(SerialRunTest, CloseDuringARunIsSaidBeforeTheResult)
{
    struct Case {
        const char* name;
        int bootVersion;
        bool bin;
    };
    const Case cases[] = {
        {"HEX image, new-style loaders", 3, false},
        {"HEX image, old-style loader", 2, false},
        {"raw image", 3, true},
    };
    const QString stopped = "Link closed: the programming run was stopped before it completed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {
            // Each run on a fresh window, bus and log folder.
            window.reset();
            bus.Stop();
            QDir(home.path() + "/UpgradeLog").removeRecursively();
            std::string error;
            ASSERT_TRUE(bus.Start(&error)) << error;
            OpenWindow();
        }
        if (c.bin) {
            bus.AddInverter(1, 19200);   // the BIN procedure's rate
            bus.AddInverter(2, 19200);
        }
        for (int id = 1; id <= 2; ++id)
            bus.With(id, [&](invsim::Inverter& inv) { MakeDue(inv, c.bootVersion); });
        LoadOnThePage("linear32_crlf.hex", 2);
        ASSERT_TRUE(driver->Enabled("Btn_UpgradeStart")) << Joined(Log());
        if (c.bin) {
            images.answers << kData + "image_1000.bin";
            driver->Click("Btn_LoadHEX");
            ASSERT_TRUE(driver->Enabled("Btn_UpgradeStart")) << Joined(Log());
        }
        EXPECT_EQ(std::vector<int>({UpgradeEngine().InvSelected[1], UpgradeEngine().InvSelected[2]}),
                  std::vector<int>({1, 1}));

        images.TakeShown();
        bool closed = false;
        time.hook = [&] {
            int blocks = 0;
            for (const auto& f : bus.Frames())
                blocks += f.bytes.size() > 6 && f.bytes[1] == 0xE0 && (f.bytes[5] == 0x10 || f.bytes[5] == 0x20);
            if (!closed && blocks >= 3) {
                closed = true;
                driver->Click("ClosePort");
            }
        };
        Start();
        time.hook = nullptr;
        ASSERT_TRUE(closed);
        EXPECT_EQ(shownLabels, QStringList({"Failed", ""}));
        EXPECT_EQ(messagesAtResult, QStringList{stopped});
        EXPECT_EQ(images.TakeShown(), QStringList{stopped});   // said once
        const QStringList log = Log();
        const int begin = static_cast<int>(log.indexOf(QRegularExpression("Start Time: .*")));
        ASSERT_GE(begin, 0) << Joined(log);
        EXPECT_EQ(log.value(begin + 1), "Inverters to program: ID1, ID2") << Joined(log);
        EXPECT_TRUE(log.contains("Procedure Stop: Link closed")) << Joined(log);
        EXPECT_FALSE(log.contains("Procedure Stop")) << Joined(log);
        EXPECT_TRUE(log.contains(stopped)) << Joined(log);
        ASSERT_EQ(logsAtResult.size(), 1);
        EXPECT_TRUE(logsAtResult.first().contains("Procedure Stop: Link closed"));
        EXPECT_TRUE(logsAtResult.first().contains(stopped));
        if (c.bin) {
            for (int row = 1; row <= 2; ++row)
                EXPECT_EQ(Row(row).at(9), QString()) << row;
        }
    }
}
