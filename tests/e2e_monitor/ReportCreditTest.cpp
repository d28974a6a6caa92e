// The real main window (offscreen) with three simulated inverters on one bus: what the clock
// synchronisation, the settings dump and the settings upload report when Close comes at an exact
// moment of a walk (set from the clock's hook as the moment's request reaches the simulator), or
// when an inverter takes an upload's write and leaves its read-back unanswered. The report
// credits what each inverter was seen to do, and nothing else.
#include "MonitorFixture.h"

#include "link/EnergyHistory.h"
#include "vcl/IniFile.h"

#include <QFile>
#include <array>
#include <ctime>
#include <functional>

namespace {

using namespace monitortest;

constexpr int kClockLow = 785;    // written first
constexpr int kClockHigh = 784;   // then this: the clock is set once both were echoed
constexpr int kFirstRow = 33552;
constexpr int kSecondRow = 33553;
const QString kCode = QStringLiteral("4780");

int RegOf(const invsim::Frame& f) { return (f.bytes[2] << 8 | f.bytes[3]) + 1; }
bool IsWrite(const invsim::Frame& f, int reg) { return f.bytes.size() == 8 && f.bytes[1] == 6 && RegOf(f) == reg; }
bool IsRead(const invsim::Frame& f, int reg) { return f.bytes.size() == 8 && f.bytes[1] == 3 && RegOf(f) == reg; }

class ReportCredit : public MonitorWindow {
protected:
    void BeforeWindow() override
    {
        const QString previous = home.path() + "/profile/PreviousSet.RQX";
        ASSERT_TRUE(ReplaceInFile(previous, "\nID2=0", "\nID2=1"));
        ASSERT_TRUE(ReplaceInFile(previous, "\nID3=0", "\nID3=1"));
        // A short register list for the dump.
        WriteText(home.path() + "/profile/ConfigModel.csv",
                  "Name,Address,Default\r\nVac_High_Off,33552,2645\r\nVac_High_Off_Time,33553,20\r\n");
        // The upload file as a dump leaves it: a header row and a row naming no register come
        // before the two settings.
        upload = home.path() + "/upload.csv";
        WriteText(upload, "Name,Address,Default\r\n\"Voltage protection\",0,-\r\nVac_High_Off,33552,2655\r\n"
                          "Vac_High_Off_Time,33553,77\r\n");
        for (int id : {1, 2, 3}) {
            bus.With(id, [](invsim::Inverter& inv) {
                invsim::LoadDemoInverter(inv);
                inv.SetClock(0, false);
            });
            bus.SetHolding(id, kFirstRow, static_cast<std::uint16_t>(2640 + id));
            bus.SetHolding(id, kSecondRow, static_cast<std::uint16_t>(10 + id));
        }
    }
    void SetUp() override
    {
        MonitorWindow::SetUp();
        if (HasFatalFailure())
            return;
        Prepare();
    }
    static void WriteText(const QString& path, const char* text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // Opens the link; once the loop has polled, start() gives the command. Close is clicked as
    // soon as closeAt says so, from inside the wait in which it first does (the request it
    // looks for has been answered by then, and the program has not yet read the reply).
    void Run(const std::function<void()>& start, const std::function<bool()>& closeAt)
    {
        enum { Polling, Running, Closed } stage = Polling;
        time.hook = [&] {
            if (stage == Polling && window->PollCycleCount >= 1) {
                bus.ClearFrames();
                dialogs.shown.clear();
                stage = Running;
                start();
            } else if (stage == Running && closeAt()) {
                stage = Closed;
                driver->Click("ClosePort");
            }
        };
        driver->Click("OpenPort");
        time.hook = nullptr;
        EXPECT_EQ(stage, Closed);
        EXPECT_TRUE(window->OpenPort->Enabled());
    }
    // A request to inverter id that what picks out has reached the bus.
    std::function<bool()> Sent(int id, std::function<bool(const invsim::Frame&)> what) const
    {
        return [this, id, what] {
            for (const auto& f : bus.Frames())
                if (f.bytes[0] == id && what(f))
                    return true;
            return false;
        };
    }

    QString upload;
};

// Close in each turn of the clock synchronisation, just after an inverter has echoed the low word
// or both words: one that echoed both holds the computer's time and is credited, the turn cut
// after the low word is where the walk stopped, and "no inverter took it" is said only when none
// did. The caption never turns green.
TEST_F(ReportCredit, ClockSyncStoppedByCloseCreditsEveryInverterThatTookBothWords)
{
    struct Moment {
        int id;     // whose turn
        int reg;    // the word just echoed
        QString report;
        int set;    // inverters 1..set hold the new time (-1: not looked at)
        bool lowRefused = false;   // the inverter answers its first low word with an exception
        int write = 1;             // Close after this write of the word to it (2: in the second pass)
    };
    const QString stopped = QStringLiteral("Link closed: the clock synchronisation was stopped before it completed");
    const Moment moments[] = {
        // Cut after the low word: that inverter holds half of the new time and is named so.
        {1, kClockLow, "Sync Clock: stopped at ID 1; only the low word (785) taken by ID 1; the clock of ID 1 is wrong until "
                        "synced again; not reached: ID 2, 3", 0},
        {1, kClockHigh, "Sync Clock: taken by ID 1; not reached: ID 2, 3", 1},
        {2, kClockLow, "Sync Clock: stopped at ID 2; only the low word (785) taken by ID 2; the clock of ID 2 is wrong until "
                        "synced again; taken by ID 1; not reached: ID 3", 1},
        {2, kClockHigh, "Sync Clock: taken by ID 1, 2; not reached: ID 3", 2},
        // Every clock set, the repeat cut short: what was set is said, never "Done".
        {3, kClockHigh, "Sync Clock: taken by ID 1, 2, 3", 3},
        // ID 2 refused the low word of the first pass, so its high word never went; the second
        // pass is cut after its low word was echoed: ID 2 holds that word alone, and is where the
        // walk stopped, not an inverter that took the time.
        {2, kClockLow, "Sync Clock: stopped at ID 2; only the low word (785) taken by ID 2; the clock of ID 2 is wrong until "
                        "synced again; taken by ID 1; not reached: ID 3", 1, true, 2},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(QStringLiteral("ID %1, register %2").arg(m.id).arg(m.reg).toStdString());
        for (int id : {1, 2, 3}) {
            bus.With(id, [](invsim::Inverter& inv) { inv.SetClock(0, false); });
            bus.ClearFaults(id);
        }
        if (m.lowRefused) {
            invsim::Fault refused{invsim::FaultKind::Exception};
            refused.reg = kClockLow;
            refused.times = 1;
            bus.AddFault(m.id, refused);
        }
        const auto writes = [this, &m] {
            int n = 0;
            for (const auto& f : bus.Frames())
                n += f.bytes[0] == m.id && IsWrite(f, m.reg);
            return n;
        };
        Run([&] { driver->Click("Image_SyncClock"); }, [&] { return writes() >= m.write; });
        EXPECT_EQ(dialogs.shown, (QStringList{m.report, stopped}));
        for (int id = 1; id <= 3 && m.set >= 0; ++id) {
            EXPECT_EQ(*bus.Holding(id, kClockHigh) != 0, id <= m.set) << "inverter " << id;
        }
        EXPECT_EQ(driver->Color("Label_SyncClock"), vcl::clRed);
    }
}

// The same walk cut short in German and in French: the report names the clock button as the
// window shows it, and says the rest in the window's language too.
class ReportCreditInLanguage : public ReportCredit, public ::testing::WithParamInterface<int> {
protected:
    void BeforeWindow() override
    {
        ReportCredit::BeforeWindow();
        vcl::TIniFile(home.path() + "/profile/PreviousSet.RQX").WriteInteger("Language", "Set", GetParam());
    }
};

TEST_P(ReportCreditInLanguage, ClockSyncStoppedIsToldInTheWindowsLanguage)
{
    const QStringList said[] = {
        {"Uhr stellen: angehalten bei ID 2; nur das niedrige Wort (785) übernommen von ID 2; die Uhr von ID 2 geht falsch, "
         "bis sie erneut synchronisiert wird; übernommen von ID 1; nicht erreicht: ID 3",
         "Verbindung geschlossen: die Uhrzeitsynchronisierung wurde vor dem Ende angehalten"},
        {"Horloge : arrêté à l'ID 2 ; seulement le mot bas (785) pris par l'ID 2 ; l'horloge de l'ID 2 est fausse jusqu'à la "
         "prochaine synchronisation ; pris par l'ID 1 ; non atteint : ID 3",
         "Liaison fermée : la synchronisation de l'horloge n'a pas pu se terminer"},
    };
    const auto lowWordToId2 = [this] {
        for (const auto& f : bus.Frames())
            if (f.bytes[0] == 2 && IsWrite(f, kClockLow))
                return true;
        return false;
    };
    Run([&] { driver->Click("Image_SyncClock"); }, lowWordToId2);
    EXPECT_EQ(dialogs.shown, said[GetParam() - 1]);
    EXPECT_EQ(driver->Color("Label_SyncClock"), vcl::clRed);
}

INSTANTIATE_TEST_SUITE_P(Languages, ReportCreditInLanguage, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 1 ? "German" : "French");
                         });

