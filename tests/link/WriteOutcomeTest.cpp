// What became of one register or coil write on the serial link, as the inverter took it: echoed
// in its wait, refused with an exception, echoed only after its wait (heard in the line's settle
// or in its fence's wait, which the link runs at once after the miss), or not answered. Only a
// line byte for byte the request's echo counts as taken; an inverter that answers in time costs
// no wait more. A sequence goes on only after a word taken in its wait.
#include "support/Deadlines.h"
#include "support/Paths.h"
#include "LinkTestSupport.h"
#include "wireless/WirelessSupport.h"

#include "link/WalkReport.h"
#include "design/LangTable.h"
#include "link/WriteSequence.h"

#include <QFile>
#include <map>

#include <optional>

namespace {

using namespace linktest;
using invsim::FaultKind;
using EchoBytes = std::vector<std::uint8_t>;

invsim::Fault WriteFault(FaultKind kind, int param = -1, int reg = 0)
{
    invsim::Fault f;
    f.kind = kind;
    f.param = param;
    f.reg = reg;
    return f;
}

// A write's request (and so its echo) to ID 1, CRC included.
EchoBytes WriteFrame(int reg, int value, std::uint8_t fc = 6)
{
    EchoBytes b{1, fc, static_cast<std::uint8_t>((reg - 1) >> 8), static_cast<std::uint8_t>((reg - 1) & 0xFF),
                static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
    invsim::AppendCrc(b);
    return b;
}

class WriteOutcomeOnPty : public LinkOnPty {
protected:
    // Puts bytes on the line once the program's own time has gone this far past `from` (counted
    // in its waits, so a busy machine does not move them into another wait).
    void StrayAt(std::int64_t fromUs, int afterMs, EchoBytes bytes)
    {
        stray_ = std::move(bytes);
        strayAtUs_ = fromUs + 1000LL * afterMs;
        time.settle = [this] {
            bus.WaitIdle(testsupport::kSettleMs);
            if (!stray_.empty() && time.ProgramUs() >= strayAtUs_) {
                bus.SendStray(stray_);
                stray_.clear();
            }
        };
    }

private:
    EchoBytes stray_;
    std::int64_t strayAtUs_ = 0;
};

TEST_F(WriteOutcomeOnPty, EachWriteIsToldAsTheInverterTookIt)
{
    constexpr int kReg = 824;
    constexpr int kValue = 0x1234;
    struct Row {
        const char* what;
        std::vector<invsim::Fault> faults;
        // A line put on the wire this long (ms of the program's time) after the request, in place
        // of the inverter's answer (which the fault keeps back); none when empty.
        int strayAfterMs = -1;
        EchoBytes stray;
        WordResult want;
        int exceptionCode = 0;
        bool holds;           // the inverter holds the value written
        bool paysNothing;     // WriteOutcome itself waits not at all
    };
    const EchoBytes echo = WriteFrame(kReg, kValue);
    const EchoBytes otherValue = WriteFrame(kReg, kValue + 1);
    // Its first three bytes in the wait, the rest in the settle.
    invsim::Fault split = WriteFault(FaultKind::Split, 3, kReg);
    split.param2 = 900;
    EchoBytes exception{1, 0x86, 4};
    invsim::AppendCrc(exception);
    const Row rows[] = {
        {"echoed in its wait", {}, -1, {}, WordResult::Taken, 0, true, true},
        {"refused with exception 3", {WriteFault(FaultKind::Exception, 3, kReg)}, -1, {}, WordResult::Refused, 3, false, true},
        // 1.5 s after the request: past the settle's first listening, heard in the fence's wait.
        {"echoed 1.5 s late", {WriteFault(FaultKind::Delay, 1500, kReg)}, -1, {}, WordResult::TakenLate, 0, true, false},
        {"echoed 0.9 s late, in the settle", {WriteFault(FaultKind::Delay, 900, kReg)}, -1, {}, WordResult::TakenLate, 0, true, false},
        {"echoed 2.5 s late", {WriteFault(FaultKind::Delay, 2500, kReg)}, -1, {}, WordResult::TakenLate, 0, true, false},
        {"echoed in two pieces, the second 0.9 s after the first", {split}, -1, {}, WordResult::TakenLate, 0, true, false},
        {"not answered", {WriteFault(FaultKind::Silence, -1, kReg)}, -1, {}, WordResult::NoAnswer, 0, false, false},
        // Lines that are not the request's echo byte for byte are never taken for it.
        {"a late line of another value", {WriteFault(FaultKind::Silence, -1, kReg)}, 900, otherValue, WordResult::NoAnswer, 0, false, false},
        {"a late exception", {WriteFault(FaultKind::Silence, -1, kReg)}, 900, exception, WordResult::NoAnswer, 0, false, false},
        {"the exact echo, late, from the line", {WriteFault(FaultKind::Silence, -1, kReg)}, 900, echo, WordResult::TakenLate, 0, false, false},
    };
    Open();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        bus.ClearFaults(1);
        bus.SetHolding(1, kReg, 7);
        link.ForgetLateReplies();
        for (const auto& f : r.faults)
            bus.AddFault(1, f);
        const std::int64_t sent = time.ProgramUs();
        if (r.strayAfterMs >= 0)
            StrayAt(sent, r.strayAfterMs, r.stray);
        else
            time.settle = [this] { bus.WaitIdle(testsupport::kSettleMs); };
        bus.ClearFrames();
        ASSERT_EQ(link.Request(kReg, kValue, 6), 0);
        const std::int64_t answered = time.ProgramUs();
        const WordOutcome out = WriteOutcome(link, kReg, kValue, 6);
        EXPECT_STREQ(ResultName(out.result), ResultName(r.want));
        EXPECT_EQ(out.exceptionCode, r.exceptionCode);
        if (r.paysNothing) {
            EXPECT_EQ(time.ProgramUs(), answered) << "an answer in the wait costs no wait more";
        }
        // Nothing but the write and, where the link needed one, its fence went out.
        for (const auto& f : bus.Frames())
            EXPECT_TRUE(f.bytes == echo || (f.bytes.size() == 8 && f.bytes[1] == 4)) << "another request went out";
        EXPECT_EQ(*bus.Holding(1, kReg) == kValue, r.holds);
        time.settle = [this] { bus.WaitIdle(testsupport::kSettleMs); };
    }
}

// A sequence goes on only after a word taken in its wait: a word taken late ends it (the
// inverter holds it, nothing after it goes out) and the window says it was taken late; a refusal
// is told with its code.
TEST_F(WriteOutcomeOnPty, ASequenceStopsAtAWordTakenLateAndSaysSo)
{
    struct Row {
        const char* what;
        invsim::Fault fault;
        std::vector<int> sent;   // the registers written, in order
        int held;
        QString shown;
    };
    const std::vector<WriteStep> pair{{824, 0}, {825, 1024}};
    const Row rows[] = {
        {"the first word late", WriteFault(FaultKind::Delay, 1500, 824), {824}, 1, "Const. Volt: only register 824 taken late by ID 1"},
        {"the second word late", WriteFault(FaultKind::Delay, 1500, 825), {824, 825}, 2,
         "Const. Volt: taken late by ID 1: register 825"},
        {"the first word refused", WriteFault(FaultKind::Exception, 2, 824), {824}, 0, "Const. Volt: refused by ID 1 (exception 2)"},
        {"the second word refused", WriteFault(FaultKind::Exception, 4, 825), {824, 825}, 1,
         "Const. Volt: only register 824 taken by ID 1; the next refused (exception 4)"},
        {"the first word unanswered", WriteFault(FaultKind::Silence, -1, 824), {824}, 0, "Const. Volt: no answer from ID 1"},
    };
    Open();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        bus.ClearFaults(1);
        link.ForgetLateReplies();
        bus.SetHolding(1, 824, 7);
        bus.SetHolding(1, 825, 7);
        bus.AddFault(1, r.fault);
        bus.ClearFrames();
        host.messages.clear();
        const WriteSequenceOutcome out = WriteInOrder(link, pair);
        EXPECT_EQ(out.Held(), r.held);
        EXPECT_FALSE(out.Whole());
        std::vector<int> sent;
        for (const auto& f : bus.Frames())
            if (f.bytes[1] == 6)
                sent.push_back((f.bytes[2] << 8 | f.bytes[3]) + 1);
        EXPECT_EQ(sent, r.sent);
        EXPECT_EQ(*bus.Holding(1, 824) == 0, r.held >= 1);
        EXPECT_EQ(*bus.Holding(1, 825) == 1024, r.held >= 2);
        EXPECT_EQ(TellSequence(link, QStringLiteral("Const. Volt"), out, pair), 0);
        EXPECT_EQ(host.messages, QStringList{r.shown});
    }
}

