// The serial link against the simulated inverter on a pseudo-terminal.
#include "support/Deadlines.h"
#include "LinkTestSupport.h"

#include "design/LangTable.h"
#include "support/Paths.h"

#include <QFile>
#include <QRegularExpression>
#include "common/Waits.h"

#include <termios.h>

namespace {

using namespace linktest;
using invsim::Fault;
using invsim::FaultKind;
using Bytes = std::vector<std::uint8_t>;

Fault F(FaultKind kind, int param = -1, int times = -1, int param2 = -1)
{
    Fault f;
    f.kind = kind;
    f.param = param;
    f.param2 = param2;
    f.times = times;
    return f;
}

Bytes ReplyBytes(const Modbus& link) { return Bytes(link.Reply, link.Reply + link.ReplyLength); }

// The host speaks the window's language (0 English, 1 German, 2 French) from the language table
// that ships beside the program, as the window looks its texts up: the first row of each.
void SpeakLanguage(RecordingHost& host, int language)
{
    host.words.clear();
    QFile file(testsupport::SourceDir() + "/resources/program/profile/LangTable.RQX");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QStringList> table = design::ReadLangTable(file.readAll());
    ASSERT_GT(table.size(), 1);
    for (const QStringList& row : table.mid(1))
        if (language > 0 && row.size() > language && !host.words.contains(row[0]))
            host.words.insert(row[0], row[language]);
}

TEST_F(LinkOnPty, ReadReachesTheWireAfterThePauseAndTheReplyIsAccepted)
{
    bus.SetRegister(1, 1, 0x002A);
    Open();
    EXPECT_EQ(host.panels[4], "COM Open");
    EXPECT_EQ(host.panels[1], "9600");
    EXPECT_EQ(link.LinkType, LinkRs485);
    EXPECT_EQ(bus.LineBaud(), 9600);

    const auto t0 = NowUs();
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    const auto frames = bus.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    EXPECT_GE(frames[0].timeUs - t0, 30000);   // the pause before every serial write
    EXPECT_EQ(ReplyBytes(link), (Bytes{0x01, 0x03, 0x02, 0x00, 0x2A, 0x39, 0x9B}));
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(link.TxCounter, 1);
    EXPECT_EQ(host.panels[3], "1");
    EXPECT_EQ(host.panels[5], "NoRx/Error:0/0");
    EXPECT_EQ(link.FailStreak, 0);
    EXPECT_GE(host.pumps, 1);   // the request pumps the window once when done
}

TEST_F(LinkOnPty, ControlCharactersPassTheLineUnchanged)
{
    // Register 14 is wire address 0x000D; the value carries XON, XOFF and a line feed.
    bus.SetRegister(1, 14, 0);
    Open();
    ASSERT_EQ(link.Request(14, 0x1113, 6), 0);
    const auto frames = bus.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Bytes(frames[0].bytes.begin(), frames[0].bytes.begin() + 6), (Bytes{0x01, 0x06, 0x00, 0x0D, 0x11, 0x13}));
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(ReplyBytes(link), frames[0].bytes);   // a write is answered by its echo
    EXPECT_EQ(bus.Holding(1, 14), 0x1113);
}

TEST_F(LinkOnPty, SlaveZeroSendsNothingAndCountsNothing)
{
    Open(1, 0);
    time.factor = 0.01;
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(time.sleeps, std::vector<int>{500});
    EXPECT_EQ(time.steps, 0);
    EXPECT_EQ(link.TxCounter, 0);
    EXPECT_EQ(link.NoReplyCount, 0);
    EXPECT_EQ(link.FailStreak, 0);
    EXPECT_FALSE(bus.WaitForFrames(1, 50));
}

// Each wait step is 10 ms: 3 for the pause before the write, then 4 per poll of the queue, by
// the length the request awaits. Status panel 5 counts the exchange just made.
TEST_F(LinkOnPty, PollsOfASilentInverter)
{
    struct Case { int reg; int value; std::uint8_t fc; int polls; };
    const Case cases[] = {
        {1, 3, 1, 4},     // 3 coils: 8 bytes expected (count + 5)
        {1, 1, 3, 4},     // 7 bytes
        {1, 5, 4, 6},     // 15 bytes
        {1, 8, 3, 10},    // 21 bytes
        {1, 30, 4, 10},   // 65 bytes
        {1, 0xFF00, 5, 4},
        {1, 7, 6, 4},     // the 8-byte echo of a write
    };
    bus.AddFault(1, F(FaultKind::Silence));
    time.factor = 0.1;
    for (const auto& c : cases) {
        Open();
        link.IdFound[1] = 0;   // no scan found it, nor has it answered: a missed read is not asked again
        time.steps = 0;
        ASSERT_EQ(link.Request(c.reg, c.value, c.fc), 0);
        EXPECT_EQ(time.steps, 3 + 4 * c.polls) << "function " << int(c.fc) << " count " << c.value;
        EXPECT_EQ(link.ReplyLength, 0);
        EXPECT_EQ(host.panels[5], "NoRx/Error:1/0");
    }
}

// After a miss the unanswered reply may still come: the line is left to fall quiet for the whole
// late-reply wait and, nothing heard, the inverter is asked its fence (9 input registers of its
// identity block, a count no reader reads), whose answer is awaited as long as a late reply is
// learned. Once it has shown itself silent, each request costs a poll of settling and its next
// fence (10 registers, then 9 again ...) with a short wait. The requests themselves are not sent;
// each counts as unanswered. Once it answers a fence, its replies are taken again.
TEST_F(LinkOnPty, ASilentInverterIsAskedOnlyItsFenceUntilItAnswers)
{
    bus.SetRegister(1, 100, 0x0102);
    bus.AddFault(1, F(FaultKind::Silence));
    Open();
    link.IdFound[1] = 0;   // no scan found it, nor has it answered: a missed read is not asked again
    time.factor = 0.1;
    const Bytes fence[2] = {{0x01, 0x04, 0xA0, 0x02, 0x00, 0x09}, {0x01, 0x04, 0xA0, 0x02, 0x00, 0x0A}};
    const auto head = [](const invsim::Frame& f) { return Bytes(f.bytes.begin(), f.bytes.begin() + 6); };
    // The read's wait; then the settle and the fence with its long wait; then a poll, the pause
    // before the next fence and its short wait.
    const int longWait = Modbus::kLearnedSettleMaxMs - Modbus::kLateReplyMs;
    const int expected[] = {3 + 4 * 4, Modbus::kLateReplyMs / 10 + 3 + longWait / 10, 4 + 3 + Modbus::kResyncWaitMs / 10,
                            4 + 3 + Modbus::kResyncWaitMs / 10};
    for (int n = 0; n < 4; ++n) {
        time.steps = 0;
        ASSERT_EQ(link.Request(100, 1, 3), 0);
        EXPECT_EQ(time.steps, expected[n]) << "request " << n;
        EXPECT_EQ(link.ReplyLength, 0);
        EXPECT_EQ(host.panels[5], QStringLiteral("NoRx/Error:%1/0").arg(n + 1));
        EXPECT_TRUE(link.OutOfStep(1));
    }
    const auto frames = bus.Frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].bytes[1], 0x03);
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(head(frames[i]), fence[(i - 1) % 2]) << i;
    // A silent device is not told as out of step: its values turn stale.
    EXPECT_EQ(host.panels[0], "");
    // It answers again: its next fence is answered, and the request goes out and is taken.
    bus.ClearFaults(1);
    time.steps = 0;
    ASSERT_EQ(link.Request(100, 1, 3), 0);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(ReplyBytes(link), (Bytes{0x01, 0x03, 0x02, 0x01, 0x02, 0x38, 0x15}));
    EXPECT_FALSE(link.OutOfStep(1));
    const auto after = bus.Frames();
    ASSERT_EQ(after.size(), 6u);
    EXPECT_EQ(head(after[4]), fence[1]);
    EXPECT_EQ(after[5].bytes[1], 0x03);
}