// Inverters that do not take a word of the clock, now and then or every time: an inverter refuses
// its low word (an exception, told with its code), its low word goes unanswered, it echoes a word
// only well past the wait (it took it: the link hears the echo in the settle or the fence's wait
// that follows at once, and tells it taken late), or it refuses its high word. The high word goes
// only to an inverter that echoed the low word of that pass in its wait, the second pass tries
// again, and the report names each inverter by what it holds: no inverter ends with the new high
// word over its old low word, and one left with the new low word alone is told that its clock is
// wrong.
TEST_F(ReportCredit, ClockSyncWritesTheHighWordOnlyAfterItsLowWordAndNamesWhatEachInverterHolds)
{
    enum Holds { Neither, LowOnly, Both };
    struct Fault {
        int id;
        invsim::FaultKind kind;
        int reg;
        int times;   // -1: every time
        int param = -1;
    };
    struct Row {
        const char* what;
        std::vector<Fault> faults;
        QString report;
        std::array<Holds, 3> holds;
        std::array<bool, 3> highSent;   // whether a high word went to each inverter
        // The line's adapter sends requests back at once: a write's echo is byte for byte its
        // answer, and must never pass for it. 0: no echo, 1: every request, 3: every third (a
        // write's copy alone may then be its answer).
        int echo = 0;
        // Each inverter's clock ticks a second on right after it took a low word, before anything
        // else is asked of it (a second's turn between the write and its read-back).
        bool tick = false;
    };
    using K = invsim::FaultKind;
    // The late echo comes 1.5 s after its request, past the write's wait by more than a second of
    // the program's own time (the bus counts its delays there): no load makes it come in time.
    constexpr int kPastTheWaitMs = 1340;
    const Row rows[] = {
        {"every time: ID 1 refuses its low word, ID 2 leaves it unanswered, ID 3 refuses its high word",
         {{1, K::Exception, kClockLow, -1}, {2, K::Silence, kClockLow, -1}, {3, K::Exception, kClockHigh, -1}},
         "Sync Clock: no answer from ID 2; refused by ID 1 (exception 4); only the low word (785) taken by ID 3; the clock "
         "of ID 3 is wrong until synced again",
         {Neither, Neither, LowOnly}, {false, false, true}},
        // The second pass takes what the first did not.
        {"in the first pass only", {{1, K::Exception, kClockLow, 1}, {2, K::Silence, kClockLow, 1}, {3, K::Exception, kClockHigh, 1}},
         "Sync Clock Done", {Both, Both, Both}, {true, true, true}},
        // ID 2 takes its low words and answers them well past the wait: the program hears the echo
        // late, so it never sends the high word, and says what ID 2 holds.
        {"ID 2 answers its low word late", {{2, K::Late, kClockLow, -1, kPastTheWaitMs}},
         "Sync Clock: only the low word (785) taken late by ID 2; the clock of ID 2 is wrong until synced again; taken by "
         "ID 1, 3",
         {Both, LowOnly, Both}, {true, false, true}},
        {"ID 2 answers its high word late", {{2, K::Late, kClockHigh, -1, kPastTheWaitMs}},
         "Sync Clock: taken late by ID 2; taken by ID 1, 3", {Both, Both, Both}, {true, true, true}},
        {"ID 2 refuses its high word", {{2, K::Exception, kClockHigh, -1}},
         "Sync Clock: only the low word (785) taken by ID 2; the clock of ID 2 is wrong until synced again; taken by ID 1, 3",
         {Both, LowOnly, Both}, {true, true, true}},
        {"through an echoing adapter: every time, ID 1 refuses both words, ID 2 leaves its low word unanswered, ID 3 refuses "
         "its high word",
         {{1, K::Exception, kClockLow, -1}, {1, K::Exception, kClockHigh, -1}, {2, K::Silence, kClockLow, -1},
          {3, K::Exception, kClockHigh, -1}},
         "Sync Clock: no answer from ID 2; refused by ID 1 (exception 4); only the low word (785) taken by ID 3; the clock "
         "of ID 3 is wrong until synced again",
         {Neither, Neither, LowOnly}, {false, false, true}, true},
        {"through an echoing adapter: ID 2 refuses its high word", {{2, K::Exception, kClockHigh, -1}},
         "Sync Clock: only the low word (785) taken by ID 2; the clock of ID 2 is wrong until synced again; taken by ID 1, 3",
         {Both, LowOnly, Both}, {true, true, true}, true},
        {"through an echoing adapter: every inverter takes both words", {}, "Sync Clock Done", {Both, Both, Both},
         {true, true, true}, true},
        {"through an adapter echoing every third request: every inverter takes both words", {}, "Sync Clock Done",
         {Both, Both, Both}, {true, true, true}, 3},
        {"through an adapter echoing every third request, each clock ticking on after its low word: every inverter "
         "takes both words",
         {}, "Sync Clock Done", {Both, Both, Both}, {true, true, true}, 3, true},
        {"through an adapter echoing every third request: every time, ID 1 refuses both words, ID 2 leaves its low word "
         "unanswered, ID 3 refuses its high word",
         {{1, K::Exception, kClockLow, -1}, {1, K::Exception, kClockHigh, -1}, {2, K::Silence, kClockLow, -1},
          {3, K::Exception, kClockHigh, -1}},
         "Sync Clock: no answer from ID 2; refused by ID 1 (exception 4); only the low word (785) taken by ID 3; the clock "
         "of ID 3 is wrong until synced again",
         {Neither, Neither, LowOnly}, {false, false, true}, 3},
    };
    bus.SetClock([this] { return time.ProgramUs(); });
    struct OwnClockEnds {
        invsim::Bus& bus;
        ~OwnClockEnds() { bus.SetClock(nullptr); }
    } ownClockEnds{bus};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (int id : {1, 2, 3}) {
            bus.With(id, [](invsim::Inverter& inv) { inv.SetClock(0, false); });
            bus.ClearFaults(id);
        }
        bus.SetEcho(r.echo > 0, r.echo);
        for (const Fault& f : r.faults) {
            invsim::Fault fault{f.kind};
            fault.reg = f.reg;
            fault.times = f.times;
            fault.param = f.param;
            bus.AddFault(f.id, fault);
        }
        const std::int64_t before = std::time(nullptr);
        // Low words each inverter was seen to take (and, where the row says so, ticked on from).
        std::array<int, 4> lowWordsTaken{};
        const auto tickAfterLowWords = [&] {
            bus.WaitIdle(testsupport::kSettleMs);   // what was sent has been answered
            for (int id = 1; id <= 3; ++id) {
                int writes = 0;
                std::uint16_t written = 0;
                for (const auto& f : bus.Frames())
                    if (f.bytes[0] == id && IsWrite(f, kClockLow)) {
                        ++writes;
                        written = static_cast<std::uint16_t>(f.bytes[4] << 8 | f.bytes[5]);
                    }
                if (writes == lowWordsTaken[static_cast<size_t>(id)])
                    continue;
                lowWordsTaken[static_cast<size_t>(id)] = writes;
                bus.With(id, [&](invsim::Inverter& inv) {
                    if ((inv.Clock() & 0xFFFF) == written)
                        inv.SetClock(inv.Clock() + 1, false);
                });
            }
        };
        const auto reported = [&] {
            if (r.tick)
                tickAfterLowWords();
            return !dialogs.shown.filter("Sync Clock").isEmpty();
        };
        Run([&] { driver->Click("Image_SyncClock"); }, reported);
        // A simulated clock runs on from the moment it was set, in whole seconds of its own: read
        // a moment after the run, it may be a second or two ahead of the computer's.
        const std::int64_t after = std::time(nullptr) + 2;
        EXPECT_EQ(dialogs.shown, QStringList{r.report});
        // The words of the computer's local time in the window of the run.
        auto isNew = [&](std::uint32_t word, bool high) {
            for (std::int64_t t = before; t <= after; ++t) {
                const std::uint32_t local = energy::LocalClockSeconds(t);
                if (word == (high ? local >> 16 : local & 0xFFFF))
                    return true;
            }
            return false;
        };
        for (int id = 1; id <= 3; ++id) {
            std::uint32_t clock = 0;
            bus.With(id, [&](invsim::Inverter& inv) { clock = inv.Clock(); });
            const Holds want = r.holds[static_cast<size_t>(id - 1)];
            EXPECT_EQ(isNew(clock & 0xFFFF, false), want != Neither) << "inverter " << id << "'s low word";
            EXPECT_EQ(isNew(clock >> 16, true), want == Both) << "inverter " << id << "'s high word";
            if (want != Both) {
                EXPECT_EQ(clock >> 16, 0u) << "inverter " << id << "'s high word";
            }
            // No high word went to an inverter that was not heard to echo its low word.
            int highWrites = 0;
            for (const auto& f : bus.Frames())
                highWrites += f.bytes[0] == id && IsWrite(f, kClockHigh);
            EXPECT_EQ(highWrites > 0, r.highSent[static_cast<size_t>(id - 1)]) << "inverter " << id;
        }
        const bool done = r.report == "Sync Clock Done";
        EXPECT_EQ(driver->Color("Label_SyncClock"), done ? vcl::clGreen : vcl::clRed);
    }
}