// On Wi-Fi a wait that ends without the reply closes its connection: an echo that comes after
// it is lost with that connection, unless the module hands what comes late to whichever
// connection is open. The fence the link sends at once after the miss, on a new connection,
// then hears the echo ahead of its own answer.
TEST(WriteOutcomeOnWifi, AWriteEchoedPastItsWaitIsHeardInItsFencesWait)
{
    invsim::TcpModule module;
    std::string error;
    ASSERT_TRUE(module.Start(0, &error)) << error;
    const wireless::WifiAddressScope address(wireless::Loopback(module.Port()));
    // The module counts its delays on the program's own time, which runs ten times faster.
    wireless::CountingTime time(0.1);
    time.settle = [&module] { module.WaitIdle(testsupport::kSettleMs); };
    module.SetClock([&time] { return time.ProgramUs(); });
    vcl::SetTimeService(&time);
    struct Ends {
        invsim::TcpModule& module;
        ~Ends()
        {
            vcl::SetTimeService(nullptr);
            module.Stop();
            module.SetClock(nullptr);
        }
    } ends{module};
    RecordingHost host;
    Modbus link;
    link.SetHost(&host);
    link.LinkType = LinkWifi;
    link.SlaveId = 255;
    link.ResetLinkCounters();
    module.SetHolding(100, 0);
    struct Row {
        const char* what;
        std::vector<invsim::Fault> faults;
        WordResult want;
        bool holds;
    };
    const invsim::Fault late = WriteFault(FaultKind::Late, 1500, 100);
    const Row rows[] = {
        {"in its wait", {}, WordResult::Taken, true},
        {"refused", {WriteFault(FaultKind::Exception, 2, 100)}, WordResult::Refused, false},
        {"not answered", {WriteFault(FaultKind::Silence, -1, 100)}, WordResult::NoAnswer, false},
        {"1.5 s past its wait, on the connection closed", {late}, WordResult::NoAnswer, true},
        // Last: the module keeps bridging.
        {"1.5 s past its wait, from a module that bridges", {WriteFault(FaultKind::Bridge), late}, WordResult::TakenLate, true},
    };
    int value = 10;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        module.ClearFaults();
        for (const auto& f : r.faults)
            module.AddFault(f);
        ++value;
        ASSERT_EQ(link.Request(100, value, 6), 0);
        EXPECT_STREQ(ResultName(WriteOutcome(link, 100, value, 6).result), ResultName(r.want));
        EXPECT_EQ(module.Holding(100) == value, r.holds);
    }
    link.Tcp.Cleanup();
}

