// The register dump, the settings upload and the repair record against simulated inverters on
// a pseudo-terminal, through the program's own link object, in a temporary program folder.
#include "support/FileBytes.h"
#include "design/LangTable.h"
#include "files/RegisterDump.h"
#include "files/RepairRecord.h"
#include "files/SettingsUpload.h"

#include "link/Modbus.h"
#include "link/WalkReport.h"
#include "support/Dialogs.h"
#include "support/HookedTime.h"
#include "support/Paths.h"
#include "support/QtApp.h"
#include "files/FileText.h"
#include "tools/invsim/Bus.h"
#include "tools/invsim/Demo.h"
#include "tools/invsim/RadioAdapter.h"
#include "vcl/Kit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <optional>
#include <tuple>

namespace {

using testsupport::ScriptedDialogs;

class SettingFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        ASSERT_TRUE(home.isValid());
        qputenv("SUNVANE_HOME", home.path().toUtf8());
        ASSERT_TRUE(QDir(home.path()).mkpath("profile"));
        vcl::SetDialogService(&dialogs);
        std::string error;
        ASSERT_TRUE(bus.Start(&error)) << error;
        // The link's waits end only once the simulator has answered: a busy machine never cuts
        // a reply off.
        time.settle = [this] { bus.WaitIdle(testsupport::kSettleMs); };
        vcl::SetTimeService(&time);
        bus.AddInverter(5, 9600);
        bus.AddInverter(7, 9600);
        ASSERT_EQ(link.OpenCom(QString::fromStdString(bus.Path())), 0);
        link.SetBaudCode(1);
        link.ResetLinkCounters();
        link.SlaveId = 5;
        found[0] = 2;
        found[1] = 5;
        found[2] = 7;
        found[256] = 1;
        found[257] = 1;
    }
    void TearDown() override
    {
        vcl::SetTimeService(nullptr);
        link.Com.Close();
        bus.Stop();
        vcl::SetDialogService(nullptr);
        qunsetenv("SUNVANE_HOME");
    }
    void List(const QByteArray& text) { testsupport::LayFile(home.filePath("profile/ConfigModel.csv"), text); }
    // (slave, register, value) of every function-6 request on the line.
    std::vector<std::tuple<int, int, int>> Writes() const
    {
        std::vector<std::tuple<int, int, int>> out;
        for (const auto& f : bus.Frames())
            if (f.bytes.size() == 8 && f.bytes[1] == 6)
                out.emplace_back(f.bytes[0], (f.bytes[2] << 8 | f.bytes[3]) + 1, f.bytes[4] << 8 | f.bytes[5]);
        return out;
    }
    int Reads(int fc) const
    {
        int n = 0;
        for (const auto& f : bus.Frames())
            n += f.bytes.size() == 8 && f.bytes[1] == fc;
        return n;
    }
    // A dump of inverter `id`; 0 when every listed register was read and the file written.
    QString Dump(int id, int expected = 0)
    {
        QString path;
        files::ConfigLogFileName(path, id);
        link.SlaveId = static_cast<std::uint8_t>(id);
        EXPECT_EQ(files::DumpConfigModel(path, link), expected);
        return path;
    }
    int Upload(const QByteArray& text)
    {
        const QString path = home.filePath("grid.csv");
        testsupport::LayFile(path, text);
        bus.ClearFrames();
        return files::UploadSettingFile(link, found, path);
    }

    QTemporaryDir home;
    ScriptedDialogs dialogs;
    testsupport::HookedTime time;
    invsim::Bus bus;
    Modbus link;
    int found[FoundIdListSize] = {};
};

TEST_F(SettingFiles, DumpWritesEachListedRegisterOrTheRowsOwnText)
{
    bus.SetHolding(5, 1024, 2300);
    List("Name,Address,Default\r\n"
         "Grid Voltage,1024,230\r\n"
         "\"Grid Voltage\",1024,230\r\n"
         "Limit,0x0400,x\r\n"
         "\r\n"
         "Spare,0,-\r\n"
         "Spare,65536,-\r\n"
         "OnlyName\r\n"
         "Missing,2000,x\r\n");
    const QString path = Dump(5, 1);
    EXPECT_TRUE(path.endsWith("/ConfigLog/Config_ID5.csv")) << path.toStdString();
    EXPECT_EQ(testsupport::FileString(path), "Name,Address,Default\r\n"
                          "Grid,Voltage,1024\r\n"
                          "Grid Voltage,1024,2300\r\n"
                          "Limit,0x0400,2300\r\n"
                          "Spare,0,-\r\n"
                          "Spare,65536,-\r\n"
                          "OnlyName,,\r\n"
                          "Missing,2000,Error\r\n");
    // A register the inverter does not hold gets an exception reply: "Error" and its message,
    // and the dump says it is not complete.
    EXPECT_EQ(dialogs.TakeShown(), (QStringList{"Error-Read Address(2000)",
                                                "1 register(s) could not be read: " + path + " holds \"Error\" for them"}));
    // Only the rows naming a register 1..65535 are read (three), then checked: register 1024's
    // neighbours are not held, so its confirming read is refused every way (with two neighbours
    // above, around and below it, then with one above and below: five reads) and each of its
    // two rows is read once more on its own, with a fence.
    EXPECT_EQ(Reads(3), 3 + 5 + 2);
}

// A row read but never confirmed is told apart from one the inverter never gave: register 1024
// counts on at every read of it (its neighbours are not held, so it is checked alone, and no two
// reads agree), register 2000 is not held at all.
TEST_F(SettingFiles, APartialDumpSaysWhichErrorRowsWereReadButNotConfirmed)
{
    bus.SetHolding(5, 1024, 100);
    bus.SetHolding(5, 3000, 3000);
    bus.SetHolding(5, 3001, 3001);
    bus.OnFrame([this](const invsim::Frame& f) {
        if (f.bytes.size() == 8 && f.bytes[1] == 3 && (f.bytes[2] << 8 | f.bytes[3]) == 1024 - 1 && f.bytes[5] == 1)
            bus.With(5, [](invsim::Inverter& inv) { inv.SetHolding(1024, static_cast<std::uint16_t>(*inv.Holding(1024) + 1)); });
    });
    List("Name,Address,Default\r\n"
         "Counter,1024,0\r\n"
         "Missing,2000,x\r\n"
         "Low,3000,0\r\n"
         "High,3001,0\r\n");
    const QString path = Dump(5, 1);
    bus.OnFrame(nullptr);
    EXPECT_EQ(testsupport::FileString(path), "Name,Address,Default\r\n"
                                             "Counter,1024,Error\r\n"
                                             "Missing,2000,Error\r\n"
                                             "Low,3000,3000\r\n"
                                             "High,3001,3001\r\n");
    EXPECT_EQ(dialogs.TakeShown(),
              (QStringList{"Error-Read Address(1024)", "Error-Read Address(2000)",
                           "2 register(s) could not be read or confirmed (1 read, not confirmed): " + path +
                               " holds \"Error\" for them"}));
}

TEST_F(SettingFiles, DumpFailuresKeepTheEarlierDump)
{
    QString path;
    files::ConfigLogFileName(path, 5);
    // No list: its message, nothing written.
    EXPECT_EQ(files::DumpConfigModel(path, link), 1);
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"Error-No Config Model"});
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(bus.Frames().empty());

    bus.SetHolding(5, 100, 1);
    bus.SetHolding(5, 101, 2);
    List("A,100,0\nB,101,0\n");
    Dump(5);
    const std::string first = testsupport::FileString(path);
    ASSERT_EQ(first, "A,100,1\r\nB,101,2\r\n");
    // The link fails in the middle: the earlier dump stays as it was.
    bus.SetHolding(5, 100, 11);
    link.Com.Close();
    EXPECT_EQ(files::DumpConfigModel(path, link), 1);
    EXPECT_EQ(testsupport::FileString(path), first);
}