// Close in a dump's turn: the report says which inverters were dumped, not who "took" a read.
// Close in the upload, before an inverter's write and after its echo; an unanswered read-back
// with no Close. A write echoed but not read back is credited as written, not confirmed (never as
// not taken), and after a Close no row is confirmed; "of N rows" counts the file's settings, not
// its header or its other lines, and each inverter's rows not reached are counted too.
TEST_F(ReportCredit, DumpAndUploadReportWhatEachInverterWasSeenToDo)
{
    const QString transfer = QStringLiteral("Link closed: the grid setting transfer was stopped before it completed");
    const QString readBackMissed = QStringLiteral("Error - ID2 Read Address(33552), upload stopped");
    struct Case {
        const char* what;
        bool dump;
        int id;                    // the inverter whose turn it is
        std::function<bool(const invsim::Frame&)> moment;   // Close once this request was answered;
                                                            // none: no Close, ID 2's read-back is silent
        QStringList shown;
        std::array<int, 3> firstRow;   // what each inverter holds in the first row's register after
        bool writeRefused = false;     // ID 2 answers the write with an exception (before the silence)
    };
    auto firstRead = [](const invsim::Frame& f) { return IsRead(f, kFirstRow); };
    auto firstWrite = [](const invsim::Frame& f) { return IsWrite(f, kFirstRow); };
    const Case cases[] = {
        {"the dump at ID 1", true, 1, firstRead,
         {"Grid setting dump: stopped at ID 1; no inverter dumped; not reached: ID 2, 3", transfer}, {2641, 2642, 2643}},
        {"the dump at ID 2", true, 2, firstRead,
         {"Grid setting dump: stopped at ID 2; dumped: ID 1; not reached: ID 3", transfer}, {2641, 2642, 2643}},
        {"the upload at ID 2's first read", false, 2, firstRead,
         {"Grid setting upload: stopped at ID 2; written to ID 1, not confirmed (1 of 2 rows); not reached: ID 1 (1 of 2 "
          "rows), 2 (2 of 2 rows), 3 (2 of 2 rows)",
          transfer},
         {2655, 2642, 2643}},
        {"the upload after ID 1's write", false, 1, firstWrite,
         {"Grid setting upload: stopped at ID 1; written to ID 1, not confirmed (1 of 2 rows); not reached: ID 1 (1 of 2 "
          "rows), 2 (2 of 2 rows), 3 (2 of 2 rows)",
          transfer},
         {2655, 2642, 2643}},
        {"the upload after ID 2's write", false, 2, firstWrite,
         {"Grid setting upload: stopped at ID 2; written to ID 1, not confirmed (1 of 2 rows); written to ID 2, not "
          "confirmed (1 of 2 rows); not reached: ID 1 (1 of 2 rows), 2 (1 of 2 rows), 3 (2 of 2 rows)",
          transfer},
         {2655, 2655, 2643}},
        {"ID 2's read-back unanswered", false, 2, nullptr,
         {readBackMissed, "Grid setting upload: stopped at ID 2; written and confirmed: ID 1 (1 of 2 rows); written to "
                          "ID 2, not confirmed (1 of 2 rows); not reached: ID 1 (1 of 2 rows), 2 (1 of 2 rows), 3 (2 "
                          "of 2 rows)"},
         {2655, 2655, 2643}},
        // A write answered with an exception was not taken: with its read-back unanswered too,
        // nothing says it was written, and the refusal is named with its code.
        {"ID 2's write refused, its read-back unanswered", false, 2, nullptr,
         {readBackMissed, "Grid setting upload: stopped at ID 2; refused by ID 2 (exception 4, 1 of 2 rows); written and "
                          "confirmed: ID 1 (1 of 2 rows); not reached: ID 1 (1 of 2 rows), 2 (1 of 2 rows), 3 (2 of 2 "
                          "rows)"},
         {2655, 2642, 2643}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int id : {1, 2, 3}) {
            bus.SetHolding(id, kFirstRow, static_cast<std::uint16_t>(2640 + id));
            bus.ClearFaults(id);
        }
        if (!c.moment) {
            // Inverter 2 answers the first read and the write of the first row (or refuses the
            // write), not the read-back.
            if (c.writeRefused) {
                invsim::Fault write{invsim::FaultKind::Exception};
                write.reg = kFirstRow;
                write.every = 2;
                write.times = 1;
                bus.AddFault(2, write);
            }
            invsim::Fault readBack{invsim::FaultKind::Silence};
            readBack.reg = kFirstRow;
            readBack.every = c.writeRefused ? 2 : 3;   // counted past the requests the refusal took
            readBack.times = 1;
            bus.AddFault(2, readBack);
            // Nor the fence that would let the read-back be asked again.
            invsim::Fault fence{invsim::FaultKind::Silence};
            fence.reg = Modbus::kInverterFences[0].reg;
            bus.AddFault(2, fence);
        }
        auto start = [&] {
            dialogs.answers.push_back(kCode);
            if (c.dump) {
                driver->Click("Image_SaveGridSet");
            } else {
                dialogs.files.push_back(upload);
                driver->Click("Image_OpenGridSet");
            }
        };
        // Without a Close, the link is closed once the upload has reported.
        const auto reported = [&] { return !dialogs.shown.filter("Grid setting upload: ").isEmpty(); };
        Run(start, c.moment ? Sent(c.id, c.moment) : std::function<bool()>(reported));
        EXPECT_EQ(dialogs.shown, c.shown);
        for (int id : {1, 2, 3}) {
            EXPECT_EQ(*bus.Holding(id, kFirstRow), c.firstRow[static_cast<size_t>(id - 1)]) << "inverter " << id;
            EXPECT_EQ(*bus.Holding(id, kSecondRow), 10 + id) << "inverter " << id;
        }
        EXPECT_NE(driver->Color("Label_GridSetLog"), vcl::clGreen);
    }
}

} // namespace
