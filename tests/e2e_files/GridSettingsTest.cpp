// The real program, driven through its remote user driver as a person would, with two simulated
// inverters on a pseudo-terminal: the grid-setting save (a dump per inverter), the upload of an
// edited dump, a value an inverter refuses, the data log and the on-site repair record.
#include "e2e_monitor/MonitorFixture.h"
#include "e2e_monitor/OpenLink.h"

#include "support/FileFaults.h"
#include "support/RemoteProgram.h"
#include "tools/invsim/Faults.h"
#include "tools/invsim/RadioAdapter.h"
#include "tools/invsim/TcpModule.h"
#include "vcl/FileWrite.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <atomic>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <set>
#include <tuple>

namespace {

using namespace monitortest;
using ProgramRun = testsupport::RemoteProgram;
using openlink::DialogsUntil;

const QString kCode = "4780";
// The end of a save that missed an inverter, followed by the IDs.
const QString kNotComplete = "Dump not complete for ID ";

// What a row of a late inverter may take in a dump or an upload: its read (or its write and
// read-back), its block check and a read of its own in the confirm rounds, each with a fence.
constexpr int kLateRowExchanges = 4;

QString Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

void Write(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// The rows an upload's end says inverter `id` holds, confirmed: those written and those already held.
int RowsSaidHeld(const QString& report, int id, int rows)
{
    int n = 0;
    for (const char* what : {"written and confirmed", "already held"}) {
        const QRegularExpression said(QStringLiteral("%1: ID (?:\\d+ \\(\\d+ of %2 rows\\), )*%3 \\((\\d+) of %2 rows\\)")
                                          .arg(QLatin1String(what))
                                          .arg(rows)
                                          .arg(id));
        const auto m = said.match(report);
        n += m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    return n;
}

class GridSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureCoreApplication();
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        ASSERT_TRUE(MakeMonitorHome(home.path()));
        // Inverters 5 and 7 remembered as found at 9600 bit/s, not 1.
        const QString prev = home.path() + "/profile/PreviousSet.RQX";
        ASSERT_TRUE(ReplaceInFile(prev, "\nID1=1", "\nID1=0"));
        ASSERT_TRUE(ReplaceInFile(prev, "\nID5=0", "\nID5=1"));
        ASSERT_TRUE(ReplaceInFile(prev, "\nID7=0", "\nID7=1"));
        std::string error;
        ASSERT_TRUE(bus.Start(&error)) << error;
        for (int id : {5, 7})
            bus.With(id, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    }
    void TearDown() override { bus.Stop(); }

    // Opens the link in the mode "Monitor" and waits for the first values.
    void Open(ProgramRun& run)
    {
        ASSERT_TRUE(openlink::OnRs485(run, bus.Path()));
        ASSERT_TRUE(openlink::Shows(run, "Label_VantoSN", openlink::kDemoSerial));
        run.Ask("dialogs");
    }
    // (slave, register, value) of the function-6 requests since the frames were cleared, but for
    // the page selects the polling loop writes for its readers.
    std::set<std::tuple<int, int, int>> Writes() const
    {
        std::set<std::tuple<int, int, int>> out;
        for (const auto& f : bus.Frames())
            if (f.bytes.size() == 8 && f.bytes[1] == 6 && (f.bytes[2] << 8 | f.bytes[3]) + 1 != invsim::kPageSelect &&
                (f.bytes[2] << 8 | f.bytes[3]) + 1 != invsim::kEventPageSelect)
                out.emplace(f.bytes[0], (f.bytes[2] << 8 | f.bytes[3]) + 1, f.bytes[4] << 8 | f.bytes[5]);
        return out;
    }

    QTemporaryDir home;
    QTemporaryDir runtime;
    invsim::Bus bus;
    // The bus runs on the program's clock: each of its waits ends once the bus has answered.
    testsupport::SettleScope settled{[this] { bus.WaitIdle(testsupport::kSettleMs); }};
};

TEST_F(GridSettings, SaveEditUploadAndARefusedValue)
{
    ProgramRun run(home.path(), runtime.path());
    Open(run);

    // Save: the access code, then one dump per inverter with each register's present value.
    bus.SetHolding(7, 33552, 2640);
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    QStringList shown = DialogsUntil(run, "Done");
    EXPECT_EQ(shown, (QStringList{"Input Password Please", "Done"}));
    EXPECT_EQ(run.ColourOf("Label_GridSetLog"), "0x008000");
    const QStringList list = Read(home.path() + "/profile/ConfigModel.csv").split("\r\n", Qt::SkipEmptyParts);
    for (int id : {5, 7}) {
        const QString dump = Read(home.path() + QStringLiteral("/ConfigLog/Config_ID%1.csv").arg(id));
        const QStringList lines = dump.split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), list.size()) << dump.toStdString();
        EXPECT_EQ(lines[0], "Name,Address,Default");
        EXPECT_EQ(lines[1], "Voltage protection,0,-") << "a row naming no register is passed through";
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList f = lines[i].split(',');
            const int reg = f[1].toInt();
            if (reg < 1)
                continue;
            EXPECT_EQ(f[2].toInt(), *bus.Holding(id, reg)) << lines[i].toStdString();
        }
    }
    EXPECT_TRUE(Read(home.path() + "/ConfigLog/Config_ID7.csv").contains("\r\nVac_High_Off,33552,2640\r\n"));

    // Edit two values of inverter 5's dump and upload it to both: exactly those two registers
    // are written, where they differ, and read back.
    QString edited = Read(home.path() + "/ConfigLog/Config_ID5.csv");
    ASSERT_TRUE(edited.contains("\r\nVac_High_Off,33552,2645\r\n"));
    ASSERT_TRUE(edited.contains("\r\nFac_Low_On,33573,4995\r\n"));
    edited.replace("\r\nVac_High_Off,33552,2645\r\n", "\r\nVac_High_Off,33552,2655\r\n");
    edited.replace("\r\nFac_Low_On,33573,4995\r\n", "\r\nFac_Low_On,33573,4990\r\n");
    const QString upload = home.path() + "/upload.csv";
    Write(upload, edited);
    bus.ClearFrames();
    ASSERT_TRUE(run.Do("answer " + upload));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));   // the code is remembered: no prompt
    shown = DialogsUntil(run, "Done");
    EXPECT_EQ(shown, (QStringList{"Open", "Done"})) << "the open dialog, then the result";
    const std::set<std::tuple<int, int, int>> expected = {
        {5, 33552, 2655}, {7, 33552, 2655}, {5, 33573, 4990}, {7, 33573, 4990}};
    EXPECT_EQ(Writes(), expected);
    for (int id : {5, 7}) {
        EXPECT_EQ(*bus.Holding(id, 33552), 2655);
        EXPECT_EQ(*bus.Holding(id, 33573), 4990);
    }

    // Inverter 7 does not keep a value: the upload stops with the message naming it and the
    // file, then reports each row of each inverter as it was.
    bus.With(7, [](invsim::Inverter& inv) { inv.RefuseWrite(33553, 35); });
    Write(upload, "Vac_High_Time,33553,35\r\nVac_Low_Time,33556,25\r\n");
    bus.ClearFrames();
    ASSERT_TRUE(run.Do("answer " + upload));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
    const QString rejection = QString::fromUtf8("Value of \u201CVac_High_Time\u201D is illegal , Please check upload excel "
                                                "file at \u201C") +
                              upload + QString::fromUtf8("\u201D, follow the setting range to correct the value.");
    const QString report = QStringLiteral("Grid setting upload: stopped at ID 7; written and confirmed: ID 5 (1 of 2 rows); "
                                          "written to ID 7, read back otherwise (1 of 2 rows); not reached: ID 5 (1 of 2 "
                                          "rows), 7 (1 of 2 rows)");
    shown = DialogsUntil(run, report);
    EXPECT_EQ(shown, (QStringList{"Open", rejection, report}));
    const std::set<std::tuple<int, int, int>> tried = {{5, 33553, 35}, {7, 33553, 35}};
    EXPECT_EQ(Writes(), tried) << "nothing after the rejection";
    EXPECT_EQ(*bus.Holding(5, 33553), 35);
    EXPECT_EQ(*bus.Holding(7, 33553), 20);
    EXPECT_EQ(*bus.Holding(5, 33556), 20);

    // Inverter 7 leaves the write itself unanswered (its read before and its read-back are
    // answered): the upload stops there and says so, not that the value is out of range.
    invsim::Fault unanswered{invsim::FaultKind::Silence};
    unanswered.reg = 33553;
    unanswered.every = 2;   // the read that finds the row differing, then the write
    unanswered.times = 1;
    bus.AddFault(7, unanswered);
    Write(upload, "Vac_High_Time,33553,36\r\n");
    bus.ClearFrames();
    ASSERT_TRUE(run.Do("answer " + upload));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
    const QString unansweredReport = QStringLiteral("Grid setting upload: stopped at ID 7; no answer from ID 7 (1 of 1 rows, "
                                                    "may be held); written and confirmed: ID 5 (1 of 1 rows)");
    shown = DialogsUntil(run, unansweredReport);
    EXPECT_EQ(shown, (QStringList{"Open", "Vac_High_Time: no answer from ID 7", unansweredReport}));
    EXPECT_EQ(*bus.Holding(5, 33553), 36);
    EXPECT_EQ(*bus.Holding(7, 33553), 20);
    bus.ClearFaults(7);

    // Inverter 7 answers the write with exception 4: the inverter and its code are named, and
    // the file is not blamed.
    invsim::Fault refusedWrite{invsim::FaultKind::Exception};
    refusedWrite.reg = 33553;
    refusedWrite.every = 2;
    refusedWrite.times = 1;
    bus.AddFault(7, refusedWrite);
    Write(upload, "Vac_High_Time,33553,37\r\n");
    bus.ClearFrames();
    ASSERT_TRUE(run.Do("answer " + upload));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
    const QString refusedReport = QStringLiteral("Grid setting upload: stopped at ID 7; refused by ID 7 (exception 4, 1 of 1 rows); "
                                                 "written and confirmed: ID 5 (1 of 1 rows)");
    shown = DialogsUntil(run, refusedReport);
    EXPECT_EQ(shown, (QStringList{"Open", "Vac_High_Time: refused by ID 7 (exception 4)", refusedReport}));
    EXPECT_EQ(*bus.Holding(5, 33553), 37);
    EXPECT_EQ(*bus.Holding(7, 33553), 20);
    bus.ClearFaults(7);

    // A value that is no number is refused before anything is sent; a cancelled open dialog
    // sends nothing either.
    Write(upload, "Vac_Low_Time,33556,25\r\nVac_High_Time,33553,abc\r\n");
    bus.ClearFrames();
    ASSERT_TRUE(run.Do("answer " + upload));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
    shown.clear();
    ASSERT_TRUE(run.WaitFor([&] {
        for (const auto& v : run.Ask("dialogs")["items"].toArray())
            shown << v.toString();
        return !shown.isEmpty();
    }, testsupport::kWaitMs));
    ASSERT_TRUE(run.WaitFor([&] {
        for (const auto& v : run.Ask("dialogs")["items"].toArray())
            shown << v.toString();
        return shown.size() >= 2;
    }, testsupport::kWaitMs));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].startsWith(QString::fromUtf8("Value of \u201CVac_High_Time\u201D is not a number")))
        << shown[1].toStdString();
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));   // no answer queued: the dialog is cancelled
    const auto cycles = bus.Frames().size();
    ASSERT_TRUE(run.WaitFor([&] { return bus.Frames().size() > cycles + 20; }, testsupport::kWaitMs)) << "polling goes on";
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(*bus.Holding(5, 33556), 20);

    // No register list: its message and "Error - ID" for each inverter, and no "Done".
    ASSERT_TRUE(QFile::remove(home.path() + "/profile/ConfigModel.csv"));
    run.Ask("dialogs");
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    shown = DialogsUntil(run, kNotComplete + "5, 7");
    EXPECT_EQ(shown, (QStringList{"Error-No Config Model", "Error - ID5", "Please Close Config File",
                                  "Error-No Config Model", "Error - ID7", "Please Close Config File",
                                  kNotComplete + "5, 7"}));
    EXPECT_EQ(run.ColourOf("Label_GridSetLog"), "0x0000FF");

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
}