TEST_F(SettingFiles, ADumpWithUnreadRegistersNeverReplacesACompleteOne)
{
    bus.SetHolding(5, 100, 1);
    bus.SetHolding(5, 101, 2);
    List("A,100,0\nB,101,0\n");
    const QString path = Dump(5);
    const std::string complete = testsupport::FileString(path);
    ASSERT_EQ(complete, "A,100,1\r\nB,101,2\r\n");
    dialogs.TakeShown();

    // Exactly one register fails: the complete backup stays, and the message counts it.
    invsim::Fault one{invsim::FaultKind::Exception};
    one.reg = 101;
    bus.AddFault(5, one);
    bus.SetHolding(5, 100, 11);
    Dump(5, 1);
    EXPECT_EQ(testsupport::FileString(path), complete);
    EXPECT_EQ(dialogs.TakeShown(), (QStringList{"Error-Read Address(101)",
                                                "1 register(s) could not be read: the earlier " + path + " is kept"}));

    // The inverter answers no read: one message naming it, not one per register; the backup
    // stays.
    bus.ClearFaults(5);
    bus.AddFault(5, {invsim::FaultKind::Exception});
    Dump(5, 1);
    EXPECT_EQ(testsupport::FileString(path), complete);
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"ID 5 was not dumped: no register could be read"});

    // With no dump before it, such an inverter leaves no file of "Error" rows at all ...
    ASSERT_TRUE(QFile::remove(path));
    Dump(5, 1);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"ID 5 was not dumped: no register could be read"});
    // ... while one that read some registers writes them, with "Error" for the rest ...
    bus.ClearFaults(5);
    bus.AddFault(5, one);
    Dump(5, 1);
    EXPECT_EQ(testsupport::FileString(path), "A,100,11\r\nB,101,Error\r\n");
    // ... and that incomplete file is replaced by the next complete dump.
    bus.ClearFaults(5);
    bus.SetHolding(5, 100, 1);
    Dump(5);
    EXPECT_EQ(testsupport::FileString(path), complete);
}

// An inverter whose replies come late, always or now and then: a reply that misses its wait comes
// while the next request is made, in the shape of that request's own answer. Every row of the
// dump holds the register's own value or "Error", and the upload's reads decide nothing on
// another register's value, on RS-485 and on the radio link. The delays count on the program's
// own time, so a busy machine moves no reply into another wait. One case a test.
struct LendCase {
    const char* name;
    bool radio;             // on the radio link; else RS-485
    invsim::FaultKind kind;
    int param;              // the delay in ms (RS-485), the repeat's pause (radio)
    int every;              // 0: no fault
    const char* faults;     // the radio inverter's faults as the simulator writes them, in place of kind
};

void PrintTo(const LendCase& c, std::ostream* os) { *os << c.name; }

const LendCase kLendCases[] = {
    {"Delay100", false, invsim::FaultKind::Delay, 100, 1, nullptr},
    {"Delay450", false, invsim::FaultKind::Delay, 450, 1, nullptr},
    {"Delay1000", false, invsim::FaultKind::Delay, 1000, 1, nullptr},
    {"Delay100EveryThird", false, invsim::FaultKind::Delay, 100, 3, nullptr},
    {"Delay450EveryThird", false, invsim::FaultKind::Delay, 450, 3, nullptr},
    {"Delay1000EveryThird", false, invsim::FaultKind::Delay, 1000, 3, nullptr},
    {"Delay450EverySecond", false, invsim::FaultKind::Delay, 450, 2, nullptr},
    {"Delay1000EveryFourth", false, invsim::FaultKind::Delay, 1000, 4, nullptr},
    // The radio link: a reply that misses its window comes in the next window on its frequency,
    // ahead of that window's own answer. Late answers, now and then; and every answer sent a
    // second time (a retransmission), the copy coming in the next window before or after that
    // window's own answer.
    {"RadioInTime", true, invsim::FaultKind::Late, -1, 0, nullptr},
    {"RadioLate", true, invsim::FaultKind::Late, -1, 1, nullptr},
    {"RadioLateEverySecond", true, invsim::FaultKind::Late, -1, 2, nullptr},
    {"RadioLateEveryThird", true, invsim::FaultKind::Late, -1, 3, nullptr},
    {"RadioRepeatedAfter1200", true, invsim::FaultKind::Repeat, 1200, 1, nullptr},
    {"RadioRepeatedAfter1500", true, invsim::FaultKind::Repeat, 1500, 1, nullptr},
    // Every window holds the inverter's answer to the request before it: nothing is owed, so a
    // row read on its own takes the value of what was read before it, the same way each time.
    {"RadioAlwaysOneBehind", true, invsim::FaultKind::Previous, -1, 1, nullptr},
    // The check's read refused once, so every row is read again on its own; then the second and
    // third rows are always answered with the answer to the request before (from their second
    // reads on): read twice on its own, the third row is given the second's value both times.
    {"RadioTwoRowsOneBehind", true, invsim::FaultKind::Previous, -1, 1,
     "exception@33530%2/1 delay:0@33531/1 previous@33531 delay:0@33532/1 previous@33532"},
};

class SettingFilesLate : public SettingFiles, public ::testing::WithParamInterface<LendCase> {};