// The walk's report in the words of each outcome.
TEST(WalkReportWords, EachOutcomeIsToldInItsOwnWords)
{
    WalkReport report;
    report.Add(1, WordOutcome{WordResult::Refused, 4});
    report.Add(2, WordOutcome{WordResult::NoAnswer, 0});
    report.Add(3, WordOutcome{WordResult::TakenLate, 0});
    report.Add(4, WordOutcome{WordResult::Taken, 0});
    report.TookPart(5, QStringLiteral("the low word (785)"), true, QStringLiteral("the clock of ID 5 is wrong until synced again"));
    EXPECT_TRUE(report.AnyMissed());
    EXPECT_EQ(report.Message(QStringLiteral("Sync Clock")),
              "Sync Clock: no answer from ID 2; refused by ID 1 (exception 4); only the low word (785) taken late by ID 5; "
              "the clock of ID 5 is wrong until synced again; taken late by ID 3; taken by ID 4");
    // Taken late alone is not "Done", and not "no inverter took it".
    WalkReport late;
    late.Add(1, WordOutcome{WordResult::TakenLate, 0});
    EXPECT_TRUE(late.AnyMissed());
    EXPECT_EQ(late.Message(QStringLiteral("Grid unlock")), "Grid unlock: taken late by ID 1");
}