// An upload file edited in a spreadsheet whose rows run longer than 255 bytes: each line is one
// row, only its name, register and value count, and nothing of its tail reaches an inverter (a
// 263-byte line once wrote 229 := 299 beside its own register, and the upload said "Done").
TEST_F(GridSettings, AnUploadFileWithLongLinesWritesOnlyTheRegistersItsLinesName)
{
    for (int id : {5, 7}) {
        bus.SetHolding(id, 229, 0);
        bus.SetHolding(id, 1, 0);
    }
    ProgramRun run(home.path(), runtime.path());
    Open(run);
    const QString vacHighOff = "Vac_High_Off,33552,2655," + QString(231, '0') + ",229,299";
    ASSERT_EQ(vacHighOff.size(), 263);
    QString highTime = "Vac_High_Time,33553,35";
    while (highTime.size() < 300)
        highTime += ",1";
    const QString upload = home.path() + "/upload.csv";
    Write(upload, "Name,Address,Value\r\n" + vacHighOff + "\r\n" + highTime + "\r\n");
    bus.ClearFrames();
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("answer " + upload));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
    const QStringList shown = DialogsUntil(run, "Done");
    EXPECT_EQ(shown, (QStringList{"Input Password Please", "Open", "Done"}));
    const std::set<std::tuple<int, int, int>> expected = {{5, 33552, 2655}, {7, 33552, 2655}, {5, 33553, 35}, {7, 33553, 35}};
    EXPECT_EQ(Writes(), expected);
    for (int id : {5, 7}) {
        EXPECT_EQ(*bus.Holding(id, 33552), 2655);
        EXPECT_EQ(*bus.Holding(id, 33553), 35);
        EXPECT_EQ(*bus.Holding(id, 229), 0);
        EXPECT_EQ(*bus.Holding(id, 1), 0);
    }
    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
}

// The inverter takes the write, but echoes it long after the wait and answers no read of that
// register afterwards: the row is no answer (the inverter may hold it, and here does), never
// "no inverter took it".
TEST_F(GridSettings, AWriteEchoedLateWithNoReadBackIsNoAnswerNotNoInverterTookIt)
{
    // Inverter 5 alone.
    ASSERT_TRUE(ReplaceInFile(home.path() + "/profile/PreviousSet.RQX", "\nID7=1", "\nID7=0"));
    bus.SetHolding(5, 33552, 2640);
    const QString upload = home.path() + "/upload.csv";
    Write(upload, "Vac_High_Off,33552,2655\r\n");
    ProgramRun run(home.path(), runtime.path());
    Open(run);
    invsim::Fault late{invsim::FaultKind::Late};
    late.param = 5000;
    late.reg = 33552;
    late.every = 2;   // the read that finds the row differing, then the write
    late.times = 1;
    bus.AddFault(5, late);
    std::atomic<bool> written{false};
    bus.OnFrame([this, &written](const invsim::Frame& f) {
        if (f.bytes.size() == 8 && f.bytes[1] == 6 && (f.bytes[2] << 8 | f.bytes[3]) + 1 == 33552 && !written.exchange(true)) {
            invsim::Fault silent{invsim::FaultKind::Silence};
            silent.reg = 33552;
            bus.AddFault(5, silent);
        }
    });
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("answer " + upload));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
    const QString report = QStringLiteral("Grid setting upload: stopped at ID 5; no answer from ID 5 (1 of 1 rows, may be held)");
    const QStringList shown = DialogsUntil(run, report, testsupport::OperationMs(4, testsupport::kLateExchangeMs + 5000));
    bus.OnFrame(nullptr);
    bus.ClearFaults(5);
    EXPECT_EQ(shown, (QStringList{"Input Password Please", "Open", "Error - ID5 Read Address(33552), upload stopped", report}));
    EXPECT_TRUE(written) << "the write never went out";
    EXPECT_EQ(*bus.Holding(5, 33552), 2655) << "the inverter took the write";

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
}

// Inverter 7, found but not shown, answers late one request in three, its first one included
// (it has not answered in this session yet): it is read again after each late answer as the
// inverter shown is, and every row of both is written and confirmed.
TEST_F(GridSettings, AnInverterNotShownLateNowAndThenIsUploadedAsTheOneShown)
{
    const int kRows = 6;
    QString file;
    for (int i = 0; i < kRows; ++i) {
        file += QStringLiteral("R%1,%2,%3\r\n").arg(i).arg(33552 + i).arg(3000 + i);
        for (int id : {5, 7})
            bus.SetHolding(id, 33552 + i, static_cast<std::uint16_t>(i % 2 == 0 ? 100 + i : 3000 + i));
    }
    const QString upload = home.path() + "/upload.csv";
    Write(upload, file);
    ProgramRun run(home.path(), runtime.path());
    Open(run);
    for (const auto& f : bus.Frames())
        ASSERT_NE(f.bytes[0], 7) << "inverter 7 was asked before the upload";
    for (const char* text : {"late/1", "late%3"}) {
        invsim::Fault fault;
        ASSERT_TRUE(invsim::ParseFault(text, fault)) << text;
        bus.AddFault(7, fault);
    }
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("answer " + upload));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
    QStringList shown;
    run.WaitFor([&] {
        shown << openlink::TakeDialogs(run);
        return shown.contains("Done") || !shown.filter("Grid setting upload: ").isEmpty();
    }, testsupport::OperationMs(kLateRowExchanges * kRows, testsupport::kLateExchangeMs));
    bus.ClearFaults(7);
    EXPECT_EQ(shown, (QStringList{"Input Password Please", "Open", "Done"})) << shown.join(" | ").toStdString();
    for (int id : {5, 7})
        for (int i = 0; i < kRows; ++i)
            EXPECT_EQ(*bus.Holding(id, 33552 + i), 3000 + i) << "inverter " << id << ", row " << i;

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
}