TEST_P(SettingFilesLate, ALateInverterNeverLendsOneRegistersValueToAnother)
{
    const LendCase& c = GetParam();
    constexpr int kFirst = 33530;
    // A tenfold clock: the waits of late replies add up to minutes of the program's time.
    testsupport::HookedScaledTime fast(0.1);
    fast.settle = [this] { bus.WaitIdle(testsupport::kSettleMs); };
    vcl::SetTimeService(&fast);
    bus.SetClock([&fast] { return fast.ProgramUs(); });
    invsim::RadioAdapter radio;
    struct Restore {
        invsim::Bus& bus;
        invsim::RadioAdapter& radio;
        vcl::TimeService& time;
        ~Restore() { bus.SetClock(nullptr); radio.SetClock(nullptr); vcl::SetTimeService(&time); }
    } restore{bus, radio, time};
    // The inverter of the case: its holding registers.
    struct Device {
        std::function<void(int, std::uint16_t)> set;
        std::function<std::optional<std::uint16_t>(int)> holding;
    };
    // A dump and an upload of the first `count` registers; the number of "Error" rows of the
    // dump, and whether the upload said "Done".
    const auto dumpAndUpload = [&](const std::string& what, int count, const Device& device, int& errors, bool& done) {
        QByteArray list;
        for (int i = 0; i < count; ++i)
            list += QStringLiteral("Setting_%1,%2,0\r\n").arg(i).arg(kFirst + i).toUtf8();
        List(list);
        for (int i = 0; i < count; ++i)
            device.set(kFirst + i, static_cast<std::uint16_t>(1111 + 111 * i));
        link.ResetLinkCounters();
        QString path;
        files::ConfigLogFileName(path, 5);
        QFile::remove(path);
        link.SlaveId = 5;
        const int result = files::DumpConfigModel(path, link);
        const QStringList shown = dialogs.TakeShown();
        errors = 0;
        if (QFile::exists(path)) {
            const QStringList rows = QString::fromStdString(testsupport::FileString(path)).split("\r\n", Qt::SkipEmptyParts);
            ASSERT_EQ(rows.size(), count) << what;
            for (int i = 0; i < count; ++i) {
                const QString own = QStringLiteral("Setting_%1,%2,%3").arg(i).arg(kFirst + i).arg(1111 + 111 * i);
                const QString error = QStringLiteral("Setting_%1,%2,Error").arg(i).arg(kFirst + i);
                EXPECT_TRUE(rows[i] == own || rows[i] == error) << what << ": " << rows[i].toStdString();
                errors += rows[i] == error;
            }
            EXPECT_EQ(result, errors > 0 ? 1 : 0) << what;
        } else {
            // An inverter whose every answer is another request's may have its rows read, none
            // confirmed.
            const QRegularExpression none("^ID 5 was not dumped: (no register could be read|read, not confirmed: .+)$");
            EXPECT_TRUE(none.match(shown.value(0)).hasMatch()) << what << ": " << shown.value(0).toStdString();
            errors = count;
        }

        // The upload: each register is to take the value its neighbour below holds now, which
        // a read answered by the neighbour's late reply would take for done.
        QByteArray upload;
        for (int i = 0; i < count; ++i)
            upload += QStringLiteral("Setting_%1,%2,%3\r\n").arg(i).arg(kFirst + i).arg(1111 + 111 * (i - 1)).toUtf8();
        found[0] = 1;
        link.ResetLinkCounters();
        const int uploaded = Upload(upload);
        const QStringList said = dialogs.TakeShown();
        done = said == QStringList{"Done"};
        EXPECT_EQ(uploaded, done ? 0 : 1) << what;
        if (done) {
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(device.holding(kFirst + i), 1111 + 111 * (i - 1)) << what << ", register " << kFirst + i;
        } else if (!said.isEmpty()) {
            // A read-back never answered stops the upload; rows it could not confirm in step at
            // the end are left to the caller's report (none here), without "Done".
            ASSERT_EQ(said.size(), 1) << what;
            EXPECT_TRUE(said[0].startsWith("Error - ID5 Read Address(")) << what << ": " << said[0].toStdString();
        }
    };

    if (!c.radio) {
        constexpr int kCount = 12;
        const Device serial{[this](int reg, std::uint16_t v) { bus.SetHolding(5, reg, v); },
                            [this](int reg) { return bus.Holding(5, reg); }};
        const std::string what = "delay " + std::to_string(c.param) + " ms, every " + std::to_string(c.every);
        bus.ClearFaults(5);
        invsim::Fault late{c.kind, c.param};
        late.every = c.every;
        bus.AddFault(5, late);
        int errors = 0;
        bool done = false;
        dumpAndUpload(what, kCount, serial, errors, done);
        // A reply within the wait is the register's own; one past it costs at most that row
        // (the read is asked again once the inverter has answered its fence).
        if (c.param == 100) {
            EXPECT_EQ(errors, 0) << what;
            EXPECT_TRUE(done) << what;
        } else if (c.every > 1) {
            EXPECT_LE(errors, kCount / c.every) << what;
        }
        return;
    }

    // Each radio exchange takes about 1.25 s, so the list is short.
    constexpr int kRadioCount = 6;
    std::string error;
    ASSERT_TRUE(radio.Start(&error)) << error;
    radio.AddInverter(5);
    radio.SetClock([&fast] { return fast.ProgramUs(); });
    fast.settle = [&radio] { radio.WaitIdle(testsupport::kSettleMs); };
    link.Com.Close();
    ASSERT_EQ(link.OpenCom(QString::fromStdString(radio.Path())), 0);
    link.LinkType = LinkSub1g;
    link.SetBaudCode(3);
    link.RadioConfigure();
    link.SetRadioFreq(9289);
    const Device air{[&radio](int reg, std::uint16_t v) { radio.SetHolding(5, reg, v); },
                     [&radio](int reg) {
                         std::optional<std::uint16_t> v;
                         radio.With(5, [&](invsim::Inverter& i) { v = i.Holding(reg); });
                         return v;
                     }};
    const bool repeat = c.kind == invsim::FaultKind::Repeat;
    const std::string what = std::string("radio, ") + (repeat ? "repeated after " + std::to_string(c.param) + " ms" : c.name) +
                             ", every " + std::to_string(c.every);
    radio.ClearFaults(5);
    for (const QString& text : QString::fromLatin1(c.faults).split(' ', Qt::SkipEmptyParts)) {
        invsim::Fault fault;
        ASSERT_TRUE(invsim::ParseFault(text.toStdString(), fault)) << text.toStdString();
        radio.AddFault(5, fault);
    }
    if (c.every > 0 && !c.faults) {
        invsim::Fault fault{c.kind, c.param};
        fault.every = c.every;
        radio.AddFault(5, fault);
    }
    int errors = 0;
    bool done = false;
    dumpAndUpload(what, kRadioCount, air, errors, done);
    // An inverter in time loses no row; one late now and then, or repeating its answers, still
    // has rows read.
    if (c.every == 0) {
        EXPECT_EQ(errors, 0) << what;
        EXPECT_TRUE(done) << what;
    } else if (c.every > 2 || repeat) {
        EXPECT_LE(2 * errors, kRadioCount) << what;   // at least half the rows read
    }
}

std::string LendCaseName(const ::testing::TestParamInfo<LendCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, SettingFilesLate, ::testing::ValuesIn(kLendCases), LendCaseName);

// Inverters whose answers shift onto the next request and back before the end, so that every
// reply looks right and the device is in step again when the run ends: a dump keeps no row with
// another register's value and an upload says "Done" only with every row held, a row skipped
// for a read handed another answer included. Each register holds its own value; every upload
// row is to take the same value, so a read handed another row's read-back matches it. The
// device's pauses count on the program's clock.
TEST_F(SettingFiles, AKeptRowIsOneNoOtherAnswerCouldStandFor)
{
    constexpr int kFirst = 33530, kCount = 12;
    constexpr std::uint16_t kWanted = 4321;
    testsupport::HookedScaledTime fast(0.1);
    fast.settle = [this] { bus.WaitIdle(testsupport::kSettleMs); };
    vcl::SetTimeService(&fast);
    bus.SetClock([&fast] { return fast.ProgramUs(); });
    struct Restore {
        invsim::Bus& bus;
        vcl::TimeService& time;
        ~Restore() { bus.SetClock(nullptr); vcl::SetTimeService(&time); }
    } restore{bus, time};
    QByteArray list, upload;
    for (int i = 0; i < kCount; ++i) {
        list += QStringLiteral("Setting_%1,%2,0\r\n").arg(i).arg(kFirst + i).toUtf8();
        upload += QStringLiteral("Setting_%1,%2,%3\r\n").arg(i).arg(kFirst + i).arg(kWanted).toUtf8();
    }
    List(list);
    found[0] = 1;
    const int fence = Modbus::kInverterFences[0].reg;
    // In time: one fence and one read of the twelve at once after the rows, in the dump and in
    // the upload alike.
    for (int i = 0; i < kCount; ++i)
        bus.SetHolding(5, kFirst + i, static_cast<std::uint16_t>(1111 + 111 * i));
    bus.ClearFrames();
    link.ResetLinkCounters();
    QString path;
    files::ConfigLogFileName(path, 5);
    EXPECT_EQ(files::DumpConfigModel(path, link), 0);
    auto requests = [this] {
        std::vector<std::string> out;
        for (const auto& f : bus.Frames())
            out.push_back(std::to_string(f.bytes[1]) + ":" + std::to_string((f.bytes[2] << 8 | f.bytes[3]) + 1) + "x" +
                          std::to_string(f.bytes[4] << 8 | f.bytes[5]));
        return out;
    };
    std::vector<std::string> expected;
    for (int i = 0; i < kCount; ++i)
        expected.push_back("3:" + std::to_string(kFirst + i) + "x1");
    expected.push_back("4:" + std::to_string(fence) + "x" + std::to_string(Modbus::kInverterFences[0].count));
    expected.push_back("3:" + std::to_string(kFirst) + "x" + std::to_string(kCount));
    EXPECT_EQ(requests(), expected);
    EXPECT_EQ(Upload(upload), 0);
    EXPECT_EQ(bus.Frames().size(), 3u * kCount + 2) << "each row read, written and read back, then the fence and one read";
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"Done"});

    struct Case {
        const char* what;
        const char* dumpFaults;     // the inverter's faults for the dump, then for the upload
        const char* uploadFaults;
        bool whole;                 // every row is kept
        bool done;                  // the upload says "Done"
        const char* said;           // the dump's one message, when it keeps nothing
    };
    // Request numbers in the upload: read, write and read-back of each row.
    const Case cases[] = {
        // Works on one request at a time, ignores one that comes while it is busy, and sends one
        // answer twice: the copy is taken for the next read's, the next read's answer for the one
        // after; then it is in step again, long before the end.
        {"a copy, then a request ignored", "busy@33534/1", "busy@33534%3/1", true, true, nullptr},
        {"a copy at three places", "busy@33531/1 busy@33535/1 busy@33539/1", "busy@33531%3/1 busy@33537%3/1", true, true, nullptr},
        // Every second answer is the one before again.
        {"every second answer repeated", "previous%2", "previous%2", false, false, nullptr},
        // Each read answered 1.2 waits late, then one dropped, then in time: the rows whose turn
        // went to a fence are read in the rounds (the upload stops at its first read unanswered).
        {"late, one dropped, then in time", "delay:192/4 silence/1", "delay:192/4 silence/1", true, false, nullptr},
        // The check's read of the twelve refused once, so every row is read again on its own,
        // each followed by a fence: there a copy shifts two reads in a row the same way they were
        // shifted before; or a read gets the answer of the read before it, out of order, with
        // the fence between them answered in its wait (in the upload, a row skipped for a copy
        // of the read-back before it; a request the busy inverter takes as the copy goes out is
        // not counted by its other faults).
        {"the check refused, a copy at the same place twice", "exception@33530%2/1 busy@33533/2",
         "exception@33530%4/1 busy@33533%4/1", true, true, nullptr},
        {"the check refused, an answer out of order", "exception@33530%2/1 stale@33534%2/1",
         "busy@33533%3/1 exception@33530%4/1 stale@33534/1", true, true, nullptr},
        // The upload's check refused twice, after a row was skipped for a copy of the read-back
        // before it: read on its own in each round, the row is handed such a copy again (the
        // fences show it; the rounds may run out before the row is written).
        {"the check refused twice, a skipped row handed a copy again", "exception@33530%2/1",
         "busy@33533%3/1 exception@33530%4/1 exception@33530%5/1 busy@33533%3/1 busy@33533%3/1", true, false, nullptr},
        // A copy of the last row's answer in the pause before the end fence.
        {"the last answer again before the end", "repeat:50@33541/1", "repeat:50@33541%3/1", true, true, nullptr},
        // Every row answered, the check never: read, not confirmed.
        {"the check never answered", "silence@40963", "silence@40963", false, false,
         "ID 5 was not dumped: read, not confirmed: ID 5 did not answer its check"},
    };
    auto addFaults = [this](const char* faults) {
        for (const QString& text : QString::fromLatin1(faults).split(' ', Qt::SkipEmptyParts)) {
            invsim::Fault fault;
            ASSERT_TRUE(invsim::ParseFault(text.toStdString(), fault)) << text.toStdString();
            bus.AddFault(5, fault);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < kCount; ++i)
            bus.SetHolding(5, kFirst + i, static_cast<std::uint16_t>(1111 + 111 * i));
        bus.ClearFaults(5);
        addFaults(c.dumpFaults);
        link.ResetLinkCounters();
        QString path;
        files::ConfigLogFileName(path, 5);
        QFile::remove(path);
        link.SlaveId = 5;
        const int dumped = files::DumpConfigModel(path, link);
        const QStringList shown = dialogs.TakeShown();
        int errors = kCount;
        if (QFile::exists(path)) {
            errors = 0;
            const QStringList rows = QString::fromStdString(testsupport::FileString(path)).split("\r\n", Qt::SkipEmptyParts);
            ASSERT_EQ(rows.size(), kCount);
            for (int i = 0; i < kCount; ++i) {
                const QString own = QStringLiteral("Setting_%1,%2,%3").arg(i).arg(kFirst + i).arg(1111 + 111 * i);
                errors += rows[i].endsWith(",Error");
                EXPECT_TRUE(rows[i] == own || rows[i].endsWith(",Error")) << rows[i].toStdString();
            }
        } else if (c.said) {
            EXPECT_EQ(shown, QStringList{c.said});
        }
        EXPECT_EQ(dumped, errors > 0 ? 1 : 0);
        if (c.whole) {
            EXPECT_EQ(errors, 0) << shown.join(" | ").toStdString();
        }

        bus.ClearFaults(5);
        addFaults(c.uploadFaults);
        link.ResetLinkCounters();
        const int uploaded = Upload(upload);
        const QStringList said = dialogs.TakeShown();
        bus.ClearFaults(5);
        int held = 0;
        for (int i = 0; i < kCount; ++i)
            held += *bus.Holding(5, kFirst + i) == kWanted;
        const bool done = said.contains("Done");
        EXPECT_EQ(uploaded, done ? 0 : 1);
        if (done) {
            EXPECT_EQ(held, kCount) << "\"Done\" with a row never written";
        }
        if (c.done) {
            EXPECT_TRUE(done) << said.join(" | ").toStdString();
        }
        if (c.said) {
            EXPECT_FALSE(done);
            int fences = 0;
            for (const auto& f : bus.Frames())
                fences += f.bytes.size() == 8 && f.bytes[1] == 4 && (f.bytes[2] << 8 | f.bytes[3]) == fence - 1;
            EXPECT_GT(fences, 0);
        }
    }

}

