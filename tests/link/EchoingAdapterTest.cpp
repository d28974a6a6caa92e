// The serial link through an RS-485 adapter that sends back every request at once, ahead of the
// inverter's answer (its receiver is not gated while it sends), played by the simulator's echo.
#include "LinkTestSupport.h"

#include "link/EnergyHistory.h"
#include "link/WalkReport.h"
#include "tools/invsim/Demo.h"
#include "tools/invsim/Inverter.h"

namespace {

using namespace linktest;
using invsim::Fault;
using invsim::FaultKind;
using Bytes = std::vector<std::uint8_t>;

const QString kEchoTold = QStringLiteral("the RS-485 adapter echoes what is sent: its echo is skipped");

Fault EchoRowFault(FaultKind kind, int param = -1, int times = -1, int reg = 0)
{
    Fault f;
    f.kind = kind;
    f.param = param;
    f.times = times;
    f.reg = reg;
    return f;
}

std::uint16_t WordOf(const Modbus& link, int i) { return static_cast<std::uint16_t>(link.Reply[3 + 2 * i] << 8 | link.Reply[4 + 2 * i]); }

class EchoingAdapter : public LinkOnPty {
protected:
    void SetUp() override
    {
        LinkOnPty::SetUp();
        bus.SetEcho(true);
        for (int r = 0; r < 12; ++r) {
            bus.SetHolding(1, 100 + r, static_cast<std::uint16_t>(0x0100 + r));
            bus.SetInput(1, 30001 + r, static_cast<std::uint16_t>(500 + r));
        }
        time.factor = 0.1;
    }
    int EchoLines() const { return static_cast<int>(host.pane.lines.filter(kEchoTold).size()); }
};

// Every read comes back whole and right, with the adapter's echo of the request set aside; the
// window is told once that the adapter echoes.
TEST_F(EchoingAdapter, ReadsAreTakenWithTheRightValuesAndTheEchoIsToldOnce)
{
    Open();
    struct Read { int reg; int count; std::uint8_t fc; };
    const Read reads[] = {{100, 1, 3}, {30001, 12, 4}, {104, 8, 3}, {30003, 2, 4}, {111, 1, 3}};
    for (int pass = 0; pass < 2; ++pass)
        for (const Read& r : reads) {
            ASSERT_EQ(link.Request(r.reg, r.count, r.fc), 0);
            ASSERT_EQ(link.ReplyOk, 1) << "function " << int(r.fc) << " at " << r.reg;
            EXPECT_EQ(link.Reply[1], r.fc);
            ASSERT_EQ(link.ReplyLength, 5 + 2 * r.count);
            const int base = r.fc == 3 ? 0x0100 - 100 : 500 - 30001;
            for (int i = 0; i < r.count; ++i)
                EXPECT_EQ(WordOf(link, i), base + r.reg + i) << "function " << int(r.fc) << " at " << r.reg + i;
        }
    EXPECT_EQ(host.panels[5], "NoRx/Error:0/0");
    EXPECT_EQ(link.Com.Echo(), Tcomm::EchoLine::Echoes);
    // Said whole in the log; the port's panel keeps its state.
    EXPECT_EQ(host.panels[4], "COM Open");
    EXPECT_EQ(EchoLines(), 1) << host.pane.lines.join(" | ").toStdString();
    EXPECT_FALSE(link.OutOfStep(1));
    EXPECT_EQ(bus.Frames().size(), 2 * std::size(reads)) << "a read asked more than once";
}

// A write is byte for byte its own echo: it is taken only from the inverter's answer behind the
// echo, whether a read showed the echo before or the write is the first thing sent.
TEST_F(EchoingAdapter, AWriteIsCreditedOnlyFromTheInvertersAnswer)
{
    enum class Then { Taken, Refused, NoAnswer };
    struct Row { const char* what; bool readFirst; std::vector<Fault> faults; Then then; };
    const Row rows[] = {
        {"taken", true, {}, Then::Taken},
        {"refused", true, {EchoRowFault(FaultKind::Exception, 2, 1)}, Then::Refused},
        {"unanswered", true, {EchoRowFault(FaultKind::Silence, -1, 1)}, Then::NoAnswer},
        {"taken, first thing sent", false, {}, Then::Taken},
        {"refused, first thing sent", false, {EchoRowFault(FaultKind::Exception, 2, 1)}, Then::Refused},
        // The answer 100 ms after the echo, past the wait's first poll.
        {"taken late in its wait, first thing sent", false, {EchoRowFault(FaultKind::Delay, 100, 1)}, Then::Taken},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        bus.ClearFaults(1);
        bus.SetHolding(1, 200, 7);
        Open();
        if (row.readFirst) {
            ASSERT_EQ(link.Request(100, 1, 3), 0);
            ASSERT_EQ(link.ReplyOk, 1);
        }
        for (const Fault& f : row.faults)
            bus.AddFault(1, f);
        ASSERT_EQ(link.Request(200, 0x1234, 6), 0);
        switch (row.then) {
        case Then::Taken:
            EXPECT_EQ(link.ReplyOk, 1);
            EXPECT_TRUE(link.ReplyBringsData());
            EXPECT_EQ(Bytes(link.Reply, link.Reply + link.ReplyLength), bus.Frames().back().bytes);
            EXPECT_EQ(bus.Holding(1, 200), 0x1234);
            break;
        case Then::Refused:
            EXPECT_FALSE(link.ReplyBringsData()) << "a refused write credited from its echo";
            EXPECT_EQ(link.ReplyLength, 5);
            EXPECT_EQ(link.Reply[1], 0x86);
            EXPECT_EQ(link.Reply[2], 2);
            EXPECT_EQ(bus.Holding(1, 200), 7);
            break;
        case Then::NoAnswer:
            EXPECT_FALSE(link.ReplyBringsData()) << "an unanswered write credited from its echo";
            EXPECT_EQ(link.ReplyLength, 0);
            break;
        }
        EXPECT_EQ(link.Com.Echo(), Tcomm::EchoLine::Echoes);
        EXPECT_EQ(host.panels[4], "COM Open");
    }
}

// A late answer through the echoing adapter is dropped and its read asked again after the fence
// (whose own echo is set aside as well): every value taken is its own register's.
TEST_F(EchoingAdapter, ALateAnswerIsNeverTakenForAnotherRead)
{
    Open();
    Fault late = EchoRowFault(FaultKind::Late, 300, 2);
    late.every = 3;
    bus.AddFault(1, late);
    int taken = 0;
    for (int n = 0; n < 18; ++n) {
        const int reg = 100 + n % 4;
        ASSERT_EQ(link.Request(reg, 1, 3), 0);
        if (link.ReplyOk != 1 || !link.ReplyBringsData())
            continue;
        ++taken;
        ASSERT_EQ(link.ReplyLength, 7);
        EXPECT_EQ(WordOf(link, 0), 0x0100 + reg - 100) << "request " << n << " took another register's value";
    }
    EXPECT_GE(taken, 14);
    int fences = 0;
    for (const auto& f : bus.Frames())
        fences += f.bytes[1] == 4 && f.bytes[5] >= Modbus::kInverterFences[0].count;
    EXPECT_GE(fences, 1) << "no answer was late";
    EXPECT_FALSE(link.OutOfStep(1));
    EXPECT_TRUE(host.panels[0].isEmpty()) << host.panels[0].toStdString();
}

bool IsFence(const invsim::Frame& f)
{
    for (const Modbus::Fence& fence : Modbus::kInverterFences)
        if (f.bytes.size() == 8 && f.bytes[1] == fence.fc && (f.bytes[2] << 8 | f.bytes[3]) + 1 == fence.reg
            && (f.bytes[4] << 8 | f.bytes[5]) == fence.count)
            return true;
    return false;
}

// An adapter that echoes only some requests (its direction switched by timing): once the line is
// known to echo, a write whose wait holds one copy of itself may hold the adapter's echo (the
// inverter said nothing, or not yet) or the inverter's answer to a write the adapter let pass.
// The word is read back before the write is told: taken only when it reads back as written,
// never from a copy alone, and the copy costs no settle or fence of its own.
TEST_F(EchoingAdapter, AWritesLoneCopyIsReadBackBeforeItIsTold)
{
    constexpr int kReg = 200;
    constexpr int kValue = 0x1234;
    constexpr int kFlags = invsim::Inverter::kFlagWord;
    enum Echo { Every, NotTheWrite };   // the write's copy from the adapter, or none
    struct Row {
        const char* what;
        Echo echo;
        int reg;
        std::vector<Fault> faults;
        WordResult want;
        bool holds;
        int readBacks;   // reads of the written register that went out
        bool fenced;
    };
    Fault secondRefused = EchoRowFault(FaultKind::Exception, 2, 1, kReg);
    secondRefused.every = 2;   // the read-back, not the write
    Fault secondSilent = EchoRowFault(FaultKind::Silence, -1, 1, kReg);
    secondSilent.every = 2;
    const Row rows[] = {
        {"the adapter lets the write pass: the inverter's answer alone", NotTheWrite, kReg, {}, WordResult::Taken, true, 1, false},
        {"the adapter's echo, then the answer", Every, kReg, {}, WordResult::Taken, true, 0, false},
        // The flag word reads back the switches, not the word written.
        {"a command word that reads back otherwise", NotTheWrite, kFlags, {}, WordResult::NotConfirmed, true, 1, false},
        {"the read-back refused", NotTheWrite, kReg, {secondRefused}, WordResult::NotConfirmed, true, 1, false},
        {"the echo, and an inverter silent on that register", Every, kReg, {EchoRowFault(FaultKind::Silence, -1, -1, kReg)},
         WordResult::NoAnswer, false, 1, true},
        {"the echo, and the answer 1.5 s late", Every, kReg, {EchoRowFault(FaultKind::Delay, 1500, 1, kReg)},
         WordResult::TakenLate, true, 1, false},
        // The copy was the answer, but nothing says so: never told as taken.
        {"the answer alone, the read-back unanswered", NotTheWrite, kReg, {secondSilent}, WordResult::NoAnswer, true, 1, true},
    };
    Open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        link.ForgetLateReplies();
        bus.ClearFaults(1);
        bus.SetHolding(1, kReg, 7);
        bus.SetHolding(1, kFlags, 0);
        // A read's copy shows the line to echo.
        bus.SetEcho(true);
        ASSERT_EQ(link.Request(100, 1, 3), 0);
        ASSERT_EQ(link.Com.Echo(), Tcomm::EchoLine::Echoes);
        // From here every second request: the write passes without a copy, its read-back's comes.
        if (row.echo == NotTheWrite)
            bus.SetEcho(true, 2);
        for (const Fault& f : row.faults)
            bus.AddFault(1, f);
        bus.ClearFrames();
        host.pane.lines.clear();
        const int value = row.reg == kFlags ? 0x8003 : kValue;   // switches 1 and 2 on
        ASSERT_EQ(link.Request(row.reg, value, 6), 0);
        const WordOutcome out = WriteOutcome(link, row.reg, value, 6);
        EXPECT_STREQ(ResultName(out.result), ResultName(row.want));
        EXPECT_EQ(link.ReplyBringsData(), row.want == WordResult::Taken) << "a write credited without its word read back";
        const std::uint16_t held = *bus.Holding(1, row.reg);
        EXPECT_EQ(row.reg == kFlags ? held == 3 : held == kValue, row.holds);
        int readBacks = 0, fences = 0;
        for (const auto& f : bus.Frames()) {
            readBacks += f.bytes[1] == 3 && (f.bytes[2] << 8 | f.bytes[3]) + 1 == row.reg && f.bytes[5] == 1;
            fences += IsFence(f);
        }
        EXPECT_EQ(readBacks, row.readBacks);
        EXPECT_EQ(fences > 0, row.fenced);
        EXPECT_EQ(host.pane.lines.filter("reads back otherwise").size(), row.want == WordResult::NotConfirmed ? 1 : 0)
            << host.pane.lines.join(" | ").toStdString();
        EXPECT_EQ(host.panels[4], "COM Open");
    }
}