// The power meter (named by its reader) has fences of its own registers: input 258 alone, or
// holding 3072 alone. After a miss it is asked one and, answered, the missed read again.
TEST_F(LinkOnPty, ThePowerMeterAnswersAFenceOfItsOwnRegisters)
{
    bus.AddInverter(9, 9600);
    bus.SetRegister(9, 3072, 0x0207);
    bus.SetInput(9, 258, 0x0102);
    Open();
    link.AddressOverride = 9;
    link.NamePowerMeter(9);
    time.factor = 0.1;
    ASSERT_EQ(link.Request(3072, 1, 3), 0);
    EXPECT_EQ(link.ReplyOk, 1);
    bus.ClearFrames();
    bus.AddFault(9, F(FaultKind::Silence, -1, 1));
    ASSERT_EQ(link.Request(3072, 1, 3), 0);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(ReplyBytes(link)[4], 0x07);
    const auto frames = bus.Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(Bytes(frames[1].bytes.begin(), frames[1].bytes.begin() + 6), (Bytes{0x09, 0x04, 0x01, 0x01, 0x00, 0x01}));
    EXPECT_EQ(frames[2].bytes, frames[0].bytes);
    EXPECT_FALSE(link.OutOfStep(9));
}

// An inverter that refuses its identity block (the registers its fence reads) with an exception
// is not lost after one miss: once its fence is refused, it is fenced with input registers it was
// seen to answer, with the fence's function and counts, and read again.
TEST_F(LinkOnPty, AnInverterThatRefusesItsIdentityBlockIsFencedWithRegistersItAnswers)
{
    for (int r = 0; r < 12; ++r)
        bus.SetInput(1, 30001 + r, static_cast<std::uint16_t>(500 + r));
    bus.SetRegister(1, 100, 0x0102);
    Open();
    time.factor = 0.1;
    Fault refuse = F(FaultKind::Exception, 2);
    refuse.reg = 40963;
    bus.AddFault(1, refuse);
    ASSERT_EQ(link.Request(40963, 33, 4), 0);
    EXPECT_EQ(ReplyBytes(link).at(1), 0x84) << "the identity block is refused";
    ASSERT_EQ(link.Request(30001, 12, 4), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    bus.AddFault(1, F(FaultKind::Silence, -1, 1));
    bus.ClearFrames();
    int n = 0;
    while (n < 6 && !(link.ReplyOk == 1 && link.Reply[1] == 3)) {
        ASSERT_EQ(link.Request(100, 1, 3), 0);
        ++n;
    }
    EXPECT_LT(n, 6) << "the inverter was never read again after its fence was refused";
    EXPECT_EQ(ReplyBytes(link), (Bytes{0x01, 0x03, 0x02, 0x01, 0x02, 0x38, 0x15}));
    EXPECT_FALSE(link.OutOfStep(1));
    EXPECT_TRUE(host.panels[0].isEmpty());
    bool moved = false;
    for (const auto& f : bus.Frames())
        moved = moved || (f.bytes.size() == 8 && f.bytes[1] == 4 && (f.bytes[2] << 8 | f.bytes[3]) + 1 == 30001
                          && (f.bytes[5] == Modbus::kInverterFences[0].count || f.bytes[5] == Modbus::kInverterFences[1].count));
    EXPECT_TRUE(moved) << "no fence of the input registers it answers";
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(link.Request(100, 1, 3), 0);
        EXPECT_EQ(link.ReplyOk, 1);
    }
}

// A device that is heard but answers no fence (here: it refuses the registers the fence reads)
// is told in the window once its fence is given up: status panel 0 and a line in the log naming
// both its fences, each by function, register and count, in the window's language (the shipped
// table). Answering again, it is in step, and the panel is cleared.
TEST_F(LinkOnPty, ADeviceThatAnswersNoFenceIsToldInTheWindow)
{
    struct Case {
        int id;
        int reg;                  // what it is asked (holding)
        std::vector<int> fences;  // the registers it refuses: its fences'
        int language;
        const char* panel;
        const char* line;
    };
    const Case cases[] = {
        {1, 100, {40963}, 0, "ID 1 out of step: its replies are not taken",
         "Error - ID 1 out of step: it answers no resync read (input 40963 x9 or input 40963 x10), its replies are not taken"},
        {9, 3073, {258, 3072}, 0, "ID 9 out of step: its replies are not taken",
         "Error - ID 9 out of step: it answers no resync read (input 258 x1 or holding 3072 x1), its replies are not taken"},
        {9, 3073, {258, 3072}, 1, "ID 9 aus dem Takt: ihre Antworten werden nicht übernommen",
         "Fehler - ID 9 aus dem Takt: sie beantwortet keine Resync-Abfrage (Eingangsregister 258 x1 oder Halteregister 3072 x1), "
         "ihre Antworten werden nicht übernommen"},
        {1, 100, {40963}, 2, "ID 1 désynchronisé : ses réponses ne sont pas prises",
         "Erreur - ID 1 désynchronisé : il ne répond à aucune lecture de resynchronisation (registre d'entrée 40963 x9 ou "
         "registre d'entrée 40963 x10), ses réponses ne sont pas prises"},
    };
    bus.AddInverter(9, 9600);
    bus.SetRegister(1, 100, 0x0102);
    bus.SetRegister(9, 3072, 0x0207);
    bus.SetRegister(9, 3073, 0x0304);
    bus.SetInput(9, 258, 0x0102);
    Open();
    link.NamePowerMeter(9);
    time.factor = 0.1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SpeakLanguage(host, c.language);
        host.pane.lines.clear();
        link.AddressOverride = c.id == 1 ? -1 : c.id;
        bus.AddFault(c.id, F(FaultKind::Silence, -1, 1));
        for (int reg : c.fences) {
            Fault refuse = F(FaultKind::Exception, 2);
            refuse.reg = reg;
            bus.AddFault(c.id, refuse);
        }
        for (int n = 0; n < 40 && host.panels[0].isEmpty(); ++n)
            ASSERT_EQ(link.Request(c.reg, 1, 3), 0);
        EXPECT_EQ(host.panels[0], QString::fromUtf8(c.panel));
        EXPECT_EQ(host.pane.lines.filter(QString::fromUtf8(c.line)).size(), 1) << host.pane.lines.join(" | ").toStdString();
        bus.ClearFaults(c.id);
        for (int n = 0; n < 40 && link.ReplyOk != 1; ++n)
            ASSERT_EQ(link.Request(c.reg, 1, 3), 0);
        EXPECT_EQ(link.ReplyOk, 1);
        EXPECT_EQ(host.panels[0], "");
    }
}