// No confirming read has the length of the confirming read before it, so that a copy of one's
// answer never fits the next: lone rows are read with one and two neighbours by turns, a run as
// long as the read before it with a register more, and a shape the inverter refuses gives way
// to the next (here the lone 3000, whose neighbours above are not held). The length of the last
// confirming read goes from one round to the next: a row its first check reads otherwise (the
// inverter loses its write once) is written and read again in a round of its own, whose first
// read does not have the length of the round before's last.
TEST_F(SettingFiles, NoConfirmingReadHasTheLengthOfTheOneBefore)
{
    struct Case {
        const char* what;
        std::vector<int> rows;
        std::vector<int> held;              // the other registers the inverter holds
        std::vector<std::string> reads;     // the confirming reads: first register x count
        int losesOnce = 0;                  // a row the first confirming read of finds at 0
    };
    const Case cases[] = {
        {"lone rows", {1024, 1026, 1028, 1030}, {1025, 1027, 1029, 1031, 1032},
         {"1024x2", "1026x3", "1028x2", "1030x3"}},
        {"runs of one length", {100, 101, 102, 200, 201, 202}, {103, 203}, {"100x3", "200x4"}},
        {"refused shapes", {1024, 3000}, {1025, 2998, 2999}, {"1024x2", "3000x3", "2999x3", "2998x3"}},
        {"a second round", {1024, 1026, 1028}, {1025, 1027, 1029, 1030}, {"1024x2", "1026x3", "1028x2", "1028x3"}, 1028},
    };
    found[0] = 1;
    struct Restore {
        invsim::Bus& bus;
        ~Restore() { bus.OnFrame(nullptr); }
    } restore{bus};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> lost{false};
        bus.OnFrame([&](const invsim::Frame& f) {
            if (c.losesOnce == 0 || f.bytes.size() != 8 || f.bytes[1] != 3 || f.bytes[5] < 2)
                return;
            const int first = (f.bytes[2] << 8 | f.bytes[3]) + 1;
            if (first <= c.losesOnce && c.losesOnce < first + f.bytes[5] && !lost.exchange(true))
                bus.SetHolding(5, c.losesOnce, 0);
        });
        QByteArray file;
        for (int reg : c.rows) {
            bus.SetHolding(5, reg, 0);
            file += "R," + QByteArray::number(reg) + ",9\n";
        }
        for (int reg : c.held)
            bus.SetHolding(5, reg, 1);
        EXPECT_EQ(Upload(file), 0);
        EXPECT_EQ(dialogs.TakeShown(), QStringList{"Done"});
        std::vector<std::string> reads;
        for (const auto& f : bus.Frames())
            if (f.bytes.size() == 8 && f.bytes[1] == 3 && f.bytes[5] > 1)
                reads.push_back(std::to_string((f.bytes[2] << 8 | f.bytes[3]) + 1) + "x" + std::to_string(f.bytes[5]));
        EXPECT_EQ(reads, c.reads);
        bus.OnFrame(nullptr);
    }
}