TEST_F(GridSettings, AFailedDumpKeepsTheGoodOneAndACancelledLogStartsNothing)
{
    ProgramRun run(home.path(), runtime.path());
    Open(run);
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    DialogsUntil(run, "Done");
    const QString good = Read(home.path() + "/ConfigLog/Config_ID7.csv");
    ASSERT_TRUE(good.contains("\r\nVac_High_Off,33552,")) << good.toStdString();
    ASSERT_FALSE(good.contains(",Error\r\n"));
    int registers = 0;
    for (const QString& row : Read(home.path() + "/profile/ConfigModel.csv").split("\r\n", Qt::SkipEmptyParts))
        registers += row.section(',', 1, 1).toInt() >= 1;

    ASSERT_GT(registers, 1);
    const QString path7 = home.path() + "/ConfigLog/Config_ID7.csv";
    const QString path5 = home.path() + "/ConfigLog/Config_ID5.csv";
    const QString good5 = Read(path5);

    // Inverter 7 refuses every read: its good dump stays, one message names it, and the save
    // ends saying so, never "Done", the caption not green.
    bus.AddFault(7, {invsim::FaultKind::Exception});
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    QStringList shown = DialogsUntil(run, kNotComplete + "7", testsupport::kEndMs);
    EXPECT_EQ(shown, (QStringList{"ID 7 was not dumped: no register could be read", kNotComplete + "7"}));
    EXPECT_EQ(Read(path7), good);
    EXPECT_EQ(run.ColourOf("Label_GridSetLog"), "0x0000FF");
    bus.ClearFaults(7);

    // Exactly one register of inverter 7 fails: the earlier dump stays and the count is said.
    invsim::Fault one{invsim::FaultKind::Exception};
    one.reg = 33552;
    bus.AddFault(7, one);
    bus.SetHolding(5, 33553, 33);
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    shown = DialogsUntil(run, kNotComplete + "7", testsupport::kEndMs);
    EXPECT_EQ(shown, (QStringList{"Error-Read Address(33552)",
                                  "1 register(s) could not be read: the earlier " + path7 + " is kept",
                                  kNotComplete + "7"}));
    EXPECT_EQ(Read(path7), good);
    EXPECT_NE(Read(path5), good5) << "inverter 5 was dumped afresh";
    EXPECT_TRUE(Read(path5).contains("\r\nVac_High_Time,33553,33\r\n")) << Read(path5).toStdString();
    EXPECT_EQ(run.ColourOf("Label_GridSetLog"), "0x0000FF");
    bus.ClearFaults(7);

    // Cancel on the interval prompt: no log file, no row counter, every tab still there.
    run.Ask("dialogs");
    ASSERT_TRUE(run.Do("click Image_DataLog"));   // no answer queued: the prompt is cancelled
    ASSERT_TRUE(run.WaitFor([&] { return !run.Ask("dialogs")["items"].toArray().isEmpty(); }, testsupport::kWaitMs));
    bus.ClearFrames();
    ASSERT_TRUE(run.WaitFor([&] { return bus.Frames().size() > 40; }, testsupport::kWaitMs)) << "polling goes on";
    EXPECT_TRUE(QDir(home.path() + "/DataLog").entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(run.Status(9).startsWith("Report: ")) << run.Status(9).toStdString();
    EXPECT_TRUE(run.Do("tab PageControl 1")) << "the log did not take the other tabs away";

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
}

// A settings file chosen in the open dialog that is a named pipe with no writer, a device that
// never ends or a folder: refused at once with its name and why, nothing sent to an inverter,
// and the window goes on answering.
TEST_F(GridSettings, AnUploadFromAPipeADeviceOrAFolderIsRefusedAtOnce)
{
    const QString pipe = home.path() + "/settings.csv";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = home.path() + "/profile";
    ProgramRun run(home.path(), runtime.path());
    Open(run);
    bool first = true;
    for (const QString& path : {pipe, QStringLiteral("/dev/zero"), folder}) {
        SCOPED_TRACE(path.toStdString());
        bus.ClearFrames();
        if (first) {
            ASSERT_TRUE(run.Do("answer " + kCode));
        }
        ASSERT_TRUE(run.Do("answer " + path));
        ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
        const QString refused = QString::fromUtf8("Can not open upload excel file at \u201C") + path +
                                QString::fromUtf8("\u201D (not a regular file), nothing was written.");
        QStringList expected{"Open", refused};
        if (first)
            expected.prepend("Input Password Please");
        first = false;
        EXPECT_EQ(DialogsUntil(run, refused, testsupport::kWaitMs), expected);
        EXPECT_TRUE(Writes().empty());
    }
    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
}

// A dump that cannot be written, on a full disk or in a read-only folder: the earlier dumps stay
// byte for byte, the message names each file and the cause, and the save never ends in "Done"
// or a green caption.
TEST_F(GridSettings, ADumpThatCannotBeWrittenKeepsTheEarlierOneAndSaysWhy)
{
    ProgramRun run(home.path(), runtime.path());
    run.process.setChildProcessModifier(testsupport::IgnoreFileSizeSignal);
    Open(run);
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    ASSERT_EQ(DialogsUntil(run, "Done"), (QStringList{"Input Password Please", "Done"}));
    const QString folder = home.path() + "/ConfigLog";
    const QString path5 = folder + "/Config_ID5.csv", path7 = folder + "/Config_ID7.csv";
    const QString good5 = Read(path5), good7 = Read(path7);
    ASSERT_GT(good5.size(), 200);
    bus.SetHolding(5, 33552, 2650);
    bus.SetHolding(7, 33552, 2650);

    for (const bool fullDisk : {true, false}) {
        SCOPED_TRACE(fullDisk ? "full disk" : "read-only folder");
        std::unique_ptr<testsupport::ReadOnlyFolder> readOnly;
        if (fullDisk)
            ASSERT_TRUE(testsupport::SetFileSizeLimit(run.process.processId(), 100));
        else
            readOnly = std::make_unique<testsupport::ReadOnlyFolder>(folder);
        ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
        const QStringList shown = DialogsUntil(run, kNotComplete + "5, 7", testsupport::kEndMs);
        if (fullDisk) {
            ASSERT_TRUE(testsupport::SetFileSizeLimit(run.process.processId(), RLIM_INFINITY));
        }
        readOnly.reset();
        const QString cause = fullDisk ? "File too large" : "the folder is read-only";
        EXPECT_EQ(shown, (QStringList{vcl::FileWriteError(path5, cause), vcl::FileWriteError(path7, cause),
                                      kNotComplete + "5, 7"}));
        EXPECT_EQ(Read(path5), good5);
        EXPECT_EQ(Read(path7), good7);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"Config_ID5.csv", "Config_ID7.csv"}));
        EXPECT_EQ(run.ColourOf("Label_GridSetLog"), "0x0000FF");
    }

    // With room again the next save is whole.
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    EXPECT_EQ(DialogsUntil(run, "Done"), QStringList{"Done"});
    EXPECT_TRUE(Read(path7).contains("\r\nVac_High_Off,33552,2650\r\n"));
    EXPECT_EQ(run.ColourOf("Label_GridSetLog"), "0x008000");

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
}

// A file-size limit set for the program's account, with the signal it raises left as the
// system leaves it: a dump, a profile save and a data-log line each fail as on a full disk,
// with the message, the earlier file kept, and the program still there to take the next click.
TEST_F(GridSettings, UnderAFileSizeLimitEveryWriteFailsAndTheProgramLives)
{
    ProgramRun run(home.path(), runtime.path());
    run.process.setChildProcessModifier([] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::signal(SIGXFSZ, SIG_DFL);
    });
    Open(run);
    const qint64 pid = run.process.processId();
    const auto alive = [&] {
        return ::testing::AssertionResult(run.process.state() == QProcess::Running)
               << testsupport::ProcessReport(run.process);
    };
    // The messages until `last`, given up at once when the program has ended.
    const auto said = [&](const QString& last) {
        QStringList all;
        run.WaitFor([&] {
            if (run.process.state() != QProcess::Running)
                return true;
            all << openlink::TakeDialogs(run);
            return all.contains(last);
        }, testsupport::kEndMs);
        return all;
    };
    const QString tooLarge = QStringLiteral("File too large");

    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    ASSERT_EQ(DialogsUntil(run, "Done"), (QStringList{"Input Password Please", "Done"}));
    const QString path5 = home.path() + "/ConfigLog/Config_ID5.csv", path7 = home.path() + "/ConfigLog/Config_ID7.csv";
    const QString good5 = Read(path5), good7 = Read(path7);
    ASSERT_GT(good5.size(), 200);
    bus.SetHolding(5, 33552, 2650);

    // The dump.
    ASSERT_TRUE(testsupport::SetFileSizeLimit(pid, 100));
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    EXPECT_EQ(said(kNotComplete + "5, 7"), (QStringList{vcl::FileWriteError(path5, tooLarge),
                                                        vcl::FileWriteError(path7, tooLarge), kNotComplete + "5, 7"}));
    ASSERT_TRUE(alive());
    EXPECT_EQ(Read(path5), good5);
    EXPECT_EQ(Read(path7), good7);

    // The profile: a language chosen is remembered there before the restart; unwritten, the
    // program stays as it is.
    const QString profile = home.path() + "/profile/PreviousSet.RQX";
    const QString remembered = Read(profile);
    ASSERT_GT(remembered.size(), 100);
    ASSERT_TRUE(run.Do("click Image_Country_Genman"));
    EXPECT_EQ(said(vcl::FileWriteError(profile, tooLarge)), QStringList{vcl::FileWriteError(profile, tooLarge)});
    ASSERT_TRUE(alive());
    EXPECT_EQ(Read(profile), remembered);

    // A line of a data log under way: the log stops with the message, its lines so far kept.
    ASSERT_TRUE(testsupport::SetFileSizeLimit(pid, RLIM_INFINITY));
    ASSERT_TRUE(run.Do("answer 1"));
    ASSERT_TRUE(run.Do("click Image_DataLog"));
    ASSERT_TRUE(run.WaitFor([&] { return run.Status(9).startsWith("Report: ") && run.Status(9).mid(8).toInt() >= 1; },
                            testsupport::kWaitMs));
    EXPECT_EQ(openlink::TakeDialogs(run), QStringList{"Period: Please Input Interval(sec)"});
    ASSERT_TRUE(testsupport::SetFileSizeLimit(pid, 100));
    const QDate d = QDate::currentDate();
    const QString log = home.path() + QStringLiteral("/DataLog/%1.%2.%3_001.csv").arg(d.year()).arg(d.month()).arg(d.day());
    const QString stopped = "Data log stopped: " + vcl::FileWriteError(log, tooLarge);
    EXPECT_EQ(said(stopped), QStringList{stopped});
    ASSERT_TRUE(alive());
    ASSERT_TRUE(testsupport::SetFileSizeLimit(pid, RLIM_INFINITY));
    const QString text = Read(log);
    EXPECT_TRUE(text.endsWith(",\r\n")) << "no part of a line";
    EXPECT_EQ(QStringLiteral("Report: %1").arg(text.count("\r\n") - 1), run.Status(9));

    // With room again the program goes on as before.
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    EXPECT_EQ(DialogsUntil(run, "Done"), QStringList{"Done"});
    EXPECT_TRUE(Read(path5).contains("\r\nVac_High_Off,33552,2650\r\n"));
    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
}

