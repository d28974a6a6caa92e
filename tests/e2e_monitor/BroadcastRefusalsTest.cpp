// The real program, driven through its remote user driver, on a bus of three inverters with ID 2
// shown: every command that goes to the inverter shown alone (the battery windows, constant
// voltage, grid unlock, the factory resets and preset, the gain calibration and the gains, the
// relay and string-current tests) is refused under "Broadcast" with the reason: no inverter gets a write of
// it, and the control shows what it showed. Under "Single" it goes to the inverter chosen alone,
// and a pair's second word goes only once that inverter took the first: the window says what it
// was given.
#include "MonitorFixture.h"
#include "OpenLink.h"

#include "support/RemoteProgram.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace broadcastrefusals {
namespace {

using namespace monitortest;
using ProgramRun = testsupport::RemoteProgram;

const QString kShownOnly = QStringLiteral(
    "Not sent: this command goes to the inverter shown only, and \"Broadcast\" is chosen. "
    "Choose \"Single\" to send it.");

constexpr int kConstVolt = 825;
constexpr int kConstVoltOn = 1024;
constexpr int kFirstInputPage = 48;
constexpr std::uint16_t kSeeded = 0x1111;   // what a register held before, where it held nothing

bool Checked(ProgramRun& run, const char* name) { return run.Ask(QStringLiteral("get ") + name)["checked"].toBool(); }
// What a control shows (its text, colour, state), as the driver reports it.
std::string Shown(ProgramRun& run, const QString& name)
{
    return QJsonDocument(run.Ask("get " + name)).toJson(QJsonDocument::Compact).toStdString();
}

// One click as the user gives it, ID 2 shown.
struct Click {
    const char* what;
    bool single;                               // "Single" chosen, else "Broadcast"
    std::function<void(invsim::Bus&)> setUp;   // the inverters' state the click needs (nullptr: none)
    std::function<bool(ProgramRun&)> ready;    // ... once the window shows it
    QStringList steps;
    std::vector<int> regs;                     // every register or coil the command writes
    std::map<int, int> unitTwo = {};           // under "Single": what ID 2 holds after (no other unit changes)
    QStringList unchanged = {};                // controls that must show what they showed (refused)
    QStringList told = {};                     // under "Single": the messages
    std::vector<int> notSent = {};             // under "Single": registers no write of which reaches ID 2
};

class BroadcastRefusals : public RemoteMonitor {
protected:
    void SetUp() override
    {
        RemoteMonitor::SetUp();
        if (HasFatalFailure())
            return;
        const QString previous = home.path() + "/profile/PreviousSet.RQX";
        ASSERT_TRUE(ReplaceInFile(previous, "\nID2=0", "\nID2=1"));
        ASSERT_TRUE(ReplaceInFile(previous, "\nID3=0", "\nID3=1"));
        // The constant-voltage box shown; on the first page the version and status panels alone
        // (a short polling cycle), and beside them the panels with such commands.
        ASSERT_TRUE(ReplaceInFile(home.path() + "/Monitor/MonitorSet.RQX", "[ConstVlot]\nshow=0", "[ConstVlot]\nshow=1"));
        const QString page = home.path() + "/Monitor/MonitorSet0.RQX";
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString layout = QString::fromLatin1(file.readAll());
        file.close();
        layout.replace(QRegularExpression("(\\[(?!Version\\]|Status\\])[^\\]]+\\]\n)Height=\\d+\nTop=\\d+\nLeft=\\d+"),
                       "\\1Height=40");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(layout.toLatin1());
        file.close();
        ASSERT_TRUE(ReplaceInFile(page, "[Factory]\nHeight=40", "[Factory]\nHeight=7560\nTop=5\nLeft=310"));
        ASSERT_TRUE(ReplaceInFile(page, "[CalibrateInput]\nHeight=40", "[CalibrateInput]\nHeight=14560\nTop=300\nLeft=310"));
        ASSERT_TRUE(ReplaceInFile(page, "[DryContactTest]\nHeight=40", "[DryContactTest]\nHeight=14650\nTop=5\nLeft=615"));
        ASSERT_TRUE(ReplaceInFile(page, "[BTCTRL]\nHeight=40", "[BTCTRL]\nHeight=4990\nTop=320\nLeft=615"));
        ASSERT_TRUE(ReplaceInFile(page, "[StringCurr]\nHeight=40", "[StringCurr]\nHeight=10750\nTop=5\nLeft=920"));
        ASSERT_TRUE(ReplaceInFile(page, "[VIPGain]\nHeight=40", "[VIPGain]\nHeight=6700\nTop=330\nLeft=920"));
        for (int id : {2, 3})
            bus.With(id, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
        // Voltage and power counts of the first input: a calibration point would write gains.
        for (int id : {1, 2, 3})
            bus.With(id, [](invsim::Inverter& inv) {
                inv.SetMeasurementWord(kFirstInputPage, 12, 1000);
                inv.SetMeasurementWord(kFirstInputPage, 14, 1000);
            });
        // Constant voltage on in ID 2 alone: the box shows which inverter is shown.
        for (int id : {1, 2, 3})
            bus.SetHolding(id, kConstVolt, id == 2 ? kConstVoltOn : 0);
    }

    // Requests to `id` with function `fc` for `reg` since the frames were last cleared.
    int Requests(int id, int fc, int reg) const
    {
        int n = 0;
        for (const auto& f : bus.Frames())
            if (f.bytes.size() >= 4 && f.bytes[0] == id && f.bytes[1] == fc && (f.bytes[2] << 8 | f.bytes[3]) + 1 == reg)
                ++n;
        return n;
    }
    // Writes of any of `regs` (coil or register) that reached `id` since the frames were cleared.
    int WritesTo(int id, const std::vector<int>& regs) const
    {
        int n = 0;
        for (int reg : regs)
            n += Requests(id, 5, reg) + Requests(id, 6, reg);
        return n;
    }
    // Two more reads of ID 2's status after this: a command posted before has run, and its
    // read-back has been shown.
    ::testing::AssertionResult TwoCycles(ProgramRun& run)
    {
        const int now = Requests(2, 3, kConstVolt);
        if (run.WaitFor([&] { return Requests(2, 3, kConstVolt) >= now + 2; }, testsupport::kWaitMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "ID 2's status was not read twice";
    }

    std::vector<Click> Clicks()
    {
        auto constVolt = [](bool on) {
            return [on](invsim::Bus& b) { b.SetHolding(2, kConstVolt, on ? kConstVoltOn : 0); };
        };
        auto boxShows = [](bool on) { return [on](ProgramRun& run) { return Checked(run, "Check_ConstVolt") == on; }; };
        const std::vector<int> cloud = {24628, 24629, 24624, 24597, 24643, 60416, 60566, 60567};
        // ID 2 holds a window and a constant-voltage mode word of its own, and does not take one
        // word of the pair: refused with an exception, left unanswered, or echoed 1.5 s late (the
        // delay counts on the program's own time: well past the write's wait under any load).
        auto twoFails = [](int reg, invsim::FaultKind kind, std::function<void(invsim::Bus&)> more, int param = -1) {
            return [reg, kind, more, param](invsim::Bus& b) {
                b.SetHolding(2, 25635, 100);
                b.SetHolding(2, 25636, 200);
                b.SetHolding(2, 824, 7);
                more(b);
                invsim::Fault fault{kind};
                fault.reg = reg;
                fault.param = param;
                b.AddFault(2, fault);
            };
        };
        auto noMore = [](invsim::Bus&) {};
        const QStringList window = {"top List_BTC_T1StartHour 3", "top List_BTC_T1StopHour 9", "click Btn_BTChargeT1Set"};
        const QString windowNone = QStringLiteral("Write to registers 25635, 25636: no answer from ID 2");
        const QString windowRefused = QStringLiteral("Write to registers 25635, 25636: refused by ID 2 (exception 4)");
        const QString constNone = QStringLiteral("Const. Volt: no answer from ID 2");
        const QString constRefused = QStringLiteral("Const. Volt: refused by ID 2 (exception 4)");
        return {
            // The start label keeps its colour: no blue read-back that looks like a confirmation.
            {"a charge window set", false, nullptr, nullptr, {"click Btn_BTChargeT1Set"}, {25635, 25636}, {},
             {"Label_BT_Charge_T1Start", "Label_BT_Charge_T1Stop"}},
            {"a discharge window cleared", false, nullptr, nullptr, {"click Btn_BTDCHGT3Clear"}, {25645, 25646}, {},
             {"Label_BT_DCHG_T3Start", "Label_BT_DCHG_T3Stop"}},
            // Both presses alike: the box checked (off) and not checked (on) keep their state.
            {"constant voltage off", false, constVolt(true), boxShows(true), {"mousedown Check_ConstVolt"},
             {824, kConstVolt}, {}, {"Check_ConstVolt"}},
            {"constant voltage on", false, constVolt(false), boxShows(false), {"mousedown Check_ConstVolt"},
             {824, kConstVolt}, {}, {"Check_ConstVolt"}},
            {"grid unlock", false, nullptr, nullptr, {"click Btn_Unlock"}, {25411, 48384}},
            {"energy reset", false, nullptr, nullptr, {"click Btn_ClearEnergy"}, {24628, 24629}},
            {"cloud registers to default", false, nullptr, nullptr, {"click Btn_ClearCloudRegister"}, cloud},
            {"the 2.5 kW preset", false, nullptr, nullptr, {"click Btn_PowerLimit2500"},
             {33595, 44032, 44033, 44034, 44035, 44036, 44037, 44038, 44039}},
            {"a low calibration point", false, nullptr, nullptr, {"enter Edit_GainCaliVdcLow 200"}, {33538, 33539}},
            {"a high calibration point", false, nullptr, nullptr, {"enter Edit_GainCaliPdcHigh 3000"}, {33543}},
            {"the calibrated input", false, nullptr, nullptr, {"pick Combo_GainSelect 2"}, {33536}, {},
             {"Combo_GainSelect", "Label_GainSelect"}},
            // A gain goes right after the input the gains panel shows for the inverter shown.
            {"a gain", false, nullptr, nullptr, {"enter Edit_VoltHighGain 5000"}, {33536, 33537}, {}, {"Label_VoltHighGain"}},
            {"the gains' input", false, nullptr, nullptr, {"pick Combo_GainIndex 2"}, {33536}, {},
             {"Combo_GainIndex", "Label_GainIndex"}},
            {"the dry-contact test", false, nullptr, nullptr, {"click Btn_DryContactTest3PON"}, {52738, 52742}, {},
             {"Btn_DryContactTest3PON", "Btn_DryContactTest3POFF"}},
            {"string currents of DC1/2", false, nullptr, nullptr, {"click Btn_StrCurrentEnableDC12"},
             {48931, 48932, 48933, 24665}},
            // Under "Single" the chosen inverter takes them.
            {"a charge window set, single", true, nullptr, nullptr,
             {"top List_BTC_T1StartHour 5", "top List_BTC_T1StopHour 7", "click Btn_BTChargeT1Set"}, {25635, 25636},
             {{25635, 500}, {25636, 700}}},
            {"constant voltage on, single", true, constVolt(false), boxShows(false), {"mousedown Check_ConstVolt"},
             {824, kConstVolt}, {{824, 0}, {kConstVolt, kConstVoltOn}}},
            // A pair's second word goes only once its first was echoed; the window says what ID 2
            // holds, and no inverter holds a new second word over its old first one.
            {"a charge window whose start ID 2 refuses", true, twoFails(25635, invsim::FaultKind::Exception, noMore), nullptr,
             window, {25635, 25636}, {{25635, 100}, {25636, 200}}, {}, {windowRefused}, {25636}},
            {"a charge window whose start ID 2 leaves unanswered", true, twoFails(25635, invsim::FaultKind::Silence, noMore),
             nullptr, window, {25635, 25636}, {{25635, 100}, {25636, 200}}, {}, {windowNone}, {25636}},
            {"a charge window whose stop ID 2 refuses", true, twoFails(25636, invsim::FaultKind::Exception, noMore), nullptr,
             window, {25635, 25636}, {{25635, 300}, {25636, 200}}, {},
             {"Write to registers 25635, 25636: only register 25635 taken by ID 2; the next refused (exception 4)"}},
            {"a charge window whose start ID 2 echoes late", true, twoFails(25635, invsim::FaultKind::Delay, noMore, 1500),
             nullptr, window, {25635, 25636}, {{25635, 300}, {25636, 200}}, {},
             {"Write to registers 25635, 25636: only register 25635 taken late by ID 2"}, {25636}},
            {"constant voltage on, 824 refused", true, twoFails(824, invsim::FaultKind::Exception, constVolt(false)),
             boxShows(false), {"mousedown Check_ConstVolt"}, {824, kConstVolt}, {{824, 7}, {kConstVolt, 0}}, {},
             {constRefused}, {kConstVolt}},
            {"constant voltage on, 824 unanswered", true, twoFails(824, invsim::FaultKind::Silence, constVolt(false)),
             boxShows(false), {"mousedown Check_ConstVolt"}, {824, kConstVolt}, {{824, 7}, {kConstVolt, 0}}, {},
             {constNone}, {kConstVolt}},
            {"constant voltage on, 825 refused", true, twoFails(kConstVolt, invsim::FaultKind::Exception, constVolt(false)),
             boxShows(false), {"mousedown Check_ConstVolt"}, {824, kConstVolt}, {{824, 0}, {kConstVolt, 0}}, {},
             {"Const. Volt: only register 824 taken by ID 2; the next refused (exception 4)"}},
            {"constant voltage on, 824 echoed late", true, twoFails(824, invsim::FaultKind::Delay, constVolt(false), 1500),
             boxShows(false), {"mousedown Check_ConstVolt"}, {824, kConstVolt}, {{824, 0}, {kConstVolt, 0}}, {},
             {"Const. Volt: only register 824 taken late by ID 2"}, {kConstVolt}},
        };
    }
};

// The clicks under "Broadcast" and those under "Single" are tests of their own, so that they run
// side by side.
class BroadcastRefusalsUnder : public BroadcastRefusals, public ::testing::WithParamInterface<bool> {};

TEST_P(BroadcastRefusalsUnder, CommandsForTheInverterShownGoToItAlone)
{
    const bool underSingle = GetParam();
    std::vector<Click> clicks = Clicks();
    clicks.erase(std::remove_if(clicks.begin(), clicks.end(), [underSingle](const Click& c) { return c.single != underSingle; }),
                 clicks.end());
    ASSERT_FALSE(clicks.empty());
    for (const Click& c : clicks)
        for (int id = 1; id <= 3; ++id)
            for (int reg : c.regs)
                if (reg != kConstVolt && !bus.Holding(id, reg))
                    bus.SetHolding(id, reg, kSeeded);

    ProgramRun run(home.path(), runtime.path());
    // A late echo's delay counts on the program's own time.
    ASSERT_TRUE(run.settled);
    bus.SetClock([server = run.settled.get()] { return server->ProgramUs(); });
    struct OwnClockEnds {
        invsim::Bus& bus;
        ~OwnClockEnds() { bus.SetClock(nullptr); }   // before the settle server goes
    } ownClockEnds{bus};
    ASSERT_TRUE(openlink::OnRs485(run, bus.Path()));
    ASSERT_TRUE(openlink::Shows(run, "Label_VantoSN", openlink::kDemoSerial));
    ASSERT_TRUE(openlink::Steps(run, {"mousedown Radio_CmdBroadcast", "dblclick TreeView ID:002"}));
    ASSERT_TRUE(run.WaitFor([&] { return Checked(run, "Check_ConstVolt"); }, testsupport::kWaitMs)) << "ID 2 is not shown";
    ASSERT_TRUE(TwoCycles(run));   // every label shows what ID 2 holds
    bool single = false;

    for (const Click& c : clicks) {
        SCOPED_TRACE(c.what);
        if (c.single != single) {
            ASSERT_TRUE(openlink::Steps(run, {c.single ? "mousedown Radio_SendSingle" : "mousedown Radio_CmdBroadcast"}));
            single = c.single;
        }
        bus.ClearFaults(2);
        if (c.setUp)
            c.setUp(bus);
        if (c.ready) {
            ASSERT_TRUE(run.WaitFor([&] { return c.ready(run); }, testsupport::kWaitMs));
        }
        std::map<int, std::optional<std::uint16_t>> held[3];
        for (int id = 1; id <= 3; ++id)
            for (int reg : c.regs)
                held[id - 1][reg] = bus.Holding(id, reg);
        std::map<QString, std::string> shown;
        for (const QString& name : c.unchanged)
            shown[name] = Shown(run, name);
        openlink::TakeDialogs(run);
        bus.ClearFrames();

        ASSERT_TRUE(openlink::Steps(run, c.steps));
        if (!c.unitTwo.empty()) {
            EXPECT_TRUE(run.WaitFor([&] {
                for (const auto& [reg, value] : c.unitTwo)
                    if (bus.Holding(2, reg) != value)
                        return false;
                return true;
            }, 20000));
        }
        EXPECT_TRUE(TwoCycles(run));
        EXPECT_EQ(openlink::TakeDialogs(run), c.unitTwo.empty() ? QStringList{kShownOnly} : c.told);
        EXPECT_EQ(WritesTo(2, c.notSent), 0) << "a word went after one ID 2 did not take";
        for (int id = 1; id <= 3; ++id) {
            if (id == 2 && !c.unitTwo.empty())
                continue;
            EXPECT_EQ(WritesTo(id, c.regs), 0) << "a write reached ID " << id;
            for (int reg : c.regs) {
                EXPECT_EQ(bus.Holding(id, reg), held[id - 1][reg]) << "ID " << id << " register " << reg;
            }
        }
        for (const QString& name : c.unchanged) {
            EXPECT_EQ(Shown(run, name), shown[name]);
        }
    }
    EXPECT_TRUE(run.Do("close"));
    EXPECT_TRUE(run.Finished());
}

INSTANTIATE_TEST_SUITE_P(Choice, BroadcastRefusalsUnder, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "Single" : "Broadcast"); });

} // namespace
} // namespace broadcastrefusals