// On the radio, which has no fence, a dump keeps a row only when a read of it on its own and a
// confirming read of several registers give the same value: never on two confirming reads alone
// (an inverter whose block answers hold other registers' values, 100 or 3000 above, gives them
// the same wrong value), nor on two reads on their own (an inverter whose one-register answers
// hold another value gives them the same). A row whose own read and first confirming read both
// failed is read in the confirm rounds. The radio counts on the program's clock.
TEST_F(SettingFiles, OnTheRadioADumpKeepsARowOnlyWhereItsOwnReadAgrees)
{
    testsupport::HookedScaledTime fast(0.1);
    invsim::RadioAdapter radio;
    struct Restore {
        invsim::RadioAdapter& radio;
        vcl::TimeService& time;
        ~Restore()
        {
            radio.OnCommand(nullptr);
            radio.SetClock(nullptr);
            vcl::SetTimeService(&time);
        }
    } restore{radio, time};
    vcl::SetTimeService(&fast);
    std::string error;
    ASSERT_TRUE(radio.Start(&error)) << error;
    radio.AddInverter(5);
    radio.SetClock([&fast] { return fast.ProgramUs(); });
    fast.settle = [&radio] { radio.WaitIdle(testsupport::kSettleMs); };
    link.Com.Close();
    ASSERT_EQ(link.OpenCom(QString::fromStdString(radio.Path())), 0);
    link.LinkType = LinkSub1g;
    link.SetBaudCode(3);
    link.RadioConfigure();
    link.SetRadioFreq(9289);

    // Eight rows: two runs and two lone registers. Each register holds a value of its own, and
    // so do those 100 and 3000 above, so that a value taken from another register shows.
    const std::vector<int> rows = {33530, 33531, 33532, 33533, 33540, 33550, 33551, 33560};
    const auto own = [](int reg) { return static_cast<std::uint16_t>(reg - 30000); };
    QByteArray list;
    for (int reg : rows)
        list += "R" + QByteArray::number(reg) + "," + QByteArray::number(reg) + ",0\r\n";
    List(list);
    for (int reg = 33525; reg <= 33565; ++reg)
        for (int shift : {0, 100, 3000})
            radio.SetHolding(5, reg + shift, static_cast<std::uint16_t>(own(reg) + 7 * shift));
    // The lone register 33540 read on its own holds 4444, in a block its own value.
    const auto aloneOtherwise = [&radio](const invsim::RadioCommand& c) {
        if (c.text.rfind("rf tx ", 0) != 0 || c.text.size() != 6 + 26)
            return;
        const auto byte = [&c](int i) { return std::stoi(c.text.substr(6 + 2 * static_cast<std::size_t>(i), 2), nullptr, 16); };
        if (byte(1) == 3 && (byte(2) << 8 | byte(3)) + 1 == 33540)
            radio.SetHolding(5, 33540, byte(5) == 1 ? 4444 : 3540);
    };
    const QString otherValues = "ID 5 was not dumped: read, not confirmed: its check read other values";
    struct Case {
        const char* what;
        const char* faults;
        bool hook;              // 33540 holds another value when read on its own
        QString said;           // the dump's one message when it keeps nothing; else empty
        int errors;             // "Error" rows of a dump that was written (-1: any)
    };
    const Case cases[] = {
        {"in time", "", false, {}, 0},
        {"block answers from 100 above", "elsewhere", false, otherValues, 0},
        {"block answers from 3000 above", "elsewhere:3000", false, otherValues, 0},
        // The lone row's own read and its first confirming read come back spoilt.
        {"a row whose own read and first block failed", "crc@33540/2", false, {}, 0},
        {"a lone row that reads otherwise on its own", "", true, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        radio.ClearFaults(5);
        for (const QString& text : QString::fromLatin1(c.faults).split(' ', Qt::SkipEmptyParts)) {
            invsim::Fault fault;
            ASSERT_TRUE(invsim::ParseFault(text.toStdString(), fault)) << text.toStdString();
            radio.AddFault(5, fault);
        }
        radio.SetHolding(5, 33540, own(33540));
        radio.OnCommand(c.hook ? std::function<void(const invsim::RadioCommand&)>(aloneOtherwise) : nullptr);
        link.ResetLinkCounters();
        QString path;
        files::ConfigLogFileName(path, 5);
        QFile::remove(path);
        link.SlaveId = 5;
        const int dumped = files::DumpConfigModel(path, link);
        radio.OnCommand(nullptr);
        const QStringList shown = dialogs.TakeShown();
        if (!c.said.isEmpty()) {
            EXPECT_EQ(dumped, 1);
            EXPECT_EQ(shown.value(shown.size() - 1), c.said) << shown.join(" | ").toStdString();
            EXPECT_FALSE(QFile::exists(path)) << testsupport::FileString(path);
            continue;
        }
        ASSERT_TRUE(QFile::exists(path)) << shown.join(" | ").toStdString();
        const QStringList lines = QString::fromStdString(testsupport::FileString(path)).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), static_cast<qsizetype>(rows.size()));
        int errors = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QString mine = QStringLiteral("R%1,%1,%2").arg(rows[i]).arg(own(rows[i]));
            const QString error = QStringLiteral("R%1,%1,Error").arg(rows[i]);
            EXPECT_TRUE(lines[static_cast<qsizetype>(i)] == mine || lines[static_cast<qsizetype>(i)] == error)
                << lines[static_cast<qsizetype>(i)].toStdString();
            errors += lines[static_cast<qsizetype>(i)] == error;
        }
        EXPECT_EQ(errors, c.errors) << shown.join(" | ").toStdString();
        EXPECT_EQ(dumped, errors > 0 ? 1 : 0);
    }
}

// Each row of an upload that was not confirmed is told as it was: written and not confirmed,
// already held and not confirmed, written and read back otherwise, or a write with no answer,
// each counted apart from the rows confirmed; and a dump whose check nobody answered says so.
TEST_F(SettingFiles, WhatBecameOfEachRowIsToldAsItWas)
{
    testsupport::HookedScaledTime fast(0.1);
    fast.settle = [this] { bus.WaitIdle(testsupport::kSettleMs); };
    vcl::SetTimeService(&fast);
    bus.SetClock([&fast] { return fast.ProgramUs(); });
    struct Restore {
        invsim::Bus& bus;
        vcl::TimeService& time;
        ~Restore() { bus.OnFrame(nullptr); bus.SetClock(nullptr); vcl::SetTimeService(&time); }
    } restore{bus, time};
    auto isFence = [](const invsim::Frame& f) {
        return f.bytes.size() == 8 && f.bytes[1] == Modbus::kInverterFences[0].fc &&
               (f.bytes[2] << 8 | f.bytes[3]) + 1 == Modbus::kInverterFences[0].reg;
    };
    auto isBlock = [](const invsim::Frame& f) { return f.bytes.size() == 8 && f.bytes[1] == 3 && f.bytes[5] > 1; };
    // Whatever comes after the end's fence goes unanswered.
    std::atomic<bool> fenced{false}, silenced{false};
    auto silentAfterTheFence = [&](const invsim::Frame& f) {
        if (fenced && !silenced.exchange(true))
            bus.AddFault(5, {invsim::FaultKind::Silence});
        fenced = fenced || isFence(f);
    };
    // Every confirming read finds 1025 at 0: the inverter takes each write, then loses it.
    auto losesItsWrite = [&](const invsim::Frame& f) {
        if (isBlock(f))
            bus.SetHolding(5, 1025, 0);
    };
    // The same, and after the first such read no write of 1025 is answered any more.
    auto thenSilentToItsWrites = [&](const invsim::Frame& f) {
        if (isBlock(f) && !silenced.exchange(true)) {
            invsim::Fault silent{invsim::FaultKind::Silence};
            silent.reg = 1025;
            bus.AddFault(5, silent);
        }
        losesItsWrite(f);
    };
    struct Case {
        const char* what;
        std::vector<std::uint16_t> holding;     // registers 1024... before the upload, each to take 5
        std::function<void(const invsim::Frame&)> hook;
        QString said;
    };
    const Case cases[] = {
        {"one written, four held, the check not answered", {0, 5, 5, 5, 5}, silentAfterTheFence,
         "Grid setting upload: written to ID 5, not confirmed (1 of 5 rows); already held by ID 5, not confirmed (4 of 5 rows)"},
        {"echoed, read back otherwise", {5, 0, 5}, losesItsWrite,
         "Grid setting upload: already held: ID 5 (2 of 3 rows); written to ID 5, read back otherwise (1 of 3 rows)"},
        {"its only row echoed, read back otherwise", {0}, [&](const invsim::Frame& f) {
             if (isBlock(f))
                 bus.SetHolding(5, 1024, 0);
         },
         "Grid setting upload: written to ID 5, read back otherwise (1 of 1 rows)"},
        {"its write not answered", {5, 0, 5}, thenSilentToItsWrites,
         "Grid setting upload: no answer from ID 5 (1 of 3 rows, may be held); already held: ID 5 (2 of 3 rows)"},
        // Rows already held are never "Done" unconfirmed either.
        {"all held, the check not answered", {5, 5, 5}, silentAfterTheFence,
         "Grid setting upload: already held by ID 5, not confirmed (3 of 3 rows)"},
    };
    found[0] = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fenced = silenced = false;
        bus.ClearFaults(5);
        // Each upload begins in step: no fence of the case before comes ahead of its walk.
        link.ForgetLateReplies();
        QByteArray file;
        for (std::size_t i = 0; i < c.holding.size(); ++i) {
            bus.SetHolding(5, 1024 + static_cast<int>(i), c.holding[i]);
            file += "R" + QByteArray::number(static_cast<int>(i)) + "," + QByteArray::number(1024 + static_cast<int>(i)) + ",5\n";
        }
        bus.SetHolding(5, 1024 + static_cast<int>(c.holding.size()), 1);   // a neighbour to read with
        link.ResetLinkCounters();
        const QString path = home.filePath("grid.csv");
        testsupport::LayFile(path, file);
        bus.OnFrame(c.hook);
        WalkReport report;
        EXPECT_EQ(files::UploadSettingFile(link, found, path, {}, &report), 1);
        bus.OnFrame(nullptr);
        EXPECT_TRUE(dialogs.TakeShown().isEmpty());
        EXPECT_EQ(report.Message("Grid setting upload"), c.said);
    }

    // A dump read whole, whose line goes silent right after its fence: its check was not
    // answered, which is not "other values".
    fenced = silenced = false;
    bus.ClearFaults(5);
    List("A,1024,0\nB,1025,0\n");
    link.ResetLinkCounters();
    std::atomic<bool> rowsRead{false};
    bus.OnFrame([&](const invsim::Frame& f) {
        if (rowsRead)
            silentAfterTheFence(f);
        rowsRead = rowsRead || (f.bytes.size() == 8 && f.bytes[1] == 3 && f.bytes[5] == 1 && (f.bytes[2] << 8 | f.bytes[3]) + 1 == 1025);
    });
    Dump(5, 1);
    bus.OnFrame(nullptr);
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"ID 5 was not dumped: read, not confirmed: ID 5 did not answer its check"});
}