// A word read back after its lone copy is taken only as written, or, for a clock word while a
// clock is written, as that clock ticked on since: a register that is no clock read back one
// above, a clock read back behind, or a coil read back in the other state is not taken. The
// inverter acknowledges each write and keeps what it held (a value outside its range).
TEST_F(EchoingAdapter, AWordReadBackOtherwiseIsNotTakenForATickOrACopy)
{
    constexpr int kReg = 200;
    constexpr int kCoil = 12;
    constexpr std::uint16_t kWritten = 0x1234;
    struct Row {
        const char* what;
        int reg;
        std::uint8_t fc;
        int heldBefore;   // what the register, the clock's low word or the coil holds
        bool keeps;       // the inverter keeps the write
        WordResult want;
    };
    const Row rows[] = {
        // (A refusal stays with the inverter: each register's kept write comes first.)
        {"no clock, as written", kReg, 6, 7, true, WordResult::Taken},
        {"no clock, one above", kReg, 6, kWritten + 1, false, WordResult::NotConfirmed},
        {"the clock's low word, one behind", invsim::kClockLow, 6, kWritten - 1, false, WordResult::NotConfirmed},
        {"the clock's low word, ticked on by one", invsim::kClockLow, 6, kWritten + 1, false, WordResult::Taken},
        {"a coil, switched on", kCoil, 5, 0, true, WordResult::Taken},
        {"a coil, left off", kCoil, 5, 0, false, WordResult::NotConfirmed},
    };
    Open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        link.ForgetLateReplies();
        bus.ClearFaults(1);
        const int value = row.fc == 5 ? 0xFF00 : kWritten;
        bus.With(1, [&](invsim::Inverter& inv) {
            if (row.fc == 5)
                inv.SetCoil(row.reg, row.heldBefore != 0);
            else if (row.reg == invsim::kClockLow)
                inv.SetClock(0x5F000000u | static_cast<std::uint32_t>(row.heldBefore), false);
            else
                inv.SetHolding(row.reg, static_cast<std::uint16_t>(row.heldBefore));
            if (!row.keeps)
                inv.RefuseWrite(row.reg, static_cast<std::uint16_t>(value));
        });
        // A clock is being written: its two words are compared as a clock's.
        link.ClockRegisters[0] = invsim::kClockHigh;
        link.ClockRegisters[1] = invsim::kClockLow;
        bus.SetEcho(true);
        ASSERT_EQ(link.Request(100, 1, 3), 0);
        ASSERT_EQ(link.Com.Echo(), Tcomm::EchoLine::Echoes);
        // The write passes without the adapter's copy: the inverter's answer alone is its lone copy.
        bus.SetEcho(true, 2);
        ASSERT_EQ(link.Request(row.reg, value, row.fc), 0);
        const WordOutcome out = WriteOutcome(link, row.reg, value, row.fc);
        link.ClockRegisters[0] = link.ClockRegisters[1] = 0;
        EXPECT_STREQ(ResultName(out.result), ResultName(row.want));
        EXPECT_EQ(link.ReplyBringsData(), row.want == WordResult::Taken) << "a write credited with another word read back";
    }
}