TEST_F(LinkOnPty, WaitEndsEarlyForAFullReplyOrTwoFiveBytePolls)
{
    for (int r = 1; r <= 30; ++r)
        bus.SetInput(1, r, static_cast<std::uint16_t>(r));
    bus.SetCoil(1, 1, true);
    bus.SetCoil(1, 2, false);
    bus.SetCoil(1, 3, true);
    Open();

    time.steps = 0;
    ASSERT_EQ(link.Request(1, 30, 4), 0);
    EXPECT_EQ(time.steps, 3 + 4);   // all 65 bytes were there at the first poll
    EXPECT_EQ(link.ReplyLength, 65);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(link.Reply[3 + 2 * 29] * 256 + link.Reply[4 + 2 * 29], 30);

    bus.AddFault(1, F(FaultKind::Exception, 2, 1));
    time.steps = 0;
    ASSERT_EQ(link.Request(1, 30, 3), 0);
    EXPECT_EQ(time.steps, 3 + 4 * 2);   // the second poll that sees 5 bytes ends the wait
    EXPECT_EQ(ReplyBytes(link).size(), 5u);
    EXPECT_EQ(link.Reply[1], 0x83);
    EXPECT_EQ(link.ReplyOk, 1);   // passes the check; the caller refuses it by its function code

    // Three coils are answered with 6 bytes while 8 are awaited: all four polls run.
    time.steps = 0;
    ASSERT_EQ(link.Request(1, 3, 1), 0);
    EXPECT_EQ(time.steps, 3 + 4 * 4);
    EXPECT_EQ(ReplyBytes(link), (Bytes{0x01, 0x01, 0x01, 0x05, 0x91, 0x8B}));
    EXPECT_EQ(link.ReplyOk, 1);
}

TEST_F(LinkOnPty, LengthRulesRefuseRepliesWithACorrectCrc)
{
    for (int r = 1; r <= 30; ++r)
        bus.SetInput(1, r, 1);
    bus.SetCoil(1, 1, true);
    Open();

    struct Case { int value; std::uint8_t fc; Fault fault; int length; };
    // Every reply so (the fence too, so that the read is not asked again once in step).
    const Case cases[] = {
        {30, 4, F(FaultKind::Short, 2), 63},    // 63 bytes in place of 65
        {30, 4, F(FaultKind::Short, 0), 65},    // the control case: whole reply accepted
        {1, 1, F(FaultKind::Short, 1), 5},      // a coil reply without its data byte
    };
    for (const auto& c : cases) {
        bus.ClearFaults(1);
        bus.AddFault(1, c.fault);
        const int crcErrors = link.CrcErrors;
        ASSERT_EQ(link.Request(1, c.value, c.fc), 0);
        EXPECT_EQ(link.ReplyLength, c.length);
        const bool whole = c.length == 65;
        EXPECT_EQ(link.ReplyOk, whole ? 1 : 0) << "length " << c.length;
        EXPECT_EQ(link.CrcErrors, crcErrors + (whole ? 0 : 1));
        EXPECT_EQ(link.FailStreak, whole ? 0 : 1);   // a refused reply counts as silence does
    }
}

TEST_F(LinkOnPty, AReplySplitAcrossTwoWritesIsJoined)
{
    for (int r = 1; r <= 30; ++r)
        bus.SetInput(1, r, 7);
    bus.AddFault(1, F(FaultKind::Split, 20, 1, 50));
    Open();
    ASSERT_EQ(link.Request(1, 30, 4), 0);
    EXPECT_EQ(link.ReplyLength, 65);
    EXPECT_EQ(link.ReplyOk, 1);
}

TEST_F(LinkOnPty, InverterAnswersOnlyAtItsOwnRate)
{
    bus.AddInverter(1, 19200);
    bus.SetRegister(1, 1, 5);
    Open(1);
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    ASSERT_TRUE(bus.WaitForFrames(1, testsupport::kWaitMs));
    EXPECT_EQ(bus.Frames()[0].baud, 9600);
    EXPECT_EQ(link.ReplyLength, 0);
    link.SetBaudCode(2);
    EXPECT_EQ(host.panels[1], "19200");
    EXPECT_EQ(link.Com.BaudRate, 19200);
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(bus.Frames().back().baud, 19200);
    EXPECT_EQ(link.ReplyOk, 1);
}

TEST_F(LinkOnPty, FourRatesRawEightNoneOne)
{
    Open(0);
    EXPECT_EQ(bus.LineBaud(), 4800);
    for (int code = 0; code <= 3; ++code) {
        link.SetBaudCode(code);
        EXPECT_EQ(link.Com.BaudRate, 4800 << code);
        EXPECT_EQ(host.panels[1], QString::number(4800 << code));
        EXPECT_EQ(bus.LineBaud(), 4800 << code);
        termios tio{};
        ASSERT_EQ(tcgetattr(link.Com.ComHandle, &tio), 0);
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(tio.c_iflag & (ICRNL | IXON), 0u);
    }
    EXPECT_EQ(link.SetBaudCode(4), 0);   // no such rate: the line keeps its rate
    EXPECT_EQ(link.Com.BaudRate, 38400);
}