// Every fragment of a write's report, and the command's name, is a row of the shipped language
// table: in German and in French the whole message is in that language, and no template or name
// is left without a row. A name already put in the window's language with its numbers has no row
// and is said as given.
TEST(WalkReportWords, EveryFragmentAndTheCommandsNameAreInTheLanguageTable)
{
    QFile file(testsupport::SourceDir() + "/resources/program/profile/LangTable.RQX");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QStringList> table = design::ReadLangTable(file.readAll());
    struct TableHost : LinkHost {
        std::map<QString, QString> words;
        mutable QStringList missing;
        QStringList shown;
        QString Tr(const QString& english) const override
        {
            const auto it = words.find(english);
            if (it == words.end()) {
                missing << english;
                return english;
            }
            return it->second;
        }
        void ShowMessage(const QString& text) override { shown << text; }
    };
    struct Case {
        int language;   // the table's column: 1 German, 2 French
        const char* refused;
        const char* lateTaken;
        QString stoppedWalk;
        QStringList sequences;
        const char* notConfirmed;   // a walk's word read back otherwise on a line that echoes
        const char* upload;         // an upload's rows, each inverter's counted as they were
    };
    const Case cases[] = {
        {1, "abgelehnt von ID 1 (Ausnahme 4)", "verspätet übernommen von ID 8",
         "Uhr stellen: angehalten bei ID 2; übernommen von ID 1; nicht erreicht: ID 3",
         {"Netzentsperrung: abgelehnt von ID 1 (Ausnahme 4)", "Verstärkungskalibrierung: keine Antwort von ID 1",
          "Konstantspannung: verspätet übernommen von ID 1: Register 825", "Relaistest: nur Register 824 verspätet übernommen von ID 1",
          "Voreinstellung 2,5 kW: nur die ersten 2 von 3 Schreibvorgängen übernommen von ID 1, der letzte davon verspätet",
          "Zurücksetzen der Cloud-Register: nur die ersten 1 von 3 Schreibvorgängen übernommen von ID 1; der nächste "
          "abgelehnt (Ausnahme 4)",
          "Netzentsperrung: in ID 1 geschrieben, nicht bestätigt (Register 824)",
          "Netzentsperrung: nur Register 824 übernommen von ID 1; in ID 1 geschrieben, nicht bestätigt (Register 825)",
          "Schreiben in Register 25635, 25636: keine Antwort von ID 1"},
         "in ID 12 geschrieben, nicht bestätigt (Register 826)",
         "Laden der Netzeinstellungen: angehalten bei ID 3; keine Antwort von ID 3 (1 von 40 Zeilen, vielleicht übernommen); "
         "abgelehnt von ID 2 (Ausnahme 4, 1 von 40 Zeilen); geschrieben und bestätigt: ID 1 (2 von 40 Zeilen); bereits "
         "vorhanden: ID 1 (6 von 40 Zeilen); nicht erreicht: ID 1 (32 von 40 Zeilen)"},
        {2, "refusé par l'ID 1 (exception 4)", "pris en retard par l'ID 8",
         "Horloge : arrêté à l'ID 2 ; pris par l'ID 1 ; non atteint : ID 3",
         {"Déverrouillage réseau : refusé par l'ID 1 (exception 4)", "Calibration du gain : pas de réponse de l'ID 1",
          "Tension constante : pris en retard par l'ID 1 : registre 825",
          "Test de contact sec : seulement registre 824 pris en retard par l'ID 1",
          "Préréglage 2,5 kW : seulement les 2 premières de 3 écritures pris par l'ID 1, la dernière en retard",
          "Réinitialisation des registres cloud : seulement les 1 premières de 3 écritures pris par l'ID 1 ; la suivante "
          "refusée (exception 4)",
          "Déverrouillage réseau : écrit dans l'ID 1, non confirmé (registre 824)",
          "Déverrouillage réseau : seulement registre 824 pris par l'ID 1 ; écrit dans l'ID 1, non confirmé (registre 825)",
          "Écriture dans les registres 25635, 25636 : pas de réponse de l'ID 1"},
         "écrit dans l'ID 12, non confirmé (registre 826)",
         "Chargement des réglages réseau : arrêté à l'ID 3 ; pas de réponse de l'ID 3 (1 sur 40 lignes, peut-être prises) ; "
         "refusé par l'ID 2 (exception 4, 1 sur 40 lignes) ; écrit et confirmé : ID 1 (2 sur 40 lignes) ; déjà présent : "
         "ID 1 (6 sur 40 lignes) ; non atteint : ID 1 (32 sur 40 lignes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        TableHost host;
        for (const QStringList& row : table)
            if (row.size() > c.language)
                host.words[row[0]] = row[c.language];

        WalkReport writes;
        writes.StoppedAt(4);
        writes.Missed(2);
        writes.Refused(1, 4);
        writes.NotWritten(5, QStringLiteral("x"));
        writes.TookPart(6, QStringLiteral("y"));
        writes.TookPart(7, QStringLiteral("y"), true);
        writes.TookLate(8);
        writes.Took(9);
        writes.WrittenNotConfirmed(10, QStringLiteral("z"));
        writes.NotReached(11);
        const QString said = writes.Message(QStringLiteral("Max. Power"), host);
        EXPECT_TRUE(said.startsWith(host.words.at("Max. Power"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.refused))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.lateTaken))) << said.toStdString();
        WalkReport none;
        none.Missed(1);
        none.Message(QStringLiteral("Protocol switch"), host);
        WalkReport reads(WalkReport::Kind::Reads);
        reads.Missed(1);
        reads.Message(QStringLiteral("Grid setting dump"), host);
        reads.Took(2);
        reads.Message(QStringLiteral("Grid setting dump"), host);
        WalkReport stopped;
        stopped.Took(1);
        stopped.StoppedAt(2);
        stopped.NotReached(3);
        EXPECT_EQ(stopped.Message(QStringLiteral("Sync Clock"), host), c.stoppedWalk);

        Modbus link(&host);
        link.SlaveId = 1;
        const std::vector<WriteStep> pair{{824, 0}, {825, 1}};
        const std::vector<WriteStep> three{{1, 0}, {2, 0}, {3, 0}};
        auto outcome = [](int taken, int total, WordResult stop) {
            WriteSequenceOutcome out;
            out.taken = taken;
            out.total = total;
            out.stop.result = stop;
            out.stop.exceptionCode = stop == WordResult::Refused ? 4 : 0;
            return out;
        };
        TellSequence(link, QStringLiteral("Grid unlock"), outcome(0, 2, WordResult::Refused), pair);
        TellSequence(link, QStringLiteral("Gain calibration"), outcome(0, 2, WordResult::NoAnswer), pair);
        TellSequence(link, QStringLiteral("Const. Volt"), outcome(1, 2, WordResult::TakenLate), pair);
        TellSequence(link, QStringLiteral("Dry-contact test"), outcome(0, 2, WordResult::TakenLate), pair);
        TellSequence(link, QStringLiteral("2.5 kW preset"), outcome(1, 3, WordResult::TakenLate), three);
        TellSequence(link, QStringLiteral("Cloud registers reset"), outcome(1, 3, WordResult::Refused), three);
        // Read back otherwise on a line that echoes: written, not confirmed, with its register.
        WriteSequenceOutcome unconfirmed = outcome(0, 2, WordResult::NotConfirmed);
        unconfirmed.stop.reg = 824;
        TellSequence(link, QStringLiteral("Grid unlock"), unconfirmed, pair);
        unconfirmed = outcome(1, 2, WordResult::NotConfirmed);
        unconfirmed.stop.reg = 825;
        TellSequence(link, QStringLiteral("Grid unlock"), unconfirmed, pair);
        writes.Add(12, WordOutcome{WordResult::NotConfirmed, 0, 826});
        EXPECT_TRUE(writes.Message(QStringLiteral("Max. Power"), host).contains(QString::fromUtf8(c.notConfirmed)));
        WalkReport rows;
        const auto ofRows = [&host](int n) { return host.Tr(QStringLiteral("%1 of %2 rows")).arg(n).arg(40); };
        rows.StoppedAt(3);
        rows.MissedRows(3, host.Tr(QStringLiteral("%1 of %2 rows, may be held")).arg(1).arg(40));
        rows.Refused(2, 4, ofRows(1));
        rows.WrittenConfirmed(1, ofRows(2));
        rows.HeldConfirmed(1, ofRows(6));
        rows.NotReached(1, ofRows(32));
        EXPECT_EQ(rows.Message(QStringLiteral("Grid setting upload"), host), QString::fromUtf8(c.upload));
        EXPECT_EQ(host.missing, QStringList{}) << "templates or names without a row in the language table";
        const QString numbered = host.Tr(QStringLiteral("Write to registers %1, %2")).arg(25635).arg(25636);
        TellSequence(link, numbered, outcome(0, 2, WordResult::NoAnswer), pair);
        EXPECT_EQ(host.shown, c.sequences);
        EXPECT_EQ(host.missing, QStringList{numbered});
    }
}

} // namespace