// A silent inverter with no earlier dump: one message names it, no file of "Error" rows is
// left, and the save does not end in "Done"; the inverter that answers is dumped.
TEST_F(GridSettings, ASilentInverterIsNamedOnceAndLeavesNoFile)
{
    // A short list: each unanswered read costs the link's whole wait.
    Write(home.path() + "/profile/ConfigModel.csv",
          "Name,Address,Default\r\nVac_High_Off,33552,2645\r\nVac_High_Time,33553,20\r\nFac_Low_On,33573,4995\r\n");
    ProgramRun run(home.path(), runtime.path());
    Open(run);
    bus.AddFault(7, {invsim::FaultKind::Silence});
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    const QStringList shown = DialogsUntil(run, kNotComplete + "7", testsupport::kEndMs);
    EXPECT_EQ(shown, (QStringList{"Input Password Please", "ID 7 was not dumped: no register could be read",
                                  kNotComplete + "7"}));
    EXPECT_FALSE(QFile::exists(home.path() + "/ConfigLog/Config_ID7.csv"));
    EXPECT_TRUE(Read(home.path() + "/ConfigLog/Config_ID5.csv").contains("\r\nVac_High_Time,33553,20\r\n"));
    EXPECT_EQ(run.ColourOf("Label_GridSetLog"), "0x0000FF");
    bus.ClearFaults(7);

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
}

// An inverter whose replies come past the link's wait, always or now and then: a late reply is
// never stored as the value of the register asked after it. Every row of its dump holds the
// register's own value or "Error", the messages name exactly the "Error" rows, and the save
// does not end in "Done". One program run per way of being late.
struct LateDumpCase {
    const char* name;
    const char* faults;     // inverter 7's, separated by spaces
    bool missed;            // no late reply comes within the wait: the dump misses rows
    bool progress;          // long enough that its progress is seen, rows then checks
};

void PrintTo(const LateDumpCase& c, std::ostream* os) { *os << c.faults; }

// 450 ms, 100 ms past the wait, a second: always or now and then. How many of the late replies
// still come within the program's wait depends on how busy the machine is (the wait is a count of
// pumped pauses, which a busy machine stretches); what is stored never does: each row holds its
// own register's value or "Error", and the message names every "Error".
// Then: about one wait late (140 to 180 ms against the 160 ms wait), now and then the answer sent
// twice, the copy as long after it: each read may be handed the one before it's answer.
// Then a device that sends one answer twice, the copy in the next read's wait, and ignores the
// read after it while it works, whose answer it gets (back in step before the end); one that
// answers every read but never its check at the end: its rows were read, not confirmed; one whose
// every second answer is the one before again (its checks too: read, maybe not confirmed).
const LateDumpCase kLateDumpCases[] = {
    // Every reply almost three waits late, on the program's own time: rows are missed, so the
    // other cases' rows were read across misses.
    {"Late450", "delay:450", true, false},
    {"Late450EveryThird", "delay:450%3", false, false},
    {"PastTheWaitBy100", "late:100", false, false},
    {"Late1000EverySecond", "delay:1000%2", false, false},
    {"AboutOneWaitLateNowAndThenTwice", "twice:140:180%5 delay:140:180", false, false},
    {"BusyWithOneCopy", "busy@33555/1", false, false},
    {"CheckNeverAnswered", "silence@40963", false, false},
    {"EverySecondAnswerRepeated", "previous%2", false, true},
};

class GridSettingsLateDump : public GridSettings, public ::testing::WithParamInterface<LateDumpCase> {};

TEST_P(GridSettingsLateDump, ALateInverterIsDumpedWithItsOwnValuesOrError)
{
    const LateDumpCase& c = GetParam();
    const QString late = QString::fromLatin1(c.faults);
    // A short list of registers whose values all differ, so that a value taken from another
    // register's reply shows.
    const std::vector<int> registers{33552, 33553, 33554, 33555, 33556, 33557, 33558, 33559, 33560};
    QString model = "Name,Address,Default\r\n\"Voltage protection\",0,-\r\n";
    for (std::size_t i = 0; i < registers.size(); ++i) {
        model += QStringLiteral("R%1,%2,0\r\n").arg(i).arg(registers[i]);
        bus.SetHolding(7, registers[i], static_cast<std::uint16_t>(1111 * (i + 1)));
    }
    Write(home.path() + "/profile/ConfigModel.csv", model);
    ProgramRun run(home.path(), runtime.path());
    Open(run);
    ASSERT_TRUE(run.Do("answer " + kCode));
    const QString path7 = home.path() + "/ConfigLog/Config_ID7.csv";
    // A case that must miss its rows counts the inverter's lateness on the program's own time (its
    // waits added up): on real time, a machine busy enough to stretch the program's pumped pauses
    // past the lateness would have every reply come within its wait, and the rows read.
    struct OwnClockEnds {
        invsim::Bus& bus;
        ~OwnClockEnds() { bus.SetClock(nullptr); }   // before the program's settle server goes
    } ownClockEnds{bus};
    if (c.missed) {
        ASSERT_TRUE(run.settled);
        bus.SetClock([server = run.settled.get()] { return server->ProgramUs(); });
    }

    const QString unchecked = "ID 7 was not dumped: read, not confirmed: ID 7 did not answer its check";
    QStringList progress;
    for (const QString& text : late.split(' ')) {
        invsim::Fault fault;
        ASSERT_TRUE(invsim::ParseFault(text.toStdString(), fault)) << text.toStdString();
        bus.AddFault(7, fault);
    }
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    QStringList shown;
    run.WaitFor([&] {
        shown << openlink::TakeDialogs(run);
        const QString panel = run.Status(2);
        if (panel.startsWith("Dump: ") || panel.startsWith("Check: "))
            progress << run.Status(0) + " " + panel;
        return shown.contains("Done") || !shown.filter(kNotComplete).isEmpty();
    }, testsupport::OperationMs(kLateRowExchanges * static_cast<int>(registers.size()), testsupport::kLateExchangeMs));
    bus.ClearFaults(7);
    shown.removeAll("Input Password Please");
    // The inverter that answers in time is dumped whole.
    EXPECT_FALSE(Read(home.path() + "/ConfigLog/Config_ID5.csv").contains("Error"));
    const bool fenceSilent = late.startsWith("silence");
    bool missed = false;
    if (!QFile::exists(path7)) {
        // A device whose answers repeat may have its rows read, each check answered otherwise. A
        // late one misses either every read, or, on a busy machine, only its check at the end, whose
        // wait its late answers outlast; or a late answer to an earlier read of the check's length
        // comes in the check's wait, which then reads other values than the rows. Each is what such
        // a device did, and said as it was; a silent check can only go unanswered.
        const QString none = "ID 7 was not dumped: no register could be read";
        const QString otherwise = "ID 7 was not dumped: read, not confirmed: its check read other values";
        const bool repeats = late.startsWith("previous");
        QStringList right{unchecked};
        if (!fenceSilent)
            right << none << otherwise;
        EXPECT_EQ(shown.size(), 2) << shown.join(" | ").toStdString();
        EXPECT_EQ(shown.value(1), kNotComplete + "7");
        if (repeats) {
            EXPECT_TRUE(shown.value(0).startsWith("ID 7 was not dumped: ")) << shown.join(" | ").toStdString();
        } else {
            EXPECT_TRUE(right.contains(shown.value(0))) << shown.join(" | ").toStdString();
        }
        missed = true;
    } else {
        const QStringList rows = Read(path7).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(rows.size(), static_cast<int>(registers.size()) + 2) << rows.join(" | ").toStdString();
        QStringList named;
        for (const QString& row : rows.mid(2)) {
            const QStringList f = row.split(',');
            ASSERT_EQ(f.size(), 3) << row.toStdString();
            if (f[2] == "Error") {
                named << "Error-Read Address(" + f[1] + ")";
                continue;
            }
            EXPECT_EQ(f[2].toInt(), *bus.Holding(7, f[1].toInt())) << row.toStdString();
        }
        EXPECT_FALSE(fenceSilent) << "no row is kept unconfirmed";
        if (named.isEmpty()) {
            EXPECT_EQ(shown, QStringList{"Done"}) << "every late reply came within its wait";
        } else {
            EXPECT_FALSE(late.startsWith("busy")) << "its rows can all be read again: " << named.join(", ").toStdString();
            missed = true;
            // The count names how many of those rows were read but never confirmed, when any were.
            const int errors = static_cast<int>(named.size());
            named << shown.value(errors) << kNotComplete + "7";
            EXPECT_EQ(shown, named);
            const QRegularExpression count(QStringLiteral("^%1 register\\(s\\) could not be read( or confirmed \\((\\d+) read, "
                                                          "not confirmed\\))?: %2 holds \"Error\" for them$")
                                               .arg(errors)
                                               .arg(QRegularExpression::escape(path7)));
            const QRegularExpressionMatch said = count.match(shown.value(errors));
            EXPECT_TRUE(said.hasMatch()) << shown.value(errors).toStdString();
            EXPECT_LE(said.captured(2).toInt(), errors);
        }
    }
    if (c.missed) {
        EXPECT_TRUE(missed) << shown.join(" | ").toStdString();
    }
    if (c.progress) {
        // A dump that takes that long shows how far it came: the inverter, its rows, then its checks.
        EXPECT_FALSE(progress.filter(QRegularExpression("^ID: 7 Dump: \\d+/9$")).isEmpty()) << progress.join(" | ").toStdString();
        EXPECT_FALSE(progress.filter(QRegularExpression("^ID: 7 Check: \\d+/\\d+$")).isEmpty()) << progress.join(" | ").toStdString();
    }

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
}