// The energy history through an adapter that echoes every third request: each page is selected
// once, the copies of the page writes cost no settle and no fence, and every word read is the
// inverter's own.
TEST_F(EchoingAdapter, PageSelectsThroughAnAdapterEchoingEveryThirdRequestCostNoSettle)
{
    bus.With(1, [](invsim::Inverter& inv) { invsim::LoadDemoInverter(inv); });
    std::vector<std::uint16_t> days, months;
    bus.With(1, [&](invsim::Inverter& inv) {
        days = inv.DayHistory();
        months = inv.MonthHistory();
    });
    Open();
    bus.SetEcho(true, 3);
    // The line is found to echo at the first read whose copy comes.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(link.Request(100, 1, 3), 0);
    ASSERT_EQ(link.Com.Echo(), Tcomm::EchoLine::Echoes);
    bus.ClearFrames();
    const std::int64_t before = time.ProgramUs();
    const int unanswered = link.UnansweredCount;
    ASSERT_EQ(energy::ReadDayEnergy(link, {}), energy::kDone);
    ASSERT_EQ(energy::ReadMonthEnergy(link, {}), energy::kDone);
    for (std::size_t i = 0; i < days.size(); ++i)
        ASSERT_EQ(link.DayEnergy[i], days[i]) << "day word " << i;
    for (std::size_t i = 0; i < months.size(); ++i)
        ASSERT_EQ(link.MonthEnergy[i], months[i]) << "month word " << i;
    int pageWrites = 0, windowReads = 0, others = 0;
    std::int64_t longestMs = 0;   // every exchange's pause and whole wait
    for (const auto& f : bus.Frames()) {
        longestMs += 30 + invsim::SerialWaitMs(f.bytes);
        const int reg = (f.bytes[2] << 8 | f.bytes[3]) + 1;
        if (f.bytes[1] == 6 && (reg == 809 || reg == 810))
            ++pageWrites;
        else if (f.bytes[1] == 4 && (reg == 2048 || reg == 2112))
            ++windowReads;
        else if (!(f.bytes[1] == 3 && (reg == 809 || reg == 810)))   // a page's read-back
            ++others;
        EXPECT_FALSE(IsFence(f)) << invsim::HexText(f.bytes, " ");
    }
    // Day: 12 pages, month: 5; each page selected once, with the first and the last select.
    EXPECT_EQ(windowReads, 12 + 5);
    EXPECT_EQ(pageWrites, (12 + 1) + (5 + 1));
    EXPECT_EQ(others, 2) << "the extra words' two reads";
    EXPECT_EQ(link.UnansweredCount, unanswered);
    // No settle (1.2 s each): no more than each exchange's pause and whole wait.
    EXPECT_LE(time.ProgramUs() - before, 1000 * (longestMs + 200)) << bus.Frames().size() << " requests";
}