// What the dump and the upload say is in the window's language (here German, from the shipped
// table): the dump's progress, a dump read but not confirmed, a value that is no number.
TEST_F(SettingFiles, TheirMessagesAreInTheWindowsLanguage)
{
    QFile table(testsupport::SourceDir() + "/resources/program/profile/LangTable.RQX");
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    struct GermanHost : LinkHost {
        std::map<QString, QString> german;
        QStringList progress;
        QString Tr(const QString& english) const override
        {
            const auto it = german.find(english);
            return it == german.end() ? english : it->second;
        }
        void SetStatusPanel(int index, const QString& text) override
        {
            if (index == 2 && !text.isEmpty())
                progress << text;
        }
    } host;
    for (const QStringList& row : design::ReadLangTable(table.readAll()))
        if (row.size() >= 2)
            host.german[row[0]] = row[1];
    link.SetHost(&host);
    struct Restore {
        Modbus& link;
        ~Restore() { link.SetHost(nullptr); }
    } restore{link};

    bus.SetHolding(5, 100, 1);
    bus.SetHolding(5, 101, 2);
    List("A,100,0\nB,101,0\n");
    invsim::Fault unanswered;
    ASSERT_TRUE(invsim::ParseFault("silence@" + std::to_string(Modbus::kInverterFences[0].reg), unanswered));
    bus.AddFault(5, unanswered);
    Dump(5, 1);
    EXPECT_EQ(dialogs.TakeShown(),
              QStringList{QString::fromUtf8("ID 5 wurde nicht gesichert: gelesen, nicht bestätigt: ID 5 hat seine Prüfung nicht beantwortet")});
    EXPECT_EQ(host.progress.value(0), "Sichern: 1/2");
    EXPECT_TRUE(host.progress.contains("Sichern: 2/2"));

    EXPECT_EQ(Upload("A,100,abc\n"), 1);
    EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::fromUtf8("Wert von \u201EA\u201C ist keine Zahl (\u201Eabc\u201C), bitte "
                                                                 "Upload-Datei \u201E") +
                                               home.filePath("grid.csv") + QString::fromUtf8("\u201C prüfen, nichts wurde geschrieben.")});
}

TEST_F(SettingFiles, AnUnchangedDumpUploadsWithoutAWrite)
{
    for (int id : {5, 7}) {
        bus.SetHolding(id, 33552, 2645);
        bus.SetHolding(id, 33553, 20);
    }
    List("Name,Address,Default\r\n\"Voltage protection\",0,-\r\nHigh,33552,2645\r\nTime,33553,20\r\n");
    const QString dump = Dump(5);
    QFile::copy(dump, home.filePath("grid.csv"));
    bus.ClearFrames();
    EXPECT_EQ(files::UploadSettingFile(link, found, home.filePath("grid.csv")), 0);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Reads(3), 4 + 2) << "each register of each inverter is read once, then both at once";
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"Done"});
}

TEST_F(SettingFiles, UploadWritesOnlyWhatDiffersAndReadsItBack)
{
    bus.SetHolding(5, 1024, 2300);
    bus.SetHolding(7, 1024, 2200);
    bus.SetHolding(5, 1025, 0x0007);
    bus.SetHolding(7, 1025, 0x0003);
    bus.SetHolding(5, 1026, 0);
    bus.SetHolding(7, 1026, 0xFFFF);
    for (int id : {5, 7}) {
        bus.SetHolding(id, 1027, 0);
        bus.SetHolding(id, 1028, 0);
    }
    bus.SetHolding(5, 65536, 1);
    bus.SetHolding(7, 65536, 1);
    EXPECT_EQ(Upload("Name,Address,Value\n"
                     "Limit,1024,2300\n"
                     "Relay,0x0401,bx8004\n"     // bit 2 must be set: 5 has it, 7 gets it
                     "Low,1026,-1\n"             // the signed way of writing 65535
                     "Least,1027,-32768\n"
                     "Most,1028,0xFFFF\n"
                     "Top,65536,1\n"
                     "Skip,0,5\nSkip,65537,5\n"),
              0);
    const std::vector<std::tuple<int, int, int>> expected = {
        {7, 1024, 2300}, {7, 1025, 0x0007}, {5, 1026, 0xFFFF}, {5, 1027, 0x8000}, {7, 1027, 0x8000},
        {5, 1028, 0xFFFF}, {7, 1028, 0xFFFF}};
    EXPECT_EQ(Writes(), expected);
    EXPECT_EQ(*bus.Holding(7, 1025), 0x0007) << "only the tested bit changes";
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"Done"});

    // A must-be-clear check clears that bit and keeps the others.
    EXPECT_EQ(Upload("Relay,1025,bx0004\n"), 0);
    EXPECT_EQ(*bus.Holding(5, 1025), 0x0003);
    EXPECT_EQ(*bus.Holding(7, 1025), 0x0003);
}

// A spreadsheet row longer than 255 bytes is one row: only its first three fields count, and
// nothing of its tail is taken for a register and a value (here 229 := 299 and 1 := 1, which
// the inverters hold, would have been written and the upload said "Done").
TEST_F(SettingFiles, ALongLineWritesOnlyTheRegisterItNames)
{
    const QByteArray vacHighOff = "Vac_High_Off,33552,2645," + QByteArray(231, '0') + ",229,299";
    QByteArray timeRow = "R,33553,7";
    while (timeRow.size() < 269)
        timeRow += ",1";
    ASSERT_EQ(vacHighOff.size(), 263);
    for (int id : {5, 7}) {
        bus.SetHolding(id, 33552, 2600);
        bus.SetHolding(id, 33553, 20);
        bus.SetHolding(id, 229, 0);
        bus.SetHolding(id, 1, 0);
    }
    EXPECT_EQ(Upload(vacHighOff + "\r\n" + timeRow + "\r\n"), 0);
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"Done"});
    const std::vector<std::tuple<int, int, int>> expected = {{5, 33552, 2645}, {7, 33552, 2645}, {5, 33553, 7}, {7, 33553, 7}};
    EXPECT_EQ(Writes(), expected);
    for (int id : {5, 7}) {
        EXPECT_EQ(*bus.Holding(id, 229), 0);
        EXPECT_EQ(*bus.Holding(id, 1), 0);
    }
}