std::string LateDumpCaseName(const ::testing::TestParamInfo<LateDumpCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, GridSettingsLateDump, ::testing::ValuesIn(kLateDumpCases), LateDumpCaseName);

// An upload to an inverter that answers about one wait late, now and then twice: each read may be
// handed the answer to the one before it, so a first read may match without a write and a
// read-back show another register's value. The end never counts a row as taken that the inverter
// does not hold, and says "Done" only when every row of both was confirmed. An inverter in time
// is fenced once and the upload ends "Done". One program run per inverter 7's faults.
struct LateUploadCase {
    const char* name;
    const char* faults;     // inverter 7's, separated by spaces; none: in time
};

void PrintTo(const LateUploadCase& c, std::ostream* os) { *os << c.faults; }

// Also a device that sends a read-back's answer twice, the copy in the next read's wait, and
// ignores the request after it while it works; and one whose every second answer is the one
// before again.
const LateUploadCase kLateUploadCases[] = {
    {"InTime", ""},
    {"AboutOneWaitLate", "delay:140:180"},
    {"AboutOneWaitLateNowAndThenTwice", "twice:140:180%5 delay:140:180"},
    {"BusyWithOneCopy", "busy@33553%3/1"},
    {"EverySecondAnswerRepeated", "previous%2"},
    // A line that echoes and adds a byte of noise after every reply and every echo: as in time.
    {"NoiseAfterEveryReplyAndEcho", "echo glitch:255"},
};

class GridSettingsLateUpload : public GridSettings, public ::testing::WithParamInterface<LateUploadCase> {};

TEST_P(GridSettingsLateUpload, AnUploadToALateInverterTakesOnlyTheRowsItHolds)
{
    const QString late = QString::fromLatin1(GetParam().faults);
    // Each register is to take the value the one before it holds, which a read handed that
    // register's answer would take for done.
    const int kRows = 9;
    auto lay = [this] {
        for (int id : {5, 7})
            for (int i = 0; i < kRows; ++i)
                bus.SetHolding(id, 33552 + i, static_cast<std::uint16_t>(1111 * (i + 1)));
    };
    auto wanted = [](int i) { return i == 0 ? 4321 : 1111 * i; };
    QString file;
    for (int i = 0; i < kRows; ++i)
        file += QStringLiteral("R%1,%2,%3\r\n").arg(i).arg(33552 + i).arg(wanted(i));
    const QString upload = home.path() + "/upload.csv";
    Write(upload, file);
    auto holding = [this, &wanted](int id) {
        int n = 0;
        for (int i = 0; i < kRows; ++i)
            n += *bus.Holding(id, 33552 + i) == wanted(i);
        return n;
    };
    // The fences each inverter was sent since the frames were cleared.
    auto fences = [this](int id) {
        int n = 0;
        for (const auto& f : bus.Frames())
            n += f.bytes.size() == 8 && f.bytes[0] == id && f.bytes[1] == Modbus::kInverterFences[0].fc &&
                 (f.bytes[2] << 8 | f.bytes[3]) == Modbus::kInverterFences[0].reg - 1;
        return n;
    };
    ProgramRun run(home.path(), runtime.path());
    Open(run);
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));   // the access code, remembered for the uploads
    DialogsUntil(run, "Done", testsupport::kEndMs);

    lay();
    if (late.isEmpty() || late.contains("glitch")) {
        // In time (line noise costs nothing more): "Done", every row held, one fence each.
        for (const QString& text : late.split(' ', Qt::SkipEmptyParts)) {
            invsim::Fault fault;
            ASSERT_TRUE(invsim::ParseFault(text.toStdString(), fault)) << text.toStdString();
            bus.AddFault(7, fault);
        }
        bus.ClearFrames();
        ASSERT_TRUE(run.Do("answer " + upload));
        ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
        EXPECT_EQ(DialogsUntil(run, "Done", testsupport::kEndMs), (QStringList{"Open", "Done"}));
        for (int id : {5, 7}) {
            EXPECT_EQ(holding(id), kRows) << id;
            EXPECT_EQ(fences(id), 1) << id;
        }
    } else {
        const QString head = QStringLiteral("Grid setting upload: ");
        for (const QString& text : late.split(' ')) {
            invsim::Fault fault;
            ASSERT_TRUE(invsim::ParseFault(text.toStdString(), fault)) << text.toStdString();
            bus.AddFault(7, fault);
        }
        ASSERT_TRUE(run.Do("answer " + upload));
        ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
        QStringList shown;
        run.WaitFor([&] {
            shown << openlink::TakeDialogs(run);
            return shown.contains("Done") || !shown.filter(head).isEmpty();
        }, testsupport::OperationMs(kLateRowExchanges * kRows, testsupport::kLateExchangeMs));
        bus.ClearFaults(7);
        const QString said = shown.join(" | ");
        if (shown.contains("Done")) {
            EXPECT_EQ(holding(5), kRows);
            EXPECT_EQ(holding(7), kRows) << said.toStdString();
            EXPECT_TRUE(shown.filter(head).isEmpty()) << said.toStdString();
        } else {
            const QStringList reports = shown.filter(head);
            ASSERT_EQ(reports.size(), 1) << said.toStdString();
            // What each inverter is said to hold, written or already, never more than it holds.
            for (int id : {5, 7})
                EXPECT_LE(RowsSaidHeld(reports[0], id, kRows), holding(id)) << id << ": " << said.toStdString();
        }
    }

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
}

std::string LateUploadCaseName(const ::testing::TestParamInfo<LateUploadCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, GridSettingsLateUpload, ::testing::ValuesIn(kLateUploadCases), LateUploadCaseName);

// Rows with no neighbour among them, each to take the same value, so that a copy of one row's
// answer fits the next: through a busy inverter that hands one read-back's copy to the next
// row's read (which then looks held), and its first confirming read's copy to the next
// confirming read; and through a Wi-Fi module that sends every answer again 300 ms later. "Done" only with every row held; else no row is said taken that is not held.
const int kLoneRows[] = {33552, 33554, 33556, 33558};
constexpr std::uint16_t kLoneValue = 2645;

QString LoneRowsFile()
{
    QString file;
    for (int reg : kLoneRows)
        file += QStringLiteral("R%1,%2,%3\r\n").arg(reg).arg(reg).arg(kLoneValue);
    return file;
}

// The upload's end, and how many of the lone rows hold the file's value.
void ExpectLoneRowsSaidAsHeld(const QStringList& shown, int held, int id)
{
    const QString said = shown.join(" | ");
    if (shown.contains("Done")) {
        EXPECT_EQ(held, 4) << "\"Done\" with a row never written: " << said.toStdString();
        return;
    }
    const QStringList reports = shown.filter("Grid setting upload: ");
    ASSERT_EQ(reports.size(), 1) << said.toStdString();
    EXPECT_LE(RowsSaidHeld(reports[0], id, 4), held) << said.toStdString();
}