// The scan's product-ID request comes back first as well: the inverter is found, at its rate.
TEST_F(EchoingAdapter, TheScanFindsTheInverter)
{
    bus.AddInverter(3, 19200);
    Open();
    link.ScanFirst = 1;
    link.ScanLast = 4;
    ASSERT_EQ(link.ScanIds(), 0);
    EXPECT_EQ(link.IdFound[1], 1);
    EXPECT_EQ(link.IdBaudCode[1], 1);
    EXPECT_NE(link.IdProductId[1], 0);
    EXPECT_EQ(link.IdFound[3], 3);
    EXPECT_EQ(link.IdBaudCode[3], 2);
    for (int id : {2, 4})
        EXPECT_EQ(link.IdFound[id], 0) << id;
    EXPECT_EQ(EchoLines(), 1);
}

// Nobody answers: the echo of the requests and fences is no answer, so the device is silent
// (its values turn stale), never "out of step"; the twentieth silence reopens the port, which
// keeps what it learned of the adapter.
TEST_F(EchoingAdapter, NoInverterAtAllIsSilentNotOutOfStep)
{
    Open(1, 9);
    for (int n = 0; n < 30; ++n) {
        ASSERT_EQ(link.Request(100, 1, n % 5 == 4 ? 6 : 3), 0);
        EXPECT_EQ(link.ReplyLength, 0) << "request " << n;
        ASSERT_FALSE(host.panels[0].contains("out of step")) << "request " << n;
    }
    EXPECT_EQ(host.pane.lines.filter("out of step").size(), 0) << host.pane.lines.join(" | ").toStdString();
    EXPECT_GE(host.staleCalls, 1);
    EXPECT_EQ(host.panels[5], "NoRx/Error:30/0");
    EXPECT_EQ(EchoLines(), 1);
    EXPECT_EQ(link.Com.Echo(), Tcomm::EchoLine::Echoes);
}