TEST_F(LinkOnPty, QueueCountThenRead)
{
    bus.SetRegister(1, 1, 0x002A);
    Open();
    link.BuildRtuFrame(1, 1, 3);
    ASSERT_EQ(link.Com.WriteTx(8), 0);
    ASSERT_TRUE(bus.WaitForBytesSent(7, testsupport::kWaitMs));
    int waiting = 0;
    for (int i = 0; i < 200 && waiting < 7; ++i) {
        waiting = link.Com.InQueue();
        if (waiting < 7)
            DelayPumped(10);
    }
    EXPECT_EQ(waiting, 7);
    EXPECT_EQ(link.Com.InQueue(), 7);   // counting takes nothing away
    ASSERT_EQ(link.Com.ReadAvailable(), 0);
    EXPECT_EQ(link.Com.RxCount, 7);
    EXPECT_EQ(link.Com.RxBuffer[4], 0x2A);
    EXPECT_EQ(link.Com.RxBuffer[7], 0);   // NUL after the bytes read
    EXPECT_EQ(link.Com.InQueue(), 0);
    ASSERT_EQ(link.Com.ReadAvailable(), 0);
    EXPECT_EQ(link.Com.RxCount, 0);
    link.Com.Close();
    EXPECT_EQ(link.Com.ReadAvailable(), 1);
    EXPECT_EQ(link.Com.WriteTx(8), 1);
}

TEST_F(LinkOnPty, ALateReplyIsDroppedBeforeTheNextRequest)
{
    bus.SetRegister(1, 1, 3);
    bus.SetRegister(1, 2, 4);
    Open();
    link.IdFound[1] = 0;   // no scan found it, nor has it answered: a missed read is not asked again
    time.factor = 0.1;
    // A reply after the last poll counts as none.
    bus.AddFault(1, F(FaultKind::Late, -1, 1));
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(link.ReplyLength, 0);
    EXPECT_EQ(link.NoReplyCount, 1);
    EXPECT_EQ(link.FailStreak, 1);
    // It comes while the next request is made ready, and looks like that one's answer (same
    // address, function and length): it is thrown away, and the next request gets its own.
    ASSERT_EQ(link.Request(2, 1, 3), 0);
    EXPECT_EQ(ReplyBytes(link), (Bytes{0x01, 0x03, 0x02, 0x00, 0x04, 0xB9, 0x87}));
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(link.FailStreak, 0);
    EXPECT_GE(bus.BytesSent(), 14u);   // the late reply did go out on the line
}

// An inverter late on its very first read is read again once it answers its fence when a scan
// found it, as one that has answered on the link is, whether the window shows it or not; one no
// scan found and never heard from is not (its miss stands, and costs no second wait).
TEST_F(LinkOnPty, AFoundInverterLateOnItsFirstReadIsReadAgain)
{
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "found by a scan" : "never found nor heard");
        bus.ClearFaults(1);
        bus.SetRegister(1, 1, 3);
        Open();
        link.ForgetLateReplies();
        link.IdFound[1] = found ? 1 : 0;
        time.factor = 0.1;
        bus.AddFault(1, F(FaultKind::Late, -1, 1));
        bus.ClearFrames();
        ASSERT_EQ(link.Request(1, 1, 3), 0);
        if (found) {
            EXPECT_EQ(ReplyBytes(link), (Bytes{0x01, 0x03, 0x02, 0x00, 0x03, 0xF8, 0x45}));
            EXPECT_EQ(link.ReplyOk, 1);
        } else {
            EXPECT_EQ(link.ReplyLength, 0);
        }
        int reads = 0;
        for (const auto& f : bus.Frames())
            reads += f.bytes.size() == 8 && f.bytes[1] == 3 && f.bytes[3] == 0;
        EXPECT_EQ(reads, found ? 2 : 1);
    }
}

// An inverter whose replies come late, always or now and then, at lateness below, near and past
// each wait and settle of the link (docs/late-replies.md), whatever answers its product-ID
// request. Reads of one and of two registers, all values different, as a dump and a poll cycle
// ask them: a reply taken holds the registers' own values, whatever the lateness; an inverter
// that answers in time is never asked anything else; one late in a rhythm still has most of its
// reads answered; and once the inverter answers in time again, its replies are taken again
// within a few requests. Each row on a bus and a link of its own.
constexpr int kLateTableReads = 30;

struct LateTableRow {
    const char* name;
    const char* fault;   // the simulator's fault texts, blank-separated
    int minGood;         // reads at least taken
    bool askedOnlyOnce = true;   // with every read taken: nothing else was asked
};

const LateTableRow kLateTableRows[] = {
    // Within the wait: every read answered, nothing else asked.
    {"InTime100ms", "delay:100", kLateTableReads},
    {"Late450ms", "delay:450", 0},
    {"Late1000ms", "delay:1000", 0},
    {"Late1450ms", "delay:1450", 0},
    {"Late1500ms", "delay:1500", 0},
    {"Late1600ms", "delay:1600", 0},
    {"Late2000ms", "delay:2000", 0},
    {"Late3000ms", "delay:3000", 0},
    // Late in a fixed rhythm: a missed read is asked again once the fence is answered.
    {"Every2ndLate450ms", "delay:450%2", kLateTableReads * 3 / 4},
    {"Every2ndLate1500ms", "delay:1500%2", kLateTableReads * 3 / 4},
    {"Every3rdLate450ms", "delay:450%3", kLateTableReads * 3 / 4},
    {"Every3rdLate1500ms", "delay:1500%3", kLateTableReads * 3 / 4},
    {"Every3rdLate3500msLearnedByTheSettle", "delay:3500%3", kLateTableReads * 3 / 4},
    {"Every3rdLate5000msPastWhatItLearns", "delay:5000%3", 0},
    // The product-ID request answered at once, or never; random lateness; another device's
    // answer in the wait, then the inverter's own 1.5 s late.
    {"ProductIdFirstEvery2ndLate1800ms", "idfirst delay:1800%2", kLateTableReads * 3 / 4},
    {"ProductIdFirstLateUpTo2500ms", "idfirst delay:0:2500", 0},
    {"NoProductIdEvery3rdLate2000ms", "noid delay:2000%3", kLateTableReads / 2},
    {"Every3rdAnotherDevicesAnswerFirst", "otherfirst:2:1500%3", kLateTableReads / 2},
    // An inverter that works on one request at a time (100 or 150 ms each) and sends an answer
    // once more 800 ms later, so that the next read is answered late: the copy heard in the
    // settle has that read's shape, and only a fence's answer puts the inverter in step.
    {"Every3rdSentAgainAfter800msWorking100ms", "repeat:800%3 delay:100", kLateTableReads / 2},
    {"Every3rdSentAgainAfter800msWorking150ms", "repeat:800%3 delay:150", kLateTableReads / 2},
    // Copies at random 0.5-4 s, random lateness.
    {"RandomCopiesAndLateness", "repeat:500:4000%4 delay:0:2500%3 delay:100:150", 0},
    // Every reply 4.5-7 s late, past the fence's own wait: a late fence's answer is taken only
    // for the oldest fence of its count, and a fence sent before the miss counts for nothing.
    {"Late4500To7000msPastTheFencesWait", "delay:4500:7000", 0},
    // Every answer sent twice, the copy after the wait and before the next request: it is
    // dropped with whatever waits on the line when the request is made ready, and the read
    // before it is withdrawn: the inverter answers its fence before the next read goes out.
    {"EveryAnswerSentTwiceBeforeTheNextRequest", "repeat:55", kLateTableReads, false},
};