TEST_F(GridSettings, LoneRowsUploadedToABusyInverterThatCopiesItsAnswers)
{
    auto holding = [this](int id) {
        int n = 0;
        for (int reg : kLoneRows)
            n += *bus.Holding(id, reg) == kLoneValue;
        return n;
    };
    ProgramRun run(home.path(), runtime.path());
    Open(run);
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));   // the access code, remembered for the upload
    DialogsUntil(run, "Done", testsupport::kEndMs);
    for (int id : {5, 7})
        for (int i = 0; i < 8; ++i)
            bus.SetHolding(id, 33552 + i, static_cast<std::uint16_t>(1000 + i));
    const QString upload = home.path() + "/upload.csv";
    Write(upload, LoneRowsFile());
    // Requests for 33552: its read, its write, its read-back (whose copy the next read gets),
    // then the end's first confirming read (whose copy the next confirming read gets).
    for (const char* text : {"busy@33552%4/1", "busy@33552%3/1"}) {
        invsim::Fault fault;
        ASSERT_TRUE(invsim::ParseFault(text, fault)) << text;
        bus.AddFault(7, fault);
    }
    ASSERT_TRUE(run.Do("answer " + upload));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
    QStringList shown;
    run.WaitFor([&] {
        shown << openlink::TakeDialogs(run);
        return shown.contains("Done") || !shown.filter("Grid setting upload: ").isEmpty();
    }, testsupport::kEndMs);
    bus.ClearFaults(7);
    EXPECT_EQ(holding(5), 4);
    ExpectLoneRowsSaidAsHeld(shown, holding(7), 7);

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
}