// A bit check tests the highest bit the descriptor names below bit 15, down to bit 0, and the
// write changes only that bit.
TEST_F(SettingFiles, BitChecksReachEveryBitDownToBitZero)
{
    struct Case {
        const char* descriptor;
        std::uint16_t content;
        std::uint16_t written;   // 0 for "no write": the check already holds
    };
    const Case cases[] = {
        {"bx8001", 0x0006, 0x0007}, {"bx0001", 0x0007, 0x0006}, {"bx8001", 0x0001, 0},
        {"bx0001", 0x0006, 0},      {"bxC000", 0x0001, 0x4001}, {"bx4000", 0x7FFF, 0x3FFF},
        {"bx8003", 0x0000, 0x0002}, {"bx0003", 0x0003, 0x0001},
    };
    for (const Case& c : cases) {
        bus.SetHolding(5, 1025, c.content);
        bus.SetHolding(7, 1025, c.content);
        EXPECT_EQ(Upload(QByteArray("Flag,1025,") + c.descriptor + "\n"), 0) << c.descriptor;
        const auto w = Writes();
        if (c.written == 0) {
            EXPECT_TRUE(w.empty()) << c.descriptor << " on " << c.content;
            continue;
        }
        const std::vector<std::tuple<int, int, int>> expected = {{5, 1025, c.written}, {7, 1025, c.written}};
        EXPECT_EQ(w, expected) << c.descriptor << " on " << c.content;
        dialogs.TakeShown();
    }
}

// A write inverter 7 does not take stops the upload there, told as it went, and the end counts
// each row of each inverter by what became of it: a value kept otherwise names the file's
// setting range; a write refused with an exception names the inverter and its code, not the
// file; a write nothing answered (the inverter never had the value to judge) is no answer,
// however its read-back reads.
TEST_F(SettingFiles, AWriteNotTakenStopsTheUploadWithItsMessage)
{
    const QString path = home.filePath("grid.csv");
    struct Case {
        const char* what;
        std::optional<invsim::Fault> fault;   // none: the inverter acknowledges the write, keeps its value
        QString shown;
        QString said;
    };
    // The first request for 1024 is the read that finds it differing; the second is the write.
    const auto theWrite = [](invsim::FaultKind kind) {
        invsim::Fault f{kind};
        f.reg = 1024;
        f.every = 2;
        f.times = 1;
        return f;
    };
    const QString rest = QStringLiteral("written and confirmed: ID 5 (1 of 2 rows); ");
    const QString notReached = QStringLiteral("not reached: ID 5 (1 of 2 rows), 7 (1 of 2 rows)");
    const Case cases[] = {
        {"refused with exception 4", theWrite(invsim::FaultKind::Exception), "Limit: refused by ID 7 (exception 4)",
         "Grid setting upload: stopped at ID 7; refused by ID 7 (exception 4, 1 of 2 rows); " + rest + notReached},
        {"unanswered", theWrite(invsim::FaultKind::Silence), "Limit: no answer from ID 7",
         "Grid setting upload: stopped at ID 7; no answer from ID 7 (1 of 2 rows, may be held); " + rest + notReached},
        // Last: the inverter keeps refusing that value.
        {"kept otherwise", std::nullopt,
         QString::fromUtf8("Value of \u201CLimit\u201D is illegal , Please check upload excel file at \u201C") + path +
             QString::fromUtf8("\u201D, follow the setting range to correct the value."),
         "Grid setting upload: stopped at ID 7; " + rest + "written to ID 7, read back otherwise (1 of 2 rows); " + notReached},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bus.ClearFaults(7);
        bus.SetHolding(5, 1024, 2200);
        bus.SetHolding(7, 1024, 2200);
        bus.SetHolding(5, 1030, 1);
        bus.SetHolding(7, 1030, 1);
        if (c.fault)
            bus.AddFault(7, *c.fault);
        else
            bus.With(7, [](invsim::Inverter& inv) { inv.RefuseWrite(1024, 2300); });
        testsupport::LayFile(path, "Limit,1024,2300\nNext,1030,2\n");
        bus.ClearFrames();
        WalkReport report;
        EXPECT_EQ(files::UploadSettingFile(link, found, path, {}, &report), 1);
        EXPECT_EQ(dialogs.TakeShown(), QStringList{c.shown});
        EXPECT_EQ(report.Message("Grid setting upload"), c.said);
        const std::vector<std::tuple<int, int, int>> expected = {{5, 1024, 2300}, {7, 1024, 2300}};
        EXPECT_EQ(Writes(), expected) << "nothing after the write not taken";
        EXPECT_EQ(*bus.Holding(5, 1024), 2300);
        EXPECT_EQ(*bus.Holding(7, 1024), 2200);
    }
    bus.ClearFaults(7);
}

// An inverter that takes the write but echoes it only after the wait, and then answers no read of
// that register: its row is no answer (it may hold the value, and here does), never "no inverter
// took it".
TEST_F(SettingFiles, AWriteEchoedLateWithItsReadBackUnansweredIsNoAnswer)
{
    found[0] = 1;
    found[1] = 7;
    bus.SetHolding(7, 1024, 2200);
    bus.SetHolding(7, 1030, 1);
    invsim::Fault late{invsim::FaultKind::Late};
    late.param = 300;
    late.reg = 1024;
    late.every = 2;   // the write, after the read that finds the row differing
    late.times = 1;
    bus.AddFault(7, late);
    std::atomic<bool> written{false};
    bus.OnFrame([&](const invsim::Frame& f) {
        if (f.bytes.size() == 8 && f.bytes[0] == 7 && f.bytes[1] == 6 && !written.exchange(true)) {
            invsim::Fault silent{invsim::FaultKind::Silence};
            silent.reg = 1024;
            bus.AddFault(7, silent);
        }
    });
    const QString path = home.filePath("grid.csv");
    testsupport::LayFile(path, "Limit,1024,2300\nNext,1030,2\n");
    WalkReport report;
    EXPECT_EQ(files::UploadSettingFile(link, found, path, {}, &report), 1);
    bus.OnFrame(nullptr);
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"Error - ID7 Read Address(1024), upload stopped"});
    EXPECT_EQ(*bus.Holding(7, 1024), 2300) << "the inverter took the write";
    EXPECT_EQ(report.Message("Grid setting upload"),
              "Grid setting upload: stopped at ID 7; no answer from ID 7 (1 of 2 rows, may be held); not reached: ID 7 (1 of 2 rows)");
    bus.ClearFaults(7);
}

// Three inverters, the third silent to one write: the end counts every row of every inverter
// once, the rows written and those already held apart, the unanswered write as no answer (it
// may be held), and the rows never reached.
TEST_F(SettingFiles, TheEndCountsEveryRowOfEveryInverterAsItWas)
{
    bus.AddInverter(9, 9600);
    found[0] = 3;
    found[3] = 9;
    found[258] = 1;
    const int kRows = 10;
    QByteArray file;
    for (int i = 0; i < kRows; ++i) {
        file += "R" + QByteArray::number(i) + "," + QByteArray::number(1024 + i) + ",5\n";
        // Rows 0 and 1 are written everywhere, row 7 also to inverter 9; the rest already held.
        for (int id : {5, 7, 9})
            bus.SetHolding(id, 1024 + i, i < 2 || (i == 7 && id == 9) ? 0 : 5);
    }
    invsim::Fault silentWrite{invsim::FaultKind::Silence};
    silentWrite.reg = 1031;
    silentWrite.every = 2;   // the read that finds it differing, then the write
    silentWrite.times = 1;
    bus.AddFault(9, silentWrite);
    const QString path = home.filePath("grid.csv");
    testsupport::LayFile(path, file);
    bus.ClearFrames();
    WalkReport report;
    EXPECT_EQ(files::UploadSettingFile(link, found, path, {}, &report), 1);
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"R7: no answer from ID 9"});
    EXPECT_EQ(report.Message("Grid setting upload"),
              "Grid setting upload: stopped at ID 9; no answer from ID 9 (1 of 10 rows, may be held); written and confirmed: "
              "ID 5 (2 of 10 rows), 7 (2 of 10 rows), 9 (2 of 10 rows); already held: ID 5 (6 of 10 rows), 7 (6 of 10 rows), "
              "9 (5 of 10 rows); not reached: ID 5 (2 of 10 rows), 7 (2 of 10 rows), 9 (2 of 10 rows)");
    EXPECT_EQ(Writes().size(), 2u * 3 + 1) << "rows 0 and 1 to each, row 7 to inverter 9";
    bus.ClearFaults(9);
}

