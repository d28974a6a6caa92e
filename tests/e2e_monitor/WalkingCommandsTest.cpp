// The real program, driven through its remote user driver: the commands that walk the inverters
// found ("Broadcast" writes, the maximum power for every inverter, the protocol switch for every
// inverter). On the Wi-Fi link the module is the one inverter there is, whatever an RS-485 scan
// left remembered; with no inverter found on RS-485 they say so and send nothing.
#include "MonitorFixture.h"
#include "OpenLink.h"

#include "support/RemoteProgram.h"
#include "tools/invsim/TcpModule.h"

#include <QFile>
#include <array>
#include <functional>
#include <map>
#include <span>

namespace {

using namespace monitortest;
using ProgramRun = testsupport::RemoteProgram;

const QString kNothing = QStringLiteral("No inverter to address: scan for inverters first");

int RegisterOf(const invsim::Frame& f) { return (f.bytes[2] << 8 | f.bytes[3]) + 1; }
bool WriteOf(const invsim::Frame& f, int reg) { return f.bytes.size() == 8 && f.bytes[1] == 6 && RegisterOf(f) == reg; }

// A walking command as the user gives it: the requests, and the register it writes.
struct Walk {
    const char* what;
    QStringList requests;
    int reg;
};

const Walk kWalks[] = {
    {"a broadcast write", {"enter Edit_PollVal01 7"}, 100},
    {"the maximum power", {"answer 2059", "enter Edit_MaxPower 3000"}, 33595},
    {"protocol 800", {"click Image_VantoSun"}, 802},
    {"protocol 801", {"click Image_SunVanto"}, 802},
};

class WalkingCommands : public RemoteMonitor {
protected:
    void SetUp() override
    {
        RemoteMonitor::SetUp();
        if (HasFatalFailure())
            return;
        // A register poll on the first page (beside the status panel with the maximum power).
        ASSERT_TRUE(ReplaceInFile(home.path() + "/Monitor/MonitorSet0.RQX", "[Poll01]\nHeight=40",
                                  "[Poll01]\nHeight=5420\nTop=5\nLeft=920"));
    }
};

TEST_F(WalkingCommands, OnWifiEachAddressesTheModuleOnce)
{
    // Inverters 1, 2 and 7 remembered from an RS-485 scan.
    const QString previous = home.path() + "/profile/PreviousSet.RQX";
    ASSERT_TRUE(ReplaceInFile(previous, "\nID2=0", "\nID2=1"));
    ASSERT_TRUE(ReplaceInFile(previous, "\nID7=0", "\nID7=1"));
    invsim::TcpModule module;
    std::string error;
    ASSERT_TRUE(module.Start(0, &error)) << error;
    module.With([](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    module.SetHolding(100, 4660);

    ProgramRun run(home.path(), runtime.path());
    ASSERT_TRUE(openlink::OnWifi(run, module.Port()));
    ASSERT_TRUE(openlink::Steps(run, {"pick Combo_PollType01 2", "text Edit_PollAddr01 100", "mousedown Radio_CmdBroadcast"}));
    ASSERT_TRUE(openlink::Shows(run, "Label_PollVal01", "4660"));
    run.Ask("dialogs");

    for (const Walk& walk : kWalks) {
        SCOPED_TRACE(walk.what);
        if (walk.requests.front() == "click Image_SunVanto") {
            // The picture that switches back shows once the version panel has read the module's
            // new protocol: choosing the mode again reads it.
            ASSERT_TRUE(openlink::Steps(run, {"pickt Combo_SelectMode Monitor"}));
            ASSERT_TRUE(run.WaitFor([&] { return run.Ask("get Image_SunVanto")["visible"].toBool(); }, testsupport::kWaitMs));
        }
        module.ClearFrames();
        ASSERT_TRUE(openlink::Steps(run, walk.requests));
        // The write, then the next polling cycle (it starts with the module's keep-alive): a
        // second write of the command would have come before it.
        auto keepAlivesAfterTheWrite = [&] {
            int seen = -1;
            for (const auto& f : module.Frames()) {
                if (seen < 0 && WriteOf(f, walk.reg))
                    seen = 0;
                else if (seen >= 0 && WriteOf(f, 60515))
                    ++seen;
            }
            return seen;
        };
        ASSERT_TRUE(run.WaitFor([&] { return keepAlivesAfterTheWrite() >= 1; }, testsupport::kWaitMs));
        int writes = 0;
        for (const auto& f : module.Frames()) {
            EXPECT_EQ(f.bytes[0], 0xFF) << "a request went to slave " << int(f.bytes[0]);
            writes += WriteOf(f, walk.reg) ? 1 : 0;
        }
        EXPECT_EQ(writes, 1);
        const QStringList shown = openlink::TakeDialogs(run);
        EXPECT_FALSE(shown.contains(kNothing));
        if (walk.reg == 802) {
            EXPECT_EQ(shown, QStringList{"Check Protocol Please"});
        }
    }
    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
    module.Stop();
}

TEST_F(WalkingCommands, WithNoInverterFoundEachSaysSoAndSendsNothing)
{
    ASSERT_TRUE(ReplaceInFile(home.path() + "/profile/PreviousSet.RQX", "\nID1=1", "\nID1=0"));
    ProgramRun run(home.path(), runtime.path());
    ASSERT_TRUE(openlink::OnRs485(run, bus.Path()));
    ASSERT_TRUE(openlink::Steps(run, {"pick Combo_PollType01 2", "text Edit_PollAddr01 100", "mousedown Radio_CmdBroadcast"}));
    ASSERT_TRUE(run.WaitFor([&] { return !run.EnabledOf("OpenPort"); }, testsupport::kWaitMs));
    run.Ask("dialogs");

    for (const Walk& walk : std::span(kWalks).first(3)) {   // the picture shown is the one to SunSpec
        SCOPED_TRACE(walk.what);
        ASSERT_TRUE(openlink::Steps(run, walk.requests));
        QStringList shown = openlink::DialogsUntil(run, kNothing);
        shown.removeAll("Input Password Please");
        EXPECT_EQ(shown, QStringList{kNothing});
    }
    // Nothing more came: no "Done", no protocol message, nothing on the wire.
    const QStringList later = openlink::TakeDialogs(run);
    EXPECT_TRUE(later.isEmpty()) << later.join(" | ").toStdString();
    for (const auto& f : bus.Frames())
        EXPECT_NE(f.bytes[1], 6) << "a write went to slave " << int(f.bytes[0]);
    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
}

// ---- Three inverters on one bus, the second one silent or not ------------------------------

const QString kGreen = QStringLiteral("0x008000");
constexpr int kUnchanged = -1;   // the inverter keeps what it held
constexpr int kClockSet = -2;    // the inverter's clock (its high word) was set from the PC's
const QString kBroadcastRefusal = QStringLiteral(
    "Not sent: this setting changes some bits of a word read from the inverter shown, and "
    "\"Broadcast\" would write that word into every inverter. Choose \"Single\" to set it.");
const QString kAddressRefusal = QStringLiteral(
    "Not sent: the inverter's address is set one inverter at a time. Under \"Broadcast\" every inverter "
    "would take the same address, and the bus could no longer tell them apart. Choose \"Single\" to set it.");
constexpr int kAddressRegister = 48163;
constexpr int kUploadSecondRow = 33553;   // the second row of the upload file

// One command that walks the inverters found, as the user gives it, and what it must leave.
struct WalkCase {
    const char* what;
    int reg;                              // the holding register each inverter stores
    std::array<int, 3> start;             // what inverters 1, 2 and 3 hold before
    QStringList before;                   // steps that make the command possible
    std::function<bool(ProgramRun&)> ready;
    QStringList requests;                 // the command itself
    std::array<int, 3> after;             // what each inverter that answers holds after
    QStringList shown;                    // the messages when all three answer
    QStringList missed;                   // the messages when inverter 2 is silent (empty: as shown)
    const char* caption;                  // a caption or value label (nullptr: none)
    QString colour;                       // its colour at the end when all three answer
    QString colourMissed;                 // ... when inverter 2 is silent
    const char* box = nullptr;            // a check box whose state must not change
    bool stops = false;                   // a silent inverter ends it: those after it keep theirs
    std::function<void(bool silentTwo)> alsoHeld = {};   // checks of what else the inverters hold
};

class ThreeInverters : public WalkingCommands {
protected:
    void SetUp() override
    {
        WalkingCommands::SetUp();
        if (HasFatalFailure())
            return;
        const QString previous = home.path() + "/profile/PreviousSet.RQX";
        ASSERT_TRUE(ReplaceInFile(previous, "\nID2=0", "\nID2=1"));
        ASSERT_TRUE(ReplaceInFile(previous, "\nID3=0", "\nID3=1"));
        // The relay panel below the register poll on the main page.
        ASSERT_TRUE(ReplaceInFile(home.path() + "/Monitor/MonitorSet0.RQX", "[MultiRelay]\nHeight=40",
                                  "[MultiRelay]\nHeight=10880\nTop=400\nLeft=920"));
        // The country panel (with the inverter's address) below the status panel.
        ASSERT_TRUE(ReplaceInFile(home.path() + "/Monitor/MonitorSet0.RQX", "[Country]\nHeight=40",
                                  "[Country]\nHeight=7760\nTop=600\nLeft=5"));
        for (int id : {2, 3})
            bus.With(id, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
        for (int id : {1, 2, 3}) {
            bus.SetHolding(id, kAddressRegister, static_cast<std::uint16_t>(id));
            bus.SetHolding(id, kUploadSecondRow, static_cast<std::uint16_t>(10 + id));
        }
        // Inverter 1 counts its power in 10 W, inverter 2 in 100 W, inverter 3 in 1 W.
        bus.SetInput(2, 40995, 4 << 3);
        bus.SetInput(3, 40995, 2 << 3);
        upload = home.path() + "/upload.csv";
        QFile file(upload);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Vac_High_Off,33552,2655\r\nVac_High_Off_Time,33553,77\r\n");
    }

    // Inverter 2 silent from now on.
    void SilenceTwo()
    {
        invsim::Fault silence;
        silence.kind = invsim::FaultKind::Silence;
        bus.AddFault(2, silence);
    }

    std::vector<WalkCase> Cases()
    {
        auto checked = [](const char* name) {
            return [name](ProgramRun& run) { return run.Ask(QStringLiteral("get ") + name)["checked"].toBool(); };
        };
        auto missed = [](const char* command) {
            return QStringList{QStringLiteral("%1: no answer from ID 2; taken by ID 1, 3").arg(QLatin1String(command))};
        };
        constexpr std::array<int, 3> kKept{kUnchanged, kUnchanged, kUnchanged};
        return {
            // The inverter's own address goes to one inverter at a time: every inverter would
            // take it, and the bus could no longer tell them apart.
            {"the inverter address", kAddressRegister, {1, 2, 3}, {}, nullptr, {"enter Edit_InverterID 5"}, kKept,
             {kAddressRefusal}, {}, nullptr, {}, {}},
            // Beyond one word, whatever each inverter's multiplier: the refusal says why.
            {"the maximum power beyond one word", 33595, {500, 50, 500}, {}, nullptr, {"enter Edit_MaxPower 100000"}, kKept,
             {"Please input a whole number 0~65535: under \"Broadcast\" the watts travel to every inverter as one "
              "word, whatever its power multiplier"},
             {}, nullptr, {}, {}},
            {"a broadcast write", 100, {11, 12, 13}, {}, nullptr, {"enter Edit_PollVal01 7"}, {7, 7, 7}, {},
             missed("Broadcast write to register 100"), "Label_PollVal01", kBlue, kBlue},
            // Relay 1's alarm classes of inverter 1 (errors and faults) read: "Warn" would write
            // 7 into every inverter.
            {"a relay alarm class", 52748, {3, 16, 0}, {}, checked("Check_Relay1AllFault"),
             {"mousedown Check_Relay1AllWarning"}, {kUnchanged, kUnchanged, kUnchanged}, {kBroadcastRefusal}, {},
             nullptr, {}, {}, "Check_Relay1AllWarning"},
            {"the maximum power", 33595, {500, 50, 500}, {}, nullptr, {"answer 2059", "enter Edit_MaxPower 3000"},
             {300, 30, 3000}, {}, missed("Max. Power"), "Label_MaxPower", kBlue, kBlue},
            // Watts between two of inverter 2's steps: it would store the step below, so it keeps
            // what it held and is named.
            {"the maximum power between two steps", 33595, {500, 50, 500}, {}, nullptr, {"enter Edit_MaxPower 5010"},
             {501, kUnchanged, 5010}, {"Max. Power: not written to ID 2 (steps of 100 W); taken by ID 1, 3"},
             missed("Max. Power"), "Label_MaxPower", kBlue, kBlue},
            {"protocol 800", 802, {0, 0, 0}, {}, nullptr, {"click Image_VantoSun"}, {5, 5, 5},
             {"Check Protocol Please"}, missed("Protocol switch"), nullptr, {}, {}},
            // The picture back to the inverter's own protocol shows once inverter 1's version
            // panel has read the new protocol: a double-click reads it at once.
            {"protocol 801", 802, {5, kUnchanged, 5}, {"dblclick TreeView ID:001"},
             [](ProgramRun& run) { return run.Ask("get Image_SunVanto")["visible"].toBool(); },
             {"click Image_SunVanto"}, {0, 0, 0}, {"Check Protocol Please"}, missed("Protocol switch"), nullptr, {}, {}},
            {"the clock synchronisation", 784, {0, 0, 0}, {}, nullptr, {"click Image_SyncClock"},
             {kClockSet, kClockSet, kClockSet}, {"Sync Clock Done"}, missed("Sync Clock"), "Label_SyncClock", kGreen,
             kRed},
            // The upload stops at the inverter that did not answer, names it, and reports how far
            // it came: inverter 1 took the first row, inverter 3 nothing, nobody the second row.
            {"the settings upload", 33552, {2640, 2641, 2642}, {}, nullptr,
             {"answer " + upload, "click Image_OpenGridSet"}, {2655, 2655, 2655}, {"Done"},
             {"Error - ID2 Read Address(33552), upload stopped",
              "Grid setting upload: stopped at ID 2; no answer from ID 2 (1 of 2 rows, may be held); written and "
              "confirmed: ID 1 (1 of 2 rows); not reached: ID 1 (1 of 2 rows), 2 (1 of 2 rows), 3 (2 of 2 rows)"},
             nullptr, {}, {}, nullptr, true, [this](bool silentTwo) {
                 for (int id = 1; id <= 3; ++id) {
                     EXPECT_EQ(*bus.Holding(id, kUploadSecondRow), silentTwo ? 10 + id : 77) << "inverter " << id;
                 }
             }},
        };
    }

    // Runs every command of the table on one program, inverter 2 silent or not.
    void RunTable(bool silentTwo)
    {
        if (silentTwo)
            SilenceTwo();
        ProgramRun run(home.path(), runtime.path());
        ASSERT_TRUE(openlink::OnRs485(run, bus.Path()));
        ASSERT_TRUE(openlink::Steps(run, {"pick Combo_PollType01 2", "text Edit_PollAddr01 100",
                                          "pick Combo_SelectRelay 0", "mousedown Radio_CmdBroadcast"}));
        ASSERT_TRUE(openlink::Shows(run, "Label_VantoSN", openlink::kDemoSerial));
        run.Ask("dialogs");

        for (const WalkCase& c : Cases()) {
            SCOPED_TRACE(c.what);
            for (int id = 1; id <= 3; ++id) {
                const int start = c.start[id - 1];
                if (c.after[id - 1] == kClockSet)
                    bus.With(id, [start](invsim::Inverter& inv) { inv.SetClock(static_cast<std::uint32_t>(start), false); });
                else if (start != kUnchanged)
                    bus.SetHolding(id, c.reg, static_cast<std::uint16_t>(start));
            }
            std::array<int, 3> held{};
            for (int id = 1; id <= 3; ++id)
                held[id - 1] = *bus.Holding(id, c.reg);
            ASSERT_TRUE(openlink::Steps(run, c.before));
            if (c.ready) {
                ASSERT_TRUE(run.WaitFor([&] { return c.ready(run); }, testsupport::kWaitMs));
            }
            const bool boxBefore = c.box && run.Ask(QStringLiteral("get ") + c.box)["checked"].toBool();
            run.Ask("dialogs");

            // What every inverter must hold at the end.
            std::array<int, 3> expected{};
            for (int k = 0; k < 3; ++k)
                expected[k] = (silentTwo && (k == 1 || (k == 2 && c.stops))) || c.after[k] == kUnchanged ? held[k] : c.after[k];
            auto stores = [&](int k) {
                const int now = *bus.Holding(k + 1, c.reg);
                return c.after[k] == kClockSet && !(silentTwo && k == 1) ? now != held[k] : now == expected[k];
            };
            auto allStored = [&] { return stores(0) && stores(1) && stores(2); };
            const QStringList message = silentTwo && !c.missed.isEmpty() ? c.missed : c.shown;
            const QString colour = silentTwo ? c.colourMissed : c.colour;

            ASSERT_TRUE(openlink::Steps(run, c.requests));
            QStringList shown;
            auto take = [&] {
                for (const QString& s : openlink::TakeDialogs(run))
                    if (s != "Input Password Please" && s != "Open")
                        shown << s;
            };
            // The command has ended when its message came, or, where it shows none, when what it
            // wrote has been read back.
            EXPECT_TRUE(run.WaitFor([&] {
                take();
                if (!message.isEmpty())
                    return shown.contains(message.back());
                return allStored() && (!c.caption || run.ColourOf(c.caption) == colour);
            }, testsupport::kEndMs)) << shown.join(" | ").toStdString();
            if (c.caption) {
                EXPECT_TRUE(run.WaitFor([&] { return run.ColourOf(c.caption) == colour; }, testsupport::kWaitMs))
                    << c.caption << " is " << run.ColourOf(c.caption).toStdString();
            }
            take();
            EXPECT_EQ(shown, message);
            for (int k = 0; k < 3; ++k) {
                EXPECT_TRUE(stores(k)) << "inverter " << k + 1 << " holds " << *bus.Holding(k + 1, c.reg)
                                       << " in register " << c.reg;
            }
            if (c.box) {
                EXPECT_EQ(run.Ask(QStringLiteral("get ") + c.box)["checked"].toBool(), boxBefore);
            }
            if (c.alsoHeld)
                c.alsoHeld(silentTwo);
        }
        EXPECT_TRUE(run.Do("close"));
        EXPECT_TRUE(run.Finished());
    }

    QString upload;
};

TEST_F(ThreeInverters, EveryWalkingCommandReachesAllThree) { RunTable(false); }

TEST_F(ThreeInverters, ASilentInverterIsNamedAndKeepsWhatItHeld) { RunTable(true); }

// Under "Single" the address goes to the inverter chosen, and to no other.
TEST_F(ThreeInverters, SingleSetsTheAddressOfTheChosenInverterAlone)
{
    ProgramRun run(home.path(), runtime.path());
    ASSERT_TRUE(openlink::OnRs485(run, bus.Path()));
    ASSERT_TRUE(openlink::Shows(run, "Label_InverterID", "1"));
    ASSERT_TRUE(openlink::Steps(run, {"dblclick TreeView ID:003"}));
    ASSERT_TRUE(openlink::Shows(run, "Label_InverterID", "3"));
    run.Ask("dialogs");
    ASSERT_TRUE(openlink::Steps(run, {"enter Edit_InverterID 9"}));
    EXPECT_TRUE(run.WaitFor([&] { return *bus.Holding(3, kAddressRegister) == 9; }, testsupport::kWaitMs));
    EXPECT_TRUE(openlink::Shows(run, "Label_InverterID", "9"));
    EXPECT_EQ(*bus.Holding(1, kAddressRegister), 1);
    EXPECT_EQ(*bus.Holding(2, kAddressRegister), 2);
    EXPECT_TRUE(openlink::TakeDialogs(run).isEmpty());
    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
}

// ---- Close at an exact moment of a walk, in the window itself ------------------------------

// The window in this process, three inverters on the bus: the clock's hook gives the Close at
// the very moment a case chooses, so that each moment has one right ending.
class CloseInAWalk : public MonitorWindow {
protected:
    void BeforeWindow() override
    {
        const QString previous = home.path() + "/profile/PreviousSet.RQX";
        ASSERT_TRUE(ReplaceInFile(previous, "\nID2=0", "\nID2=1"));
        ASSERT_TRUE(ReplaceInFile(previous, "\nID3=0", "\nID3=1"));
        ASSERT_TRUE(ReplaceInFile(home.path() + "/Monitor/MonitorSet0.RQX", "[Poll01]\nHeight=40",
                                  "[Poll01]\nHeight=5420\nTop=5\nLeft=920"));
        for (int id : {2, 3})
            bus.With(id, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    }
};

// A request in a frame: to this inverter, with this function, for this register (1-based).
bool Asks(const std::uint8_t* frame, int id, int fc, int reg)
{
    return frame[0] == id && frame[1] == fc && (frame[2] << 8 | frame[3]) + 1 == reg;
}

// Close right after inverter 2's exchange: inverter 2 took it, inverter 3 is not reached. Close
// while inverter 2's request waits for the line: the walk stopped at inverter 2, which was sent
// nothing. Each is one message, the report, then the stop.
TEST_F(CloseInAWalk, CloseDuringAWalkReportsWhatWasDoneAndLeft)
{
    Prepare();
    TForm_Main& w = *window;
    struct Case {
        const char* what;
        std::function<void()> give;   // the command, as the user gives it
        int fc, reg;                  // inverter 2's first request of the walk
        int lastFc, lastReg;          // ... and its last (a write: its echo is the reply)
        int stored;                   // the register each inverter that takes it stores
        const char* command;          // as the report names it
        const char* clicked;          // as the stop names the command under way
    };
    const Case cases[] = {
        {"a broadcast write", [&] { driver->Enter("Edit_PollVal01", "7"); }, 6, 100, 6, 100, 100,
         "Broadcast write to register 100", "Poll 01 (Unsigned)"},
        {"the maximum power", [&] {
             dialogs.answers.push_back("2059");
             driver->Enter("Edit_MaxPower", "3000");
         }, 4, 40988, 6, 33595, 33595, "Max. Power", "Status > Max. Power"},
        {"protocol 800", [&] { driver->Click("Image_VantoSun"); }, 6, 802, 6, 802, 802, "Protocol switch", "Vanto"},
    };
    enum class Moment { AfterTwo, InTwosWait };
    bool pollSet = false;
    for (const Case& c : cases) {
        for (const Moment moment : {Moment::AfterTwo, Moment::InTwosWait}) {
            SCOPED_TRACE(std::string(c.what) + (moment == Moment::AfterTwo ? ", after inverter 2's exchange"
                                                                            : ", in inverter 2's wait"));
            for (int id = 1; id <= 3; ++id) {
                bus.SetHolding(id, 100, static_cast<std::uint16_t>(10 + id));
                bus.SetHolding(id, 33595, 500);
                bus.SetHolding(id, 802, 0);
            }
            std::array<std::uint16_t, 3> held{};
            for (int id = 1; id <= 3; ++id)
                held[id - 1] = *bus.Holding(id, c.stored);
            dialogs.TakeShown();
            enum class Phase { Opening, Given, Closed } phase = Phase::Opening;
            auto sentToTwo = [&] {
                for (const auto& f : bus.Frames())
                    if (f.bytes.size() >= 4 && Asks(f.bytes.data(), 2, c.fc, c.reg))
                        return true;
                return false;
            };
            std::function<void()> step = [&] {
                const Modbus& link = w.Link;
                switch (phase) {
                case Phase::Opening:
                    if (w.StopRequest != 0 || driver->Text("Label_VantoSN") != openlink::kDemoSerial)
                        return;
                    if (!pollSet) {
                        driver->Pick("Combo_PollType01", 2);
                        driver->Type("Edit_PollAddr01", "100");
                        driver->MouseDown("Radio_CmdBroadcast");
                        pollSet = true;
                    }
                    bus.ClearFrames();
                    phase = Phase::Given;
                    time.hook = step;   // a fresh deadline for the walk
                    c.give();
                    return;
                case Phase::Given:
                    if (moment == Moment::AfterTwo
                            ? link.ReplyOk == 1 && link.ReplyLength >= 4 && Asks(link.Reply, 2, c.lastFc, c.lastReg) &&
                                  Asks(link.Com.TxBuffer, 2, c.lastFc, c.lastReg)
                            : Asks(link.Com.TxBuffer, 2, c.fc, c.reg) && !sentToTwo()) {
                        phase = Phase::Closed;
                        driver->Click("ClosePort");
                    }
                    return;
                case Phase::Closed:
                    return;
                }
            };
            time.hook = step;
            driver->Click("OpenPort");
            time.hook = nullptr;
            ASSERT_EQ(phase, Phase::Closed);
            ASSERT_TRUE(w.OpenPort->Enabled());

            const QString report = moment == Moment::AfterTwo
                                       ? QStringLiteral("%1: taken by ID 1, 2; not reached: ID 3").arg(QLatin1String(c.command))
                                       : QStringLiteral("%1: stopped at ID 2; taken by ID 1; not reached: ID 3").arg(QLatin1String(c.command));
            // The command under way is named by what was clicked, as one still waiting is.
            const QString stopped = QStringLiteral("Link closed: \"%1\" was stopped before it completed").arg(QLatin1String(c.clicked));
            EXPECT_EQ(dialogs.TakeShown(), (QStringList{report, stopped}));
            EXPECT_NE(*bus.Holding(1, c.stored), held[0]);
            if (moment == Moment::AfterTwo) {
                EXPECT_NE(*bus.Holding(2, c.stored), held[1]);
            } else {
                EXPECT_EQ(*bus.Holding(2, c.stored), held[1]);
                EXPECT_FALSE(sentToTwo()) << "inverter 2 was sent its request after the Close";
            }
            EXPECT_EQ(*bus.Holding(3, c.stored), held[2]);
            for (const auto& f : bus.Frames())
                EXPECT_NE(f.bytes[0], 3) << "inverter 3 was addressed";
        }
    }
}

// Close once a walk has come to inverter 2: the walk ends before inverter 3, and the window says
// what was done and what was left, then why. Inverter 2 is silent, except for the upload, which
// would stop there by itself: there the Close comes with inverter 2's first write.
TEST_F(ThreeInverters, CloseDuringAWalkReportsWhatWasDoneAndLeft)
{
    const QString dump1 = home.path() + "/ConfigLog/Config_ID1.csv";
    const QString dump3 = home.path() + "/ConfigLog/Config_ID3.csv";
    struct CloseCase {
        const char* what;
        QStringList requests;
        std::function<bool(const invsim::Frame&)> turnOfTwo;   // a frame to inverter 2 that shows its turn came
        const char* command;                                  // as the report names it
        const char* work;                                     // as the stop names it (a command under way:
                                                              // by what was clicked)
        std::vector<int> regs;                                // inverter 1 takes the first, inverter 3 keeps them
                                                              // (none: the dump, whose files say it)
        const char* caption = nullptr;                        // never green; red where posted
        QString colour = {};                                  // the caption's colour (empty: only not green)
        QStringList upload = {};                              // the upload's own endings (inverter 2 answers)
    };
    auto writes = [](int reg) { return [reg](const invsim::Frame& f) { return WriteOf(f, reg); }; };
    const CloseCase cases[] = {
        {"a broadcast write", {"enter Edit_PollVal01 7"}, writes(100), "Broadcast write to register 100",
         "\"Poll 01 (Unsigned)\"", {100}, "Label_PollVal01", kRed},
        {"the maximum power", {"answer 2059", "enter Edit_MaxPower 3000"},
         [](const invsim::Frame& f) { return f.bytes[1] == 4 && RegisterOf(f) == 40988; }, "Max. Power",
         "\"Status > Max. Power\"",
         {33595}, "Label_MaxPower", kRed},
        {"protocol 800", {"click Image_VantoSun"}, writes(802), "Protocol switch", "\"Vanto\"", {802}},
        {"the clock synchronisation", {"click Image_SyncClock"},
         [](const invsim::Frame& f) { return WriteOf(f, 784) || WriteOf(f, 785); }, "Sync Clock",
         "the clock synchronisation", {784, 785}, "Label_SyncClock", kRed},
        {"the settings dump", {"answer 2059", "click Image_SaveGridSet"},
         [](const invsim::Frame& f) { return f.bytes[1] == 3; }, "Grid setting dump", "the grid setting transfer", {},
         "Label_GridSetLog", {}},
        {"the settings upload", {"answer 2059", "answer " + upload, "click Image_OpenGridSet"}, writes(33552),
         "Grid setting upload", "the grid setting transfer", {33552, kUploadSecondRow}, nullptr, {},
         // Inverter 2 stopped in its write's wait (no answer: it may hold the row), before it read
         // its first row back (the write echoed, not confirmed), or after: then inverter 3's first
         // read was refused. No row is confirmed after a Close.
         {"stopped at ID 2; no answer from ID 2 (1 of 2 rows, may be held); written to ID 1, not confirmed (1 of 2 "
          "rows); not reached: ID 1 (1 of 2 rows), 2 (1 of 2 rows), 3 (2 of 2 rows)",
          "stopped at ID 2; written to ID 1, not confirmed (1 of 2 rows); written to ID 2, not confirmed (1 of 2 rows); "
          "not reached: ID 1 (1 of 2 rows), 2 (1 of 2 rows), 3 (2 of 2 rows)",
          "stopped at ID 3; written to ID 1, not confirmed (1 of 2 rows); written to ID 2, not confirmed (1 of 2 rows); "
          "not reached: ID 1 (1 of 2 rows), 2 (1 of 2 rows), 3 (2 of 2 rows)"}},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        bus.ClearFaults(2);
        if (c.upload.isEmpty())
            SilenceTwo();
        QFile::remove(dump1);
        QFile::remove(dump3);
        for (int id = 1; id <= 3; ++id) {
            bus.With(id, [](invsim::Inverter& inv) { inv.SetClock(0, false); });
            bus.SetHolding(id, 100, static_cast<std::uint16_t>(10 + id));
            bus.SetHolding(id, 33595, 500);
            bus.SetHolding(id, 802, 0);
            bus.SetHolding(id, 33552, static_cast<std::uint16_t>(2640 + id));
            bus.SetHolding(id, kUploadSecondRow, static_cast<std::uint16_t>(10 + id));
        }
        std::map<int, std::uint16_t> held;
        for (int reg : c.regs)
            held[reg] = *bus.Holding(3, reg);
        const std::uint16_t firstHeld = c.regs.empty() ? 0 : *bus.Holding(1, c.regs.front());

        ProgramRun run(home.path(), runtime.path());
        ASSERT_TRUE(openlink::OnRs485(run, bus.Path()));
        ASSERT_TRUE(openlink::Steps(run, {"pick Combo_PollType01 2", "text Edit_PollAddr01 100",
                                          "mousedown Radio_CmdBroadcast"}));
        ASSERT_TRUE(openlink::Shows(run, "Label_VantoSN", openlink::kDemoSerial));
        run.Ask("dialogs");
        bus.ClearFrames();
        ASSERT_TRUE(openlink::Steps(run, c.requests));
        auto framesTo = [&](int id, const std::function<bool(const invsim::Frame&)>& what) {
            for (const auto& f : bus.Frames())
                if (f.bytes[0] == id && what(f))
                    return true;
            return false;
        };
        ASSERT_TRUE(run.WaitFor([&] { return framesTo(2, c.turnOfTwo); }, testsupport::kWaitMs));
        ASSERT_TRUE(run.Do("click ClosePort"));
        const QString stopped = QStringLiteral("Link closed: %1 was stopped before it completed").arg(QLatin1String(c.work));
        QStringList shown = openlink::DialogsUntil(run, stopped, testsupport::kWaitMs);
        shown.removeAll("Input Password Please");
        shown.removeAll("Open");
        // The Close comes in inverter 2's turn, or (a busy machine) right after it: before inverter
        // 3's turn, or as its first request waits for the line, before anything of it goes out.
        const QString command = QLatin1String(c.command) + QStringLiteral(": ");
        const QString notDumped = QStringLiteral("ID 2 was not dumped: no register could be read");
        QList<QStringList> endings;
        for (const QString& report : c.upload)
            endings.append({command + report, stopped});
        if (c.upload.isEmpty()) {
            // A dump says what it read.
            const QString took = c.regs.empty() ? QStringLiteral("dumped: ID 1") : QStringLiteral("taken by ID 1");
            endings.append({command + "stopped at ID 2; " + took + "; not reached: ID 3", stopped});
            QStringList after{command + "no answer from ID 2; " + took + "; not reached: ID 3", stopped};
            QStringList atThree{command + "stopped at ID 3; no answer from ID 2; " + took, stopped};
            if (c.regs.empty()) {   // the dump names an inverter it could not dump
                after.prepend(notDumped);
                atThree.prepend(notDumped);
            }
            endings.append(after);
            endings.append(atThree);
        }
        EXPECT_TRUE(endings.contains(shown)) << shown.join(" | ").toStdString();
        EXPECT_TRUE(run.WaitFor([&] { return run.EnabledOf("OpenPort"); }, testsupport::kWaitMs));
        if (c.caption) {
            EXPECT_NE(run.ColourOf(c.caption), kGreen) << c.caption;
            if (!c.colour.isEmpty()) {
                EXPECT_EQ(run.ColourOf(c.caption), c.colour) << c.caption;
            }
        }
        EXPECT_TRUE(openlink::TakeDialogs(run).isEmpty());
        // Inverter 1 took it; inverter 3 was never addressed, and holds what it held.
        if (c.regs.empty()) {
            EXPECT_TRUE(QFile::exists(dump1));
        } else {
            EXPECT_NE(*bus.Holding(1, c.regs.front()), firstHeld);
        }
        EXPECT_FALSE(framesTo(3, [](const invsim::Frame&) { return true; }));
        for (int reg : c.regs) {
            EXPECT_EQ(*bus.Holding(3, reg), held[reg]) << "register " << reg;
        }
        EXPECT_FALSE(QFile::exists(dump3));
        EXPECT_TRUE(run.Do("close"));
        EXPECT_TRUE(run.Finished());
    }
}

} // namespace