TEST(GridSettingsOnWifi, LoneRowsUploadedThroughAModuleThatRepeatsEveryAnswer)
{
    testsupport::EnsureCoreApplication();
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    ASSERT_TRUE(MakeMonitorHome(home.path()));
    invsim::TcpModule module;
    std::string error;
    ASSERT_TRUE(module.Start(0, &error)) << error;
    module.With([](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    const testsupport::SettleScope settled{[&] { module.WaitIdle(testsupport::kSettleMs); }};
    for (int i = 0; i < 8; ++i)
        module.SetHolding(33552 + i, static_cast<std::uint16_t>(1000 + i));
    const QString upload = home.path() + "/upload.csv";
    Write(upload, LoneRowsFile());
    ProgramRun run(home.path(), runtime.path());
    ASSERT_TRUE(openlink::OnWifi(run, module.Port()));
    ASSERT_TRUE(openlink::Shows(run, "Label_VantoSN", openlink::kDemoSerial));
    run.Ask("dialogs");
    // The copies come on the program's time, as they would between its waits.
    module.SetClock([server = run.settled.get()] { return server->ProgramUs(); });
    struct OwnClockEnds {
        invsim::TcpModule& module;
        ~OwnClockEnds() { module.SetClock(nullptr); }   // before the settle server goes
    } ownClockEnds{module};
    invsim::Fault fault;
    ASSERT_TRUE(invsim::ParseFault("repeat:300", fault));
    module.AddFault(fault);
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("answer " + upload));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
    QStringList shown;
    run.WaitFor([&] {
        shown << openlink::TakeDialogs(run);
        return shown.contains("Done") || !shown.filter("Grid setting upload: ").isEmpty();
    }, testsupport::kEndMs);
    module.ClearFaults();
    int held = 0;
    for (int reg : kLoneRows)
        held += module.Holding(reg) == kLoneValue;
    ExpectLoneRowsSaidAsHeld(shown, held, 255);

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
    module.Stop();
}

// A Wi-Fi module that answers in 0.1 to 0.8 s and sends each answer once more as long after it,
// while it answers on: a copy may come in a later read's wait ahead of that read's own answer.
// No dump row holds another register's value; the save says "Done" only for a whole dump.
// Through the Wi-Fi module, the inverter takes the write but its echo comes seconds late and no
// read of that register is answered afterwards: no answer (it may hold the row), never "no
// inverter took it".
TEST(GridSettingsOnWifi, AWriteEchoedLateWithNoReadBackIsNoAnswer)
{
    testsupport::EnsureCoreApplication();
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    ASSERT_TRUE(MakeMonitorHome(home.path()));
    invsim::TcpModule module;
    std::string error;
    ASSERT_TRUE(module.Start(0, &error)) << error;
    module.With([](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    const testsupport::SettleScope settled{[&] { module.WaitIdle(testsupport::kSettleMs); }};
    module.SetHolding(33552, 2640);
    const QString upload = home.path() + "/upload.csv";
    Write(upload, "Vac_High_Off,33552,2655\r\n");
    ProgramRun run(home.path(), runtime.path());
    ASSERT_TRUE(openlink::OnWifi(run, module.Port()));
    ASSERT_TRUE(openlink::Shows(run, "Label_VantoSN", openlink::kDemoSerial));
    run.Ask("dialogs");
    invsim::Fault late{invsim::FaultKind::Late};
    late.param = 3000;
    late.reg = 33552;
    late.every = 2;   // the read that finds the row differing, then the write
    late.times = 1;
    module.AddFault(late);
    std::atomic<bool> written{false};
    module.OnFrame([&module, &written](const invsim::Frame& f) {
        if (f.bytes.size() == 8 && f.bytes[1] == 6 && (f.bytes[2] << 8 | f.bytes[3]) + 1 == 33552 && !written.exchange(true)) {
            invsim::Fault silent{invsim::FaultKind::Silence};
            silent.reg = 33552;
            module.AddFault(silent);
        }
    });
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("answer " + upload));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
    const QString report = QStringLiteral("Grid setting upload: stopped at ID 255; no answer from ID 255 (1 of 1 rows, may be held)");
    const QStringList shown = DialogsUntil(run, report, testsupport::OperationMs(4, testsupport::kLateExchangeMs + 3000));
    module.OnFrame(nullptr);
    module.ClearFaults();
    EXPECT_EQ(shown, (QStringList{"Input Password Please", "Open", "Error - ID255 Read Address(33552), upload stopped", report}));
    EXPECT_TRUE(written) << "the write never went out";
    EXPECT_EQ(module.Holding(33552), 2655) << "the inverter took the write";

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
    module.Stop();
}

TEST(GridSettingsOnWifi, AModuleThatRepeatsItsAnswersIsDumpedWithItsOwnValuesOrError)
{
    testsupport::EnsureCoreApplication();
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    ASSERT_TRUE(MakeMonitorHome(home.path()));
    invsim::TcpModule module;
    std::string error;
    ASSERT_TRUE(module.Start(0, &error)) << error;
    module.With([](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    const testsupport::SettleScope settled{[&] { module.WaitIdle(testsupport::kSettleMs); }};
    QString model = "Name,Address,Default\r\n";
    for (int i = 0; i < 8; ++i) {
        model += QStringLiteral("R%1,%2,0\r\n").arg(i).arg(33552 + i);
        module.SetHolding(33552 + i, static_cast<std::uint16_t>(1000 + 37 * i));
    }
    Write(home.path() + "/profile/ConfigModel.csv", model);
    ProgramRun run(home.path(), runtime.path());
    ASSERT_TRUE(openlink::OnWifi(run, module.Port()));
    ASSERT_TRUE(openlink::Shows(run, "Label_VantoSN", openlink::kDemoSerial));
    run.Ask("dialogs");
    ASSERT_TRUE(run.Do("answer " + kCode));
    const QString path = home.path() + "/ConfigLog/Config_ID255.csv";
    invsim::Fault fault;
    ASSERT_TRUE(invsim::ParseFault("twice:100:800", fault));
    module.AddFault(fault);
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    QStringList shown;
    run.WaitFor([&] {
        shown << openlink::TakeDialogs(run);
        return shown.contains("Done") || !shown.filter(kNotComplete).isEmpty();
    }, testsupport::kEndMs);
    // A module that doubles every answer may leave no row it can vouch for: then it is named,
    // with its rows read but not confirmed, or none read.
    if (!QFile::exists(path)) {
        EXPECT_EQ(shown.filter(QRegularExpression("^ID 255 was not dumped: (no register could be read|read, not confirmed: .+)$"))
                      .size(),
                  1)
            << shown.join(" | ").toStdString();
        EXPECT_FALSE(shown.contains("Done"));
    }
    int errors = 0;
    const QStringList rows = QFile::exists(path) ? Read(path).split("\r\n", Qt::SkipEmptyParts).mid(1) : QStringList{};
    for (const QString& row : rows) {
        const QStringList f = row.split(',');
        ASSERT_EQ(f.size(), 3) << row.toStdString();
        if (f[2] == "Error") {
            ++errors;
            continue;
        }
        EXPECT_EQ(f[2].toInt(), *module.Holding(f[1].toInt())) << row.toStdString();
    }
    if (!rows.isEmpty()) {
        EXPECT_EQ(shown.contains("Done"), errors == 0) << shown.join(" | ").toStdString();
    }
    module.ClearFaults();

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
    module.Stop();
}

// A Wi-Fi module that passes on a byte of line noise a few milliseconds after every answer: the
// noise is dropped and told once in the log, and the save and the upload go as with a module in
// time: "Done", every dump row its register's own value, every uploaded row held.
struct NoisyModuleCase {
    const char* name;
    const char* glitch;
};

void PrintTo(const NoisyModuleCase& c, std::ostream* os) { *os << c.glitch; }

const NoisyModuleCase kNoisyModuleCases[] = {
    {"Ff", "glitch:255"},
    {"Zero", "glitch:0"},
};

class GridSettingsOnNoisyWifi : public ::testing::TestWithParam<NoisyModuleCase> {};

TEST_P(GridSettingsOnNoisyWifi, SavedAndUploadedWholeDespiteNoiseAfterEveryAnswer)
{
    testsupport::EnsureCoreApplication();
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    ASSERT_TRUE(MakeMonitorHome(home.path()));
    invsim::TcpModule module;
    std::string error;
    ASSERT_TRUE(module.Start(0, &error)) << error;
    module.With([](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    const testsupport::SettleScope settled{[&] { module.WaitIdle(testsupport::kSettleMs); }};
    // A run of registers and a lone one, each holding a value of its own.
    const std::vector<int> rows = {33552, 33553, 33554, 33573};
    QString model = "Name,Address,Default\r\n";
    for (int reg : rows) {
        model += QStringLiteral("R%1,%1,0\r\n").arg(reg);
        module.SetHolding(reg, static_cast<std::uint16_t>(reg - 32000));
    }
    Write(home.path() + "/profile/ConfigModel.csv", model);
    ProgramRun run(home.path(), runtime.path());
    ASSERT_TRUE(openlink::OnWifi(run, module.Port()));
    ASSERT_TRUE(openlink::Shows(run, "Label_VantoSN", openlink::kDemoSerial));
    run.Ask("dialogs");
    // The noise comes on the program's time, as it would between its waits.
    module.SetClock([server = run.settled.get()] { return server->ProgramUs(); });
    struct OwnClockEnds {
        invsim::TcpModule& module;
        ~OwnClockEnds() { module.SetClock(nullptr); }   // before the settle server goes
    } ownClockEnds{module};
    invsim::Fault fault;
    ASSERT_TRUE(invsim::ParseFault(GetParam().glitch, fault)) << GetParam().glitch;
    module.AddFault(fault);

    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));   // the access code, remembered for the upload
    EXPECT_EQ(DialogsUntil(run, "Done", testsupport::kEndMs), (QStringList{"Input Password Please", "Done"}));
    const QString path = home.path() + "/ConfigLog/Config_ID255.csv";
    QStringList dumped;
    for (int reg : rows)
        dumped << QStringLiteral("R%1,%1,%2").arg(reg).arg(reg - 32000);
    EXPECT_EQ(Read(path).split("\r\n", Qt::SkipEmptyParts).mid(1), dumped) << Read(path).toStdString();

    QString file;
    for (int reg : rows)
        file += QStringLiteral("R%1,%1,%2\r\n").arg(reg).arg(reg - 30000);
    const QString upload = home.path() + "/upload.csv";
    Write(upload, file);
    ASSERT_TRUE(run.Do("answer " + upload));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
    EXPECT_EQ(DialogsUntil(run, "Done", testsupport::kEndMs), (QStringList{"Open", "Done"}));
    for (int reg : rows)
        EXPECT_EQ(module.Holding(reg), reg - 30000) << reg;

    const QStringList log = run.LinesOf("List_Event");
    EXPECT_EQ(log.filter("ID 255: line noise after its replies: ").size(), 1) << log.join(" | ").toStdString();
    EXPECT_TRUE(log.filter("more came after its reply").isEmpty()) << log.join(" | ").toStdString();
    module.SetGlitch(-1);

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
    module.Stop();
}

std::string NoisyModuleCaseName(const ::testing::TestParamInfo<NoisyModuleCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, GridSettingsOnNoisyWifi, ::testing::ValuesIn(kNoisyModuleCases), NoisyModuleCaseName);

// On the radio link, an inverter whose answers to reads of several registers hold the values of
// the registers 100 above the ones asked: the save keeps no row with another register's value
// (two such block answers agree with each other, never with a row's own read), names the
// inverter and does not say "Done". The radio answers in real time, about a second an exchange,
// so the list is short.
TEST(GridSettingsOnRadio, BlockAnswersHoldingOtherRegistersValuesKeepNoRow)
{
    testsupport::EnsureCoreApplication();
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    ASSERT_TRUE(MakeMonitorHome(home.path()));
    invsim::RadioAdapter radio;
    std::string error;
    ASSERT_TRUE(radio.Start(&error)) << error;
    radio.AddInverter(1);
    radio.With(1, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    const testsupport::SettleScope settled{[&] { radio.WaitIdle(testsupport::kSettleMs); }};
    // A run of three and a lone register; each register, and each 100 above, holds its own value.
    const std::vector<int> rows = {33552, 33553, 33554, 33573};
    QString model = "Name,Address,Default\r\n";
    for (int reg : rows)
        model += QStringLiteral("R%1,%1,0\r\n").arg(reg);
    for (int reg = 33550; reg <= 33576; ++reg) {
        radio.SetHolding(1, reg, static_cast<std::uint16_t>(reg - 32000));
        radio.SetHolding(1, reg + 100, static_cast<std::uint16_t>(reg - 31000));
    }
    Write(home.path() + "/profile/ConfigModel.csv", model);
    ProgramRun run(home.path(), runtime.path());
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(openlink::Steps(run, {"pickt Combo_SelectMode SuperHero", "mousedown Radio_ComSub1g",
                                      "text Combo_COM " + QString::fromStdString(radio.Path()), "click OpenPort"}));
    ASSERT_TRUE(openlink::Shows(run, "Label_VantoSN", openlink::kDemoSerial, testsupport::OperationMs(40, 1100)));
    run.Ask("dialogs");
    invsim::Fault elsewhere;
    ASSERT_TRUE(invsim::ParseFault("elsewhere:100", elsewhere));
    radio.AddFault(1, elsewhere);
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    // Its own reads, the check, three rounds of reads on their own and blocks, and the polling
    // between.
    QStringList shown;
    run.WaitFor([&] {
        shown << openlink::TakeDialogs(run);
        return shown.contains("Done") || shown.contains(kNotComplete + "1");
    }, testsupport::OperationMs(60, 1100));
    EXPECT_TRUE(shown.contains("ID 1 was not dumped: read, not confirmed: its check read other values"))
        << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(kNotComplete + "1")) << shown.join(" | ").toStdString();
    EXPECT_FALSE(shown.contains("Done"));
    EXPECT_FALSE(QFile::exists(home.path() + "/ConfigLog/Config_ID1.csv"))
        << Read(home.path() + "/ConfigLog/Config_ID1.csv").toStdString();
    radio.ClearFaults(1);

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
    radio.Stop();
}

// On the radio link, an adapter that hands on a byte of noise after every inverter's answer:
// the save and the upload end "Done" with every row the inverter's own, and the log tells the
// noise. The radio answers in real time, about a second an exchange, so the list is short.
TEST(GridSettingsOnRadio, SavedAndUploadedWholeDespiteNoiseAfterEveryAnswer)
{
    testsupport::EnsureCoreApplication();
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    ASSERT_TRUE(MakeMonitorHome(home.path()));
    invsim::RadioAdapter radio;
    std::string error;
    ASSERT_TRUE(radio.Start(&error)) << error;
    radio.AddInverter(1);
    radio.With(1, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    const testsupport::SettleScope settled{[&] { radio.WaitIdle(testsupport::kSettleMs); }};
    // A run of two and a lone register, each holding a value of its own.
    const std::vector<int> rows = {33552, 33553, 33573};
    QString model = "Name,Address,Default\r\n";
    for (int reg : rows) {
        model += QStringLiteral("R%1,%1,0\r\n").arg(reg);
        radio.SetHolding(1, reg, static_cast<std::uint16_t>(reg - 32000));
    }
    Write(home.path() + "/profile/ConfigModel.csv", model);
    ProgramRun run(home.path(), runtime.path());
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(openlink::Steps(run, {"pickt Combo_SelectMode SuperHero", "mousedown Radio_ComSub1g",
                                      "text Combo_COM " + QString::fromStdString(radio.Path()), "click OpenPort"}));
    ASSERT_TRUE(openlink::Shows(run, "Label_VantoSN", openlink::kDemoSerial, testsupport::OperationMs(40, 1100)));
    run.Ask("dialogs");
    invsim::Fault glitch;
    ASSERT_TRUE(invsim::ParseFault("glitch:255", glitch));
    radio.AddFault(1, glitch);

    // The dump (this mode asks no access code): its reads, the check and the confirm rounds,
    // with the polling between.
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    EXPECT_EQ(DialogsUntil(run, "Done", testsupport::OperationMs(40, 1100)), QStringList{"Done"});
    QStringList dumped;
    for (int reg : rows)
        dumped << QStringLiteral("R%1,%1,%2").arg(reg).arg(reg - 32000);
    const QString path = home.path() + "/ConfigLog/Config_ID1.csv";
    EXPECT_EQ(Read(path).split("\r\n", Qt::SkipEmptyParts).mid(1), dumped) << Read(path).toStdString();

    // The upload: each row's read, write and read-back, the confirming reads, the polling between.
    QString file;
    for (int reg : rows)
        file += QStringLiteral("R%1,%1,%2\r\n").arg(reg).arg(reg - 30000);
    const QString upload = home.path() + "/upload.csv";
    Write(upload, file);
    ASSERT_TRUE(run.Do("answer " + upload));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
    EXPECT_EQ(DialogsUntil(run, "Done", testsupport::OperationMs(40, 1100)), (QStringList{"Open", "Done"}));
    for (int reg : rows)
        radio.With(1, [&](invsim::Inverter& inv) { EXPECT_EQ(inv.Holding(reg), reg - 30000) << reg; });

    const QStringList log = run.LinesOf("List_Event");
    EXPECT_GE(log.filter("ID 1: line noise after its replies: ").size(), 1) << log.join(" | ").toStdString();
    EXPECT_TRUE(log.filter("more came after its reply").isEmpty()) << log.join(" | ").toStdString();
    radio.SetGlitch(-1);

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
    radio.Stop();
}

// A dump that read all but one register of an inverter, then a link lost at the next: the end
// says what the first dump holds, not that it gave no answer.
TEST_F(GridSettings, ADumpWithARowMissingIsSaidAsWhatItHolds)
{
    Write(home.path() + "/profile/ConfigModel.csv",
          "Name,Address,Default\r\nVac_High_Off,33552,2645\r\nVac_High_Time,33553,20\r\nFac_Low_On,33573,4995\r\n");
    ProgramRun run(home.path(), runtime.path());
    Open(run);
    invsim::Fault refused;
    ASSERT_TRUE(invsim::ParseFault("exception:2@33553", refused));
    bus.AddFault(5, refused);
    bus.AddFault(7, invsim::Fault{invsim::FaultKind::Hangup, -1, -1, 1});
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    const QString end = "Grid setting dump: stopped at ID 7; dumped: ID 5 (2 of 3 rows, the rest \"Error\")";
    const QStringList shown = DialogsUntil(run, end, testsupport::kEndMs);
    EXPECT_TRUE(shown.contains(end)) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.filter("no answer from").size(), 0) << shown.join(" | ").toStdString();
    EXPECT_TRUE(Read(home.path() + "/ConfigLog/Config_ID5.csv").contains("\r\nVac_High_Time,33553,Error\r\n"));

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
}

// On the Wi-Fi link the module (slave 255) is the one inverter there is: the save and the load
// address it once, whatever IDs an RS-485 scan left behind, and a good dump of those IDs stays.
TEST_F(GridSettings, OnWifiSaveAndLoadAddressTheModuleOnce)
{
    invsim::TcpModule module;
    std::string error;
    ASSERT_TRUE(module.Start(0, &error)) << error;
    module.With([](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    const QString good = "Name,Address,Default\r\nVac_High_Off,33552,2645\r\n";
    ASSERT_TRUE(QDir().mkpath(home.path() + "/ConfigLog"));
    Write(home.path() + "/ConfigLog/Config_ID5.csv", good);

    ProgramRun run(home.path(), runtime.path());
    ASSERT_TRUE(openlink::OnWifi(run, module.Port()));
    ASSERT_TRUE(openlink::Shows(run, "Label_VantoSN", openlink::kDemoSerial));
    run.Ask("dialogs");

    module.SetHolding(33552, 2640);
    module.ClearFrames();
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    EXPECT_EQ(DialogsUntil(run, "Done"), (QStringList{"Input Password Please", "Done"}));
    const QString dump = Read(home.path() + "/ConfigLog/Config_ID255.csv");
    EXPECT_TRUE(dump.contains("\r\nVac_High_Off,33552,2640\r\n")) << dump.toStdString();
    EXPECT_FALSE(dump.contains(",Error\r\n"));
    EXPECT_EQ(Read(home.path() + "/ConfigLog/Config_ID5.csv"), good);
    EXPECT_FALSE(QFile::exists(home.path() + "/ConfigLog/Config_ID7.csv"));

    const QString upload = home.path() + "/upload.csv";
    Write(upload, "Vac_High_Off,33552,2655\r\n");
    ASSERT_TRUE(run.Do("answer " + upload));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
    EXPECT_EQ(DialogsUntil(run, "Done"), (QStringList{"Open", "Done"}));
    EXPECT_EQ(module.Holding(33552), 2655);
    int writes = 0;
    for (const auto& f : module.Frames()) {
        EXPECT_EQ(f.bytes[0], 0xFF);
        writes += f.bytes.size() == 8 && f.bytes[1] == 6 && (f.bytes[2] << 8 | f.bytes[3]) + 1 == 33552;
    }
    EXPECT_EQ(writes, 1) << "the value is written once, to the module";

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
    module.Stop();
}

// With no inverter found the save and the load say so, and neither says "Done".
TEST_F(GridSettings, NothingToAddressIsSaidNotDone)
{
    const QString prev = home.path() + "/profile/PreviousSet.RQX";
    ASSERT_TRUE(ReplaceInFile(prev, "\nID5=1", "\nID5=0"));
    ASSERT_TRUE(ReplaceInFile(prev, "\nID7=1", "\nID7=0"));
    ProgramRun run(home.path(), runtime.path());
    ASSERT_TRUE(openlink::OnRs485(run, bus.Path()));
    ASSERT_TRUE(run.WaitFor([&] { return !run.EnabledOf("OpenPort"); }, testsupport::kWaitMs));
    run.Ask("dialogs");

    const QString nothing = "No inverter to address: scan for inverters first";
    ASSERT_TRUE(run.Do("answer " + kCode));
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    EXPECT_EQ(DialogsUntil(run, nothing), (QStringList{"Input Password Please", nothing}));
    ASSERT_TRUE(run.Do("answer " + home.path() + "/profile/ConfigModel.csv"));
    ASSERT_TRUE(run.Do("click Image_OpenGridSet"));
    EXPECT_EQ(DialogsUntil(run, nothing), QStringList{nothing});
    // Nothing more comes. With no inverter the polling loop sends nothing to wait for; a save
    // asked again runs only once the upload's command has ended, and is refused the same way,
    // with no "Done" (nor a "Please wait") from the upload before it.
    ASSERT_TRUE(run.Do("click Image_SaveGridSet"));
    EXPECT_EQ(DialogsUntil(run, nothing), QStringList{nothing});
    QStringList later;
    for (const auto& v : run.Ask("dialogs")["items"].toArray())
        later << v.toString();
    EXPECT_FALSE(later.contains("Done")) << later.join(" | ").toStdString();
    EXPECT_FALSE(QFile::exists(home.path() + "/ConfigLog/Config_ID0.csv"));

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
}

TEST_F(GridSettings, DataLogAndRepairRecord)
{
    ProgramRun run(home.path(), runtime.path());
    Open(run);

    // The repair record: on the service page the third access code opens.
    ASSERT_TRUE(run.Do("answer 7352"));
    ASSERT_TRUE(run.Do("tab PageControl 2"));
    ASSERT_TRUE(run.WaitFor([&] { return run.Ask("get Btn_OnSiteRepair")["visible"].toBool(); }, testsupport::kWaitMs));
    run.Ask("dialogs");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(run.Do("click Btn_OnSiteRepair"));
        EXPECT_EQ(DialogsUntil(run, "Done"), QStringList{"Done"});
    }
    const QStringList repair = Read(home.path() + "/ConfigLog/OnSiteRepair.csv").split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(repair.size(), 3);
    EXPECT_TRUE(repair[0].startsWith("Vanto P/N,1P/3P,S/N,Fault description 1,"));
    for (int i = 1; i <= 2; ++i) {
        const QStringList f = repair[i].split(',');
        ASSERT_EQ(f.size(), 23) << repair[i].toStdString();
        EXPECT_EQ(f[1], "3P");
        EXPECT_EQ(f[2], "SV5K20A123456");
        EXPECT_EQ(f[9], "2019/6/3");
        EXPECT_EQ(f[17], "V2.05");
    }

    ASSERT_TRUE(run.Do("tab PageControl 0"));

    // The data log at one second: rows are counted as they are written; a second click stops.
    ASSERT_TRUE(run.Do("answer 1"));
    ASSERT_TRUE(run.Do("click Image_DataLog"));
    ASSERT_TRUE(run.WaitFor([&] { return run.Status(9).startsWith("Report: ") && run.Status(9).mid(8).toInt() >= 2; }, testsupport::kWaitMs));
    // Logging keeps to the main page (the only tab left): its panels are the columns.
    EXPECT_FALSE(run.Do("tab PageControl 1"));
    ASSERT_TRUE(run.Do("click Image_DataLog"));
    const QString report = run.Status(9);
    const QDate d = QDate::currentDate();
    const QString path = home.path() + QStringLiteral("/DataLog/%1.%2.%3_001.csv").arg(d.year()).arg(d.month()).arg(d.day());
    const QString text = Read(path);
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(QStringLiteral("Report: %1").arg(lines.size() - 1), report) << text.toStdString();
    EXPECT_TRUE(lines[0].startsWith(",ID,SN,Time,") && lines[0].contains(",Vac1,Iac1,Pac1,Fac1,")) << lines[0].toStdString();

    EXPECT_TRUE(lines[1].startsWith(",5,SV5K20A123456,")) << lines[1].toStdString();
    EXPECT_TRUE(text.endsWith(",\r\n"));

    EXPECT_TRUE(run.Do("close"));
    ASSERT_TRUE(run.Finished());
}

} // namespace