TEST_F(SettingFiles, UploadRefusesWhatItCannotTrust)
{
    bus.SetHolding(5, 1024, 2200);
    bus.SetHolding(7, 1024, 2200);
    const QString path = home.filePath("grid.csv");
    // A value that is no number (a dump's "Error", a unit, a fraction), or one that no register
    // word holds (it would land as its low 16 bits): the file is refused before anything is
    // sent, the row and its value named.
    const QString notANumber = QString::fromUtf8("Value of \u201CBad\u201D is not a number (\u201C%1\u201D)");
    const QString doesNotFit = QString::fromUtf8("Value of \u201CBad\u201D does not fit a register (\u201C%1\u201D, ");
    const std::pair<const char*, QString> refusals[] = {
        {"Error", notANumber}, {"230V", notANumber}, {"2.5", notANumber}, {"bxZZ", notANumber}, {"0x", notANumber},
        {"70000", doesNotFit}, {"0x10000", doesNotFit}, {"-40000", doesNotFit}, {"-32769", doesNotFit},
        {"65536", doesNotFit}, {"bx18000", doesNotFit}, {"0xFFFFFFFF", doesNotFit}, {"$FFFF8001", doesNotFit},
        {"-0x8001", doesNotFit}, {"0x123456789", doesNotFit}, {"99999999999999999999999", doesNotFit},
        {"0x10000000000000000000000000001", doesNotFit},
    };
    for (const auto& [bad, message] : refusals) {
        EXPECT_EQ(Upload("Good,1024,2300\nBad,1024," + QByteArray(bad) + "\n"), 1) << bad;
        EXPECT_TRUE(bus.Frames().empty()) << bad;
        const QStringList shown = dialogs.TakeShown();
        ASSERT_EQ(shown.size(), 1) << bad;
        EXPECT_TRUE(shown[0].startsWith(message.arg(QLatin1String(bad)))) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(path));
        EXPECT_TRUE(shown[0].endsWith("nothing was written.")) << shown[0].toStdString();
    }
    EXPECT_EQ(*bus.Holding(5, 1024), 2200);
    // A file without one setting row (titles and section rows alone, or nothing) uploads
    // nothing, and says so rather than "Done".
    for (const char* empty : {"Name,Address,Value\n\"Voltage protection\",0,-\n", "", "Limit,1024\n"}) {
        EXPECT_EQ(Upload(empty), 1) << empty;
        EXPECT_TRUE(bus.Frames().empty()) << empty;
        EXPECT_EQ(dialogs.TakeShown(), QStringList{QString::fromUtf8("No setting row in upload excel file at \u201C") + path +
                                                   QString::fromUtf8("\u201D, nothing was uploaded.")})
            << empty;
    }
    // A file that cannot be read is an error, not "Done".
    EXPECT_EQ(files::UploadSettingFile(link, found, home.filePath("none.csv")), 1);
    const QStringList shown = dialogs.TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_NE(shown[0], "Done");
    // A register the inverter does not answer for: stopped with the ID and register named.
    bus.ClearFrames();
    EXPECT_EQ(Upload("Limit,1024,2300\nOther,3000,1\n"), 1);
    EXPECT_EQ(dialogs.TakeShown(), QStringList{"Error - ID5 Read Address(3000), upload stopped"});
    EXPECT_EQ(Writes().size(), 2u) << "the first row was applied to both before";
}

TEST_F(SettingFiles, RepairRecordsAreWrittenWholeAfterOneTitleLine)
{
    vcl::TForm form;
    auto label = [&](const char* name, const char* text) {
        auto* l = new vcl::TLabel(&form);
        l->SetName(QLatin1String(name));
        l->SetCaption(QString::fromUtf8(text));
    };
    label("Label_VantoSN", "ABC1234567890");
    label("Label_Event0", "E09- No Grid");
    label("Label_Event1", "??");
    label("Label_DSP_Rev", "V2.05");
    label("Label_Redundant_Rev", "V1.49");
    label("Label_Display_Rev", "V1.23");
    label("Label_TotalWh", "1234.5kWh");
    label("Label_TotalRuntime", "321h");
    bus.SetInput(5, 1168, 2019);
    bus.SetInput(5, 1169, 5);
    bus.SetInput(5, 1170, 21);
    QString path;
    files::OnSiteRepairFileName(path, "ABC1234567890");
    EXPECT_TRUE(path.endsWith("/ConfigLog/OnSiteRepair.csv"));
    ASSERT_EQ(files::WriteOnSiteRepairRecord(form, 1, path, link), 0);
    link.SlaveId = 7;   // no install date there: the field stays empty
    ASSERT_EQ(files::WriteOnSiteRepairRecord(form, 3, path, link), 0);
    const std::string title =
        "Vanto P/N,1P/3P,S/N,Fault description 1,Fault description 2,Fault description 3,Fault description 4,"
        "Fault description 5,Out of Wanrranty(Y/N),Install date,Treatment,Site repaired detail,"
        "Treated date(YYYY/MM/DD),Warehourse location,Replaced Date(YYYY/MM/DD),Replaced SN,New unit(Y/N),DSP Ver.,"
        "Red Ver.,Comm Ver.,Country setting,Total Energy,Total Runtime,\r\n";
    const std::string tail = ", , , , , , , ,V2.05,V1.49,V1.23, ,1234.5kWh,321h\r\n";
    EXPECT_EQ(testsupport::FileString(path), title + " ,1P,ABC1234567890,E09- No Grid,??,??,??,??, ,2019/5/21" + tail +
                              " ,3P,ABC1234567890,E09- No Grid,??,??,??,??, ," + tail);

    // A link failure writes nothing, so no half record is left for the next one to continue.
    const std::string before = testsupport::FileString(path);
    link.Com.Close();
    EXPECT_EQ(files::WriteOnSiteRepairRecord(form, 3, path, link), 1);
    EXPECT_EQ(testsupport::FileString(path), before);
    // An existing but empty file gets no title line.
    ASSERT_EQ(link.OpenCom(QString::fromStdString(bus.Path())), 0);
    link.SetBaudCode(1);
    testsupport::LayFile(path, "");
    ASSERT_EQ(files::WriteOnSiteRepairRecord(form, 3, path, link), 0);
    // A file that cannot be written (its folder is a plain file): 1.
    testsupport::LayFile(home.filePath("blocked"), "keep");
    EXPECT_EQ(files::WriteOnSiteRepairRecord(form, 3, home.filePath("blocked/OnSiteRepair.csv"), link), 1);
    EXPECT_EQ(testsupport::FileString(path).rfind(" ,3P,", 0), 0u);
}

} // namespace

namespace {

// The register list that ships with the program fits the simulated inverter: every listed
// register is read without an error, and holds the value the list names as its default.
TEST_F(SettingFiles, TheShippedListFitsTheSimulatedInverter)
{
    ASSERT_TRUE(QFile::copy(testsupport::SourceDir() + "/resources/program/profile/ConfigModel.csv",
                            home.filePath("profile/ConfigModel.csv")));
    bus.With(5, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    const QString dump = QString::fromStdString(testsupport::FileString(Dump(5)));
    EXPECT_TRUE(dialogs.TakeShown().isEmpty());
    const QStringList lines = dump.split("\r\n", Qt::SkipEmptyParts);
    std::vector<QString> listRows;
    ASSERT_TRUE(files::ReadRows(home.filePath("profile/ConfigModel.csv"), listRows));
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(listRows.size()));
    int registers = 0;
    for (size_t i = 0; i < listRows.size(); ++i) {
        const QStringList row = files::SplitDelimited(listRows[i]);
        ASSERT_EQ(row.size(), 3) << listRows[i].toStdString() << " (names without blanks upload as they dump)";
        const QStringList dumped = lines[static_cast<qsizetype>(i)].split(',');
        if (row[1].toInt() >= 1) {
            ++registers;
            EXPECT_EQ(dumped[2], row[2]) << lines[static_cast<qsizetype>(i)].toStdString();
        }
    }
    EXPECT_GE(registers, 30);
    // Uploaded back unchanged it writes nothing.
    QFile::copy(home.filePath("ConfigLog/Config_ID5.csv"), home.filePath("back.csv"));
    bus.ClearFrames();
    found[0] = 1;
    EXPECT_EQ(files::UploadSettingFile(link, found, home.filePath("back.csv")), 0);
    EXPECT_TRUE(Writes().empty());
}

} // namespace