// The row's fault texts in CTest's and GoogleTest's names of the test, not its bytes.
void PrintTo(const LateTableRow& row, std::ostream* os) { *os << row.fault; }

class LateReplyOnPty : public LinkOnPty, public ::testing::WithParamInterface<LateTableRow> {};

TEST_P(LateReplyOnPty, ALateReplyIsNeverTakenForAnotherRequestsAtAnyLateness)
{
    const LateTableRow& row = GetParam();
    constexpr int kRegisters = 15;
    for (int r = 1; r <= kRegisters + 1; ++r)
        bus.SetRegister(1, r, static_cast<std::uint16_t>(1000 + 37 * r));
    Open();
    time.factor = 0.02;
    const auto read = [this](int i) {
        const int reg = 1 + i % kRegisters;
        const int count = i % 5 == 4 ? 2 : 1;
        EXPECT_EQ(link.Request(reg, count, 3), 0);
        if (link.ReplyOk != 1 || link.Reply[1] != 3)
            return false;
        EXPECT_EQ(link.ReplyLength, 2 * count + 5);
        for (int k = 0; k < count; ++k)
            EXPECT_EQ(link.Reply[3 + 2 * k] << 8 | link.Reply[4 + 2 * k], 1000 + 37 * (reg + k))
                << "read " << i << " of register " << reg + k << " took another register's value";
        return true;
    };
    for (const QString& text : QString::fromLatin1(row.fault).split(' ')) {
        Fault fault;
        ASSERT_TRUE(invsim::ParseFault(text.toStdString(), fault)) << text.toStdString();
        bus.AddFault(1, fault);
    }
    bus.ClearFrames();
    int good = 0;
    for (int i = 0; i < kLateTableReads; ++i)
        good += read(i) ? 1 : 0;
    EXPECT_GE(good, row.minGood);
    if (row.minGood == kLateTableReads && row.askedOnlyOnce) {
        EXPECT_EQ(bus.Frames().size(), static_cast<std::size_t>(kLateTableReads));
    }
    // In time again: what is still on its way is drained, and the replies are taken. What the
    // inverter was asked while it was late it answers first, as late as it was then: it answers
    // in time again once its last late answer is out.
    bus.ClearFaults(1);
    for (int i = 0; i < 4 * kLateTableReads && bus.Pausing(); ++i)
        read(i);
    ASSERT_FALSE(bus.Pausing()) << "the late answers never went out";
    int first = 0;
    while (first < 8 && !read(first))
        ++first;
    EXPECT_LT(first, 8) << "no reply taken after the inverter answered in time again";
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(read(first + i)) << "read " << i << " after the first taken";
}

std::string LateTableRowName(const ::testing::TestParamInfo<LateTableRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(LinkOnPty, LateReplyOnPty, ::testing::ValuesIn(kLateTableRows), LateTableRowName);

// Two late inverters on one bus, read in turn with reads of one shape: one device's late reply
// or fence answer never ends the other's doubt, so each takes only its own registers' values,
// and both are read again once they answer in time.
TEST_F(LinkOnPty, TwoLateInvertersOnOneBusTakeOnlyTheirOwnValues)
{
    struct Row { const char* one; const char* two; };
    const Row rows[] = {
        {"delay:1500%2", "delay:1500%3"},
        {"delay:450%2", "delay:3000"},
        {"delay:0:2500", "delay:0:2500"},
        {"repeat:800%3 delay:100", "delay:1300%2"},
    };
    bus.AddInverter(2, 9600);
    for (int r = 1; r <= 10; ++r) {
        bus.SetRegister(1, r, static_cast<std::uint16_t>(1000 + r));
        bus.SetRegister(2, r, static_cast<std::uint16_t>(2000 + r));
    }
    Open();
    link.IdFound[2] = 2;
    time.factor = 0.02;
    const auto read = [this](int id, int reg) {
        link.SlaveId = static_cast<std::uint8_t>(id);
        EXPECT_EQ(link.Request(reg, 1, 3), 0);
        if (link.ReplyOk != 1 || link.Reply[1] != 3)
            return false;
        EXPECT_EQ(link.Reply[3] << 8 | link.Reply[4], 1000 * id + reg) << "ID " << id << " register " << reg;
        return true;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.one) + " / " + row.two);
        for (const auto& [id, text] : {std::pair{1, row.one}, std::pair{2, row.two}})
            for (const QString& part : QString::fromLatin1(text).split(' ')) {
                Fault fault;
                ASSERT_TRUE(invsim::ParseFault(part.toStdString(), fault));
                bus.AddFault(id, fault);
            }
        for (int i = 0; i < 24; ++i)
            read(1 + (i / 2) % 2, 1 + i % 10);   // each inverter twice in a row
        bus.ClearFaults(1);
        bus.ClearFaults(2);
        for (int id : {1, 2}) {
            int n = 0;
            while (n < 8 && !read(id, 1 + n % 10))
                ++n;
            EXPECT_LT(n, 8) << "ID " << id << " not read again";
        }
    }
}