// A line that does not echo: each exchange is one request and one poll, as ever, nothing is said
// of an adapter, and a write is taken from its answer, the copy of itself.
TEST_F(LinkOnPty, ALineThatDoesNotEchoPaysNothing)
{
    bus.SetHolding(1, 100, 5);
    Open();
    time.factor = 0.1;
    struct Ask { int reg; int value; std::uint8_t fc; };
    const Ask asks[] = {{100, 1, 3}, {100, 9, 6}, {100, 1, 3}, {100, 10, 6}};
    for (const Ask& a : asks) {
        time.steps = 0;
        ASSERT_EQ(link.Request(a.reg, a.value, a.fc), 0);
        EXPECT_EQ(link.ReplyOk, 1);
        EXPECT_TRUE(link.ReplyBringsData());
        EXPECT_EQ(time.steps, 3 + 4) << "the pause and one poll, function " << int(a.fc);
    }
    EXPECT_EQ(bus.Holding(1, 100), 10);
    EXPECT_EQ(bus.Frames().size(), std::size(asks));
    EXPECT_EQ(link.Com.Echo(), Tcomm::EchoLine::Quiet);
    EXPECT_EQ(host.panels[4], "COM Open");
    EXPECT_EQ(host.pane.lines.filter(kEchoTold).size(), 0);
}

} // namespace