// A device heard since its miss whose fence goes unanswered and which then stays quiet is
// listened to for that fence's answer (its answer may still come after what it was saying), and
// fenced again only once it has been listened to for the bound: then it answers and is read.
TEST_F(LinkOnPty, AQuietDeviceIsFencedAgainAfterItsBound)
{
    bus.SetRegister(1, 100, 0x0102);
    Open();
    time.factor = 0.02;
    ASSERT_EQ(link.Request(100, 1, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    // A write's echo comes in the settle (heard, late), and its first fence is lost.
    Fault lostFence = F(FaultKind::Silence, -1, 1);
    lostFence.reg = Modbus::kInverterFences[0].reg;
    bus.AddFault(1, lostFence);
    bus.AddFault(1, F(FaultKind::Delay, 1250, 1));
    ASSERT_EQ(link.Request(100, 5, 6), 0);
    EXPECT_NE(link.ReplyOk, 1);
    bus.ClearFrames();
    const auto fences = [this] {
        int n = 0;
        for (const auto& f : bus.Frames())
            n += f.bytes.size() == 8 && f.bytes[1] == 4 && (f.bytes[2] << 8 | f.bytes[3]) + 1 == Modbus::kInverterFences[0].reg;
        return n;
    };
    int requests = 0;
    while (requests < 80 && !(link.ReplyOk == 1 && link.Reply[1] == 3)) {
        ASSERT_EQ(link.Request(100, 1, 3), 0);
        ++requests;
        if (fences() == 1) {
            EXPECT_TRUE(link.OutOfStep(1));
        }
    }
    EXPECT_LT(requests, 80) << "never fenced again";
    EXPECT_EQ(fences(), 2);
    EXPECT_GE(requests, Modbus::kFenceGiveUpMs / Modbus::kResyncWaitMs / 2) << "fenced again before its bound";
}

// The settle after a miss is learned per device: a reply of inverter 1 three seconds late makes
// its next settles longer, not another device's; after ten answers in time it is back at the
// first settle. A device silent for a while that answers its fence again is no longer taken for
// silent: its next miss is settled in full.
TEST_F(LinkOnPty, TheSettleIsLearnedPerDeviceAndComesBackDown)
{
    bus.AddInverter(2, 9600);
    bus.SetRegister(1, 1, 7);
    bus.SetRegister(2, 1, 8);
    Open();
    time.factor = 0.05;
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    Fault late;
    ASSERT_TRUE(invsim::ParseFault("delay:3000/1", late));
    bus.AddFault(1, late);
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(link.ReplyOk, 1) << "asked again once the fence was answered";
    EXPECT_GT(link.SettleMs(1), 2500);
    EXPECT_LE(link.SettleMs(1), Modbus::kLearnedSettleMaxMs);
    EXPECT_EQ(link.SettleMs(2), Modbus::kLateReplyMs);
    for (int i = 0; i < Modbus::kInTimeToForget; ++i)
        ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(link.SettleMs(1), Modbus::kLateReplyMs);

    // Silent for a while (its settles then short), then answering its fence again.
    bus.AddFault(1, F(FaultKind::Silence));
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(link.Request(1, 1, 3), 0);
    bus.ClearFaults(1);
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    ASSERT_EQ(link.ReplyOk, 1);
    bus.AddFault(1, F(FaultKind::Silence, -1, 1));
    time.steps = 0;
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_GE(time.steps, Modbus::kLateReplyMs / 10) << "the miss after the device answered again is settled in full";
}

// The simulator's product-ID traits, as the late-reply tables play them: "idfirst" answers the
// boot loader's product-ID request at once while a data reply is still held back, "noid" never
// answers it; without either, the answers keep the order of the requests.
TEST_F(LinkOnPty, TheSimulatorAnswersTheProductIdAheadOfLateDataOrNever)
{
    bus.SetRegister(1, 1, 7);
    Open();
    time.factor = 0.1;
    const auto heard = [this](const char* traits) {
        bus.ClearFaults(1);
        for (const QString& text : QString::fromLatin1(traits).split(' ', Qt::SkipEmptyParts)) {
            Fault f;
            EXPECT_TRUE(invsim::ParseFault(text.toStdString(), f)) << text.toStdString();
            bus.AddFault(1, f);
        }
        Fault late;
        EXPECT_TRUE(invsim::ParseFault("delay:1000/1", late));
        bus.AddFault(1, late);
        link.BuildRtuFrame(1, 1, 3);
        EXPECT_EQ(link.Com.WriteTx(8), 0);
        DelayPumped(200);
        link.BuildProductIdFrame(1);
        EXPECT_EQ(link.Com.WriteTx(8), 0);
        Bytes got;
        for (int i = 0; i < 60; ++i) {
            DelayPumped(40);
            EXPECT_EQ(link.Com.ReadAvailable(), 0);
            got.insert(got.end(), link.Com.RxBuffer, link.Com.RxBuffer + link.Com.RxCount);
        }
        return got;
    };
    const Bytes data{0x01, 0x03, 0x02, 0x00, 0x07};
    const auto starts = [](const Bytes& got, const Bytes& head, std::size_t at) {
        return got.size() >= at + head.size() && std::equal(head.begin(), head.end(), got.begin() + static_cast<std::ptrdiff_t>(at));
    };
    Bytes got = heard("");
    ASSERT_GT(got.size(), 7u);
    EXPECT_TRUE(starts(got, data, 0)) << invsim::HexText(got, " ");
    EXPECT_TRUE(starts(got, {0xFF, 0xFF}, 7)) << invsim::HexText(got, " ");
    got = heard("idfirst");
    ASSERT_GT(got.size(), 7u);
    EXPECT_TRUE(starts(got, {0xFF, 0xFF}, 0)) << invsim::HexText(got, " ");
    EXPECT_TRUE(starts(got, data, got.size() - 7)) << invsim::HexText(got, " ");
    got = heard("noid");
    EXPECT_EQ(got.size(), 7u) << invsim::HexText(got, " ");
    EXPECT_TRUE(starts(got, data, 0));
}

// Replies that carry nothing for the request (another slave's, one that fails its check, an
// exception, another function's, one that comes too late) count towards the streak that marks
// the values stale, as silence does, and in the status bar; the next good reply recovers.
TEST_F(LinkOnPty, RepliesThatBringNoDataCountAsSilenceDoes)
{
    struct Case { const char* what; Fault fault; bool silent; };
    const Case cases[] = {
        {"another slave ID", F(FaultKind::OtherId, 2), false},
        {"exception 1", F(FaultKind::Exception, 1), false},
        {"exception 2", F(FaultKind::Exception, 2), false},
        {"exception 3", F(FaultKind::Exception, 3), false},
        {"exception 4", F(FaultKind::Exception, 4), false},
        {"exception 6", F(FaultKind::Exception, 6), false},
        {"bad CRC", F(FaultKind::BadCrc), false},
        {"another function code", F(FaultKind::OtherFunction), false},
        {"late", F(FaultKind::Late), true},
        {"silence", F(FaultKind::Silence), true},
    };
    bus.SetRegister(1, 1, 0x0102);
    Open();
    time.factor = 0.1;
    for (const auto& c : cases) {
        link.ResetLinkCounters();
        host.staleCalls = 0;
        host.recoverCalls = 0;
        bus.ClearFaults(1);
        bus.AddFault(1, c.fault);
        for (int i = 1; i <= 10; ++i) {
            ASSERT_EQ(link.Request(1, 1, 3), 0) << c.what;
            // What a reader takes as its data: nothing.
            EXPECT_FALSE(link.ReplyOk == 1 && link.Reply[1] == 3) << c.what << " " << i;
            ASSERT_EQ(link.FailStreak, i) << c.what;
        }
        EXPECT_EQ(host.staleCalls, 1) << c.what;
        EXPECT_EQ(link.NoReplyCount, c.silent ? 10 : 0) << c.what;
        EXPECT_EQ(link.CrcErrors, c.silent ? 0 : 10) << c.what;
        EXPECT_EQ(host.panels[5], c.silent ? "NoRx/Error:10/0" : "NoRx/Error:0/10") << c.what;
        bus.ClearFaults(1);
        ASSERT_EQ(link.Request(1, 1, 3), 0) << c.what;
        EXPECT_EQ(ReplyBytes(link), (Bytes{0x01, 0x03, 0x02, 0x01, 0x02, 0x38, 0x15})) << c.what;
        EXPECT_EQ(link.ReplyOk, 1) << c.what;
        EXPECT_EQ(link.FailStreak, 0) << c.what;
        EXPECT_EQ(host.recoverCalls, 1) << c.what;
    }
}

// The slave whose address the request carries is the only one whose reply counts; an exception
// reply from it passes the check, and its caller reads the function code.
TEST_F(LinkOnPty, TheReplyMustComeFromTheAddressAsked)
{
    bus.SetRegister(1, 1, 3);
    Open();
    // A write, which is not asked again after a miss.
    bus.AddFault(1, F(FaultKind::OtherId, 9, 1));
    ASSERT_EQ(link.Request(1, 3, 6), 0);
    ASSERT_EQ(link.ReplyLength, 8);
    EXPECT_EQ(link.Reply[0], 9);
    EXPECT_EQ(link.ReplyOk, 0);
    EXPECT_EQ(link.CrcErrors, 1);
    EXPECT_EQ(link.FailStreak, 1);
    // The exception answers the read itself (the fence that puts the link back in step with the
    // inverter goes first and is answered).
    Fault exception = F(FaultKind::Exception, 2, 1);
    exception.reg = 1;
    bus.AddFault(1, exception);
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(ReplyBytes(link).size(), 5u);
    EXPECT_EQ(link.Reply[1], 0x83);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(link.FailStreak, 2);
}

TEST_F(LinkOnPty, StaleMarkingAndRecovery)
{
    bus.SetRegister(1, 100, 1);
    Open();
    host.panels[0] = "ID: 1";
    bus.AddFault(1, F(FaultKind::Silence));
    Silent(9);
    EXPECT_EQ(host.staleCalls, 0);
    EXPECT_EQ(host.labels[0].text, "230.1 V");
    Silent(1);
    EXPECT_EQ(link.FailStreak, 10);
    EXPECT_EQ(host.staleCalls, 1);
    EXPECT_EQ(host.panels[0], "");
    EXPECT_EQ(host.labels[0].text, "??");
    EXPECT_EQ(host.labels[0].colour, clRed);
    EXPECT_EQ(host.labels[1].text, "Output");   // not a blue value label
    EXPECT_EQ(host.labels[3].colour, clRed);
    Silent(1);
    EXPECT_EQ(host.staleCalls, 1);              // the eleventh changes nothing more

    // A reply that fails the check does not end the streak: it lengthens it as silence does.
    bus.ClearFaults(1);
    bus.AddFault(1, F(FaultKind::BadCrc, -1, 1));
    ASSERT_EQ(link.Request(100, 1, 6), 0);
    EXPECT_GT(link.ReplyLength, 0);
    EXPECT_EQ(link.ReplyOk, 0);
    EXPECT_EQ(link.FailStreak, 12);
    EXPECT_EQ(link.CrcErrors, 1);
    EXPECT_EQ(host.recoverCalls, 0);
    EXPECT_EQ(host.staleCalls, 1);

    // The first accepted reply turns every red label, the posted setting too, into a blue "??".
    ASSERT_EQ(link.Request(100, 1, 6), 0);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(link.FailStreak, 0);
    EXPECT_EQ(host.recoverCalls, 1);
    for (int i : {0, 2, 3}) {
        EXPECT_EQ(host.labels[i].text, "??");
        EXPECT_EQ(host.labels[i].colour, clBlue);
    }
    EXPECT_EQ(link.NoReplyCount, 11);
}

TEST_F(LinkOnPty, TwentiethSilentTransactionReopensThePortAtTheRateInUse)
{
    bus.AddInverter(1, 19200);
    bus.SetRegister(1, 100, 1);
    Open(2);
    link.IdBaudCode[1] = 0;   // a stale table entry must not decide the rate
    bus.AddFault(1, F(FaultKind::Silence));
    Silent(19);
    EXPECT_EQ(host.panelWrites[1], 1);
    Silent(1);
    EXPECT_EQ(host.panelWrites[1], 2);
    EXPECT_EQ(host.panels[1], "19200");
    EXPECT_EQ(link.Com.BaudRate, 19200);
    EXPECT_TRUE(link.Com.IsOpen());
    EXPECT_EQ(bus.LineBaud(), 19200);
    Silent(19);
    EXPECT_EQ(host.panelWrites[1], 2);
    Silent(1);
    EXPECT_EQ(host.panelWrites[1], 3);   // again at the 40th

    bus.ClearFaults(1);
    ASSERT_EQ(link.Request(100, 1, 6), 0);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(LinkOnPty, APortThatCannotBeReopenedIsALinkFailure)
{
    Open();
    link.PortName = "/nonexistent/ttyUSB9";
    bus.AddFault(1, F(FaultKind::Silence));
    Silent(19);
    time.factor = 0.1;
    EXPECT_EQ(link.Request(100, 1, 6), 1);
    EXPECT_EQ(host.messages, QStringList{"COM Can't Open"});
    EXPECT_FALSE(link.Com.IsOpen());
    EXPECT_EQ(link.Request(100, 1, 6), 1);   // and every request after it fails at once
}

TEST_F(LinkOnPty, PortsThatCannotBeOpened)
{
    EXPECT_EQ(link.OpenCom("/nonexistent/ttyUSB9"), 1);
    EXPECT_EQ(host.messages, QStringList{"COM Can't Open"});
    EXPECT_FALSE(link.Com.IsOpen());
    EXPECT_EQ(link.LinkType, LinkNone);
    EXPECT_EQ(link.PortName, "/nonexistent/ttyUSB9");

    // The port is not shared: a second open of the same line fails while the first holds it.
    Open();
    Tcomm other;
    other.SetHost(&host);
    EXPECT_EQ(other.Open(QString::fromStdString(bus.Path())), 1);
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(host.messages.size(), 2);
    link.Com.Close();
    EXPECT_EQ(other.Open(QString::fromStdString(bus.Path())), 0);
    EXPECT_EQ(other.WriteTx(0), 0);
}

TEST_F(LinkOnPty, OversizedReceptionIsALinkFailure)
{
    bus.AddFault(1, F(FaultKind::Flood, 12000, 1));
    bus.SetInput(1, 1, 1);
    Open();
    EXPECT_EQ(link.Request(1, 30, 4), 1);
    ASSERT_EQ(host.messages.size(), 1);
    const auto match = QRegularExpression("^Rx Size > Buffer (\\d+)$").match(host.messages[0]);
    ASSERT_TRUE(match.hasMatch()) << host.messages[0].toStdString();
    EXPECT_GE(match.captured(1).toInt(), 8191);
    EXPECT_EQ(link.Com.RxCount, 0);
    EXPECT_EQ(link.ReplyLength, 0);
}

TEST_F(LinkOnPty, VanishedLineIsALinkFailureNotAHang)
{
    bus.SetRegister(1, 1, 1);
    bus.AddFault(1, F(FaultKind::Hangup));
    Open();
    const auto t0 = NowUs();
    EXPECT_EQ(link.Request(1, 30, 4), 1);   // gone after it took the request
    EXPECT_LT(NowUs() - t0, 2000000);
    EXPECT_EQ(link.Request(1, 1, 3), 1);    // and nothing goes through afterwards
}

TEST_F(LinkOnPty, LineGoneBeforeTheWriteIsALinkFailure)
{
    Open();
    bus.Stop();
    EXPECT_EQ(link.Request(1, 1, 3), 1);
    EXPECT_EQ(link.TxCounter, 0);
}

TEST_F(LinkOnPty, ARequestInsideARequestIsRefused)
{
    bus.SetRegister(1, 1, 0x002A);
    bus.SetRegister(1, 2, 0x0001);
    Open();
    int nestedResult = -1;
    int nestedOk = -1;
    int nestedLength = -1;
    auto nested = [&] {
        if (nestedResult != -1)
            return;
        nestedResult = link.Request(2, 1, 3);
        nestedOk = link.ReplyOk;
        nestedLength = link.ReplyLength;
    };
    // Inside the waits of the transaction.
    time.onPump = nested;
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    time.onPump = nullptr;
    EXPECT_EQ(nestedResult, 0);
    EXPECT_EQ(nestedOk, 0);
    EXPECT_EQ(nestedLength, 0);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(link.Reply[4], 0x2A);

    // Inside the pump after the transaction: the outer reply survives.
    nestedResult = -1;
    host.onPump = nested;
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    host.onPump = nullptr;
    EXPECT_EQ(nestedResult, 0);
    EXPECT_EQ(nestedOk, 0);
    EXPECT_EQ(link.ReplyOk, 1);
    EXPECT_EQ(link.ReplyLength, 7);
    EXPECT_EQ(link.Reply[4], 0x2A);
    EXPECT_EQ(bus.Frames().size(), 2u);   // the refused requests sent nothing
}

// A Close that comes while a request waits for the line (the pause before every request, or the
// settling after a miss) ends the request there: it fails and nothing of it goes out.
TEST_F(LinkOnPty, AStopWhileARequestWaitsForTheLineSendsNothing)
{
    bus.SetRegister(1, 1, 3);
    Open();
    time.factor = 0.1;
    for (bool afterAMiss : {false, true}) {
        SCOPED_TRACE(afterAMiss ? "after a miss" : "after a reply");
        link.ClearStop();
        // Silent twice: the read, and the fence before it would be asked again.
        if (afterAMiss)
            bus.AddFault(1, F(FaultKind::Silence, -1, 2));
        ASSERT_EQ(link.Request(1, 1, 3), 0);
        ASSERT_EQ(link.ReplyOk, afterAMiss ? 0 : 1);
        ASSERT_TRUE(bus.WaitIdle(testsupport::kSettleMs));
        const std::size_t sent = bus.Frames().size();
        time.onPump = [this] { link.StopAll(LinkStop::LinkClosed); };
        EXPECT_EQ(link.Request(1, 1, 3), 1);
        time.onPump = nullptr;
        EXPECT_EQ(link.ReplyOk, 0);
        ASSERT_TRUE(bus.WaitIdle(testsupport::kSettleMs));
        EXPECT_EQ(bus.Frames().size(), sent);
    }
}

// An operation that a stop cut short says so once it lets the link go, naming the stop and
// itself in the window's language.
TEST_F(LinkOnPty, AStoppedOperationSaysSoInTheWindowsLanguage)
{
    bus.SetRegister(1, 1, 3);
    Open();
    time.factor = 0.1;
    const std::pair<int, const char*> cases[] = {
        {0, "Link closed: the clock synchronisation was stopped before it completed"},
        {1, "Verbindung geschlossen: die Uhrzeitsynchronisierung wurde vor dem Ende angehalten"},
        {2, "Liaison fermée : la synchronisation de l'horloge n'a pas pu se terminer"},
    };
    for (const auto& [language, said] : cases) {
        SCOPED_TRACE(language);
        SpeakLanguage(host, language);
        host.messages.clear();
        link.ClearStop();
        {
            const LinkHold hold(link, LinkWork::ClockSync);
            time.onPump = [this] { link.StopAll(LinkStop::LinkClosed); };
            EXPECT_EQ(link.Request(1, 1, 3), 1);
            time.onPump = nullptr;
            EXPECT_TRUE(host.messages.isEmpty());
        }
        EXPECT_EQ(host.messages, QStringList{QString::fromUtf8(said)});
    }
}

TEST_F(LinkOnPty, RequestAndReplyLinesOnlyWhileTheDebugPanelIsOpen)
{
    bus.SetRegister(1, 1, 0x002A);
    Open();
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_TRUE(host.pane.lines.isEmpty());

    host.debugOpen = true;
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    EXPECT_EQ(host.pane.lines, (QStringList{"Tx:8: 01 03 00 00 00 01 84 0A", "Rx:7: 01 03 02 00 2A 39 9B"}));

    host.pane.lines.clear();
    bus.AddFault(1, F(FaultKind::Exception, 2, 1));
    ASSERT_EQ(link.Request(1, 1, 3), 0);
    ASSERT_EQ(host.pane.lines.size(), 2);
    EXPECT_TRUE(host.pane.lines[1].startsWith("Rx:5: 01 83 02 ")) << host.pane.lines[1].toStdString();

    host.pane.lines.clear();
    bus.AddFault(1, F(FaultKind::Short, 100, 1));   // 3 bytes arrive: no Rx line
    ASSERT_EQ(link.Request(1, 0x2A, 6), 0);   // a write, which is not asked again
    EXPECT_EQ(link.ReplyLength, 3);
    EXPECT_EQ(host.pane.lines.size(), 1);
}

} // namespace
