// What a command that walks the inverters found tells the user at its end: which inverters took
// it, which did not answer, where the walk stopped and which inverters it never reached. One
// shape for every such command:
//   "Sync Clock: no answer from ID 2; taken by ID 1, 3"
//   "Sync Clock: stopped at ID 2; taken by ID 1; not reached: ID 3"
//   "Upload: stopped at ID 2; taken by ID 1 (1 of 40 rows); not reached: ID 3"
//   "Upload: stopped at ID 2; taken by ID 1 (1 of 40 rows); written to ID 2, not confirmed (1 row);
//    not reached: ID 3"
//   "Upload: written to ID 1, not confirmed (1 of 20 rows); already held by ID 1, not confirmed
//    (19 of 20 rows)", "Upload: taken by ID 1 (2 of 3 rows); written to ID 1, read back otherwise
//    (1 of 3 rows)", "Upload: no answer from ID 1 (1 of 3 rows); taken by ID 1 (2 of 3 rows)"
//   "Dump: stopped at ID 2; dumped: ID 1; not reached: ID 3" (a walk that reads)
//   "Max. Power: not written to ID 2 (steps of 100 W); taken by ID 1, 3"
//   "Sync Clock: no answer from ID 1; only the low word taken by ID 2; taken by ID 3"
//   "Grid unlock: refused by ID 1 (exception 4)", "Grid unlock: taken late by ID 1"
//   "Upload: stopped at ID 3; no answer from ID 3 (1 of 40 rows, may be held); written and
//    confirmed: ID 1 (2 of 40 rows), 2 (2 of 40 rows), 3 (2 of 40 rows); already held: ID 1 (6 of
//    40 rows), 2 (6 of 40 rows), 3 (5 of 40 rows); not reached: ID 1 (32 of 40 rows), ..."
// Every fragment, and the command's name, is a row of the language table: the message is in the
// window's language.
#pragma once

#include "link/LinkHost.h"
#include "link/Modbus.h"

#include <functional>

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

struct WordOutcome;

class WalkReport {
public:
    // A walk that reads (a dump) says what it read: "dumped: ID 1", "no inverter dumped".
    enum class Kind { Writes, Reads };
    explicit WalkReport(Kind kind = Kind::Writes) : kind_(kind) {}

    // detail, when given, follows the ID in brackets ("1 of 40 rows").
    void Took(int id, const QString& detail = {}) { took_.emplace_back(id, detail); }
    void Missed(int id) { missed_.push_back(id); }
    void Add(int id, bool taken) { taken ? Took(id) : Missed(id); }
    // The inverter answered but was left as it was: it could not store the value sent (why,
    // in brackets after the ID: "steps of 100 W").
    void NotWritten(int id, const QString& why) { notWritten_.emplace_back(id, why); }
    // The inverter echoed a write whose read-back never came (no reply, Close, a lost link):
    // it may hold the value, but nobody saw it there (what, in brackets: "1 row").
    void WrittenNotConfirmed(int id, const QString& what) { unconfirmed_.emplace_back(id, what); }
    // The inverter echoed the writes, and the read that checks them showed another value (what,
    // in brackets: "1 of 3 rows").
    void WrittenReadOtherwise(int id, const QString& what) { readOtherwise_.emplace_back(id, what); }
    // The inverter was read holding the value, so nothing was written, but the read that checks
    // it was never answered (what, in brackets: "19 of 20 rows").
    void HeldNotConfirmed(int id, const QString& what) { heldUnconfirmed_.emplace_back(id, what); }
    // Writes the inverter did not answer (what, in brackets: "2 of 20 rows").
    void MissedRows(int id, const QString& what) { missedRows_.emplace_back(id, what); }
    // Rows the upload wrote and then saw the inverter hold (what, in brackets: "2 of 40 rows").
    void WrittenConfirmed(int id, const QString& what) { writtenConfirmed_.emplace_back(id, what); }
    // Rows the inverter was seen to hold already, so nothing was written (what, in brackets).
    void HeldConfirmed(int id, const QString& what) { heldConfirmed_.emplace_back(id, what); }
    // The inverter took the first words of a sequence whose words belong together and not the
    // rest (what it took: "the low word"); it holds a part, not the whole.
    void TookPart(int id, const QString& what) { TookPart(id, what, false); }
    // The same, when the last word it took was echoed only after its wait (late: nothing after
    // it went out). consequence, when given, is said right after it (already in the window's
    // language): what holding a part means for that inverter.
    void TookPart(int id, const QString& what, bool late, const QString& consequence = {})
    {
        part_.push_back({id, what, late, consequence});
    }
    // The inverter answered with an exception (its code): it did not take it. what, when given,
    // follows the code in brackets ("1 of 40 rows").
    void Refused(int id, int exceptionCode, const QString& what = {}) { refused_.push_back({id, exceptionCode, what}); }
    // The inverter took it, but its echo came only after the wait (in the line's settle or a
    // fence's wait): not "Done".
    void TookLate(int id, const QString& detail = {}) { late_.emplace_back(id, detail); }
    // One word's outcome, as the inverter took it.
    void Add(int id, const WordOutcome& word);
    // A write seen neither taken nor refused, whose read-back showed another value: the
    // inverter may hold it (a command word reads back otherwise), but nobody saw it there.
    void WordNotConfirmed(int id, int reg) { unconfirmedWords_.emplace_back(id, reg); }
    // The walk ended before this inverter had its turn (what it did not reach, when given, in
    // brackets: "32 of 40 rows").
    void NotReached(int id, const QString& what = {}) { notReached_.emplace_back(id, what); }
    // The walk ended in this inverter's turn: a step every later one depends on failed there, or
    // Close or a lost link cut the turn short. Said first.
    void StoppedAt(int id) { stoppedAt_ = id; }
    // Whether some inverter did not take it: the walk must not end with "Done" or green.
    bool AnyMissed() const
    {
        return !missed_.empty() || !notWritten_.empty() || !unconfirmed_.empty() || !unconfirmedWords_.empty() ||
               !part_.empty() || !notReached_.empty() || stoppedAt_ >= 0 || !refused_.empty() || !late_.empty() ||
               !readOtherwise_.empty() || !heldUnconfirmed_.empty() || !missedRows_.empty();
    }
    // Whether the walk came to any inverter at all.
    bool AnyTried() const
    {
        return !took_.empty() || !missed_.empty() || !notWritten_.empty() || !unconfirmed_.empty() ||
               !unconfirmedWords_.empty() || !part_.empty() || stoppedAt_ >= 0 || !refused_.empty() || !late_.empty() ||
               !readOtherwise_.empty() || !heldUnconfirmed_.empty() || !missedRows_.empty() ||
               !writtenConfirmed_.empty() || !heldConfirmed_.empty();
    }

    // The message of a walk that missed an inverter, the command named first, in English.
    QString Message(const QString& command) const { return Message(command, [](const QString& english) { return english; }); }
    // The same in the window's language (the host's language table). The command's name goes
    // through the table too, as the window shows it ("Uhr stellen: ..."); a name with no row of
    // its own (one already put in the window's language with its numbers) is said as given.
    QString Message(const QString& command, const LinkHost& host) const
    {
        return Message(command, [&host](const QString& english) { return host.Tr(english); });
    }
    using Translate = std::function<QString(const QString&)>;
    QString Message(const QString& command, const Translate& tr) const
    {
        QStringList parts;
        if (stoppedAt_ >= 0)
            parts << tr(QStringLiteral("stopped at ID %1")).arg(stoppedAt_);
        if (!missed_.empty())
            parts << tr(QStringLiteral("no answer from ID %1")).arg(Ids(missed_));
        if (!missedRows_.empty())
            parts << tr(QStringLiteral("no answer from ID %1")).arg(Ids(missedRows_));
        if (!refused_.empty()) {
            QStringList list;
            for (const Refusal& r : refused_)
                list << (r.what.isEmpty() ? tr(QStringLiteral("%1 (exception %2)")).arg(r.id).arg(r.code)
                                          : tr(QStringLiteral("%1 (exception %2, %3)")).arg(r.id).arg(r.code).arg(r.what));
            parts << tr(QStringLiteral("refused by ID %1")).arg(list.join(QStringLiteral(", ")));
        }
        if (!notWritten_.empty())
            parts << tr(QStringLiteral("not written to ID %1")).arg(Ids(notWritten_));
        for (const Part& p : part_) {
            parts << tr(p.late ? QStringLiteral("only %1 taken late by ID %2") : QStringLiteral("only %1 taken by ID %2"))
                         .arg(p.what)
                         .arg(p.id);
            if (!p.consequence.isEmpty())
                parts << p.consequence;
        }
        if (!late_.empty())
            parts << tr(QStringLiteral("taken late by ID %1")).arg(Ids(late_));
        const bool reads = kind_ == Kind::Reads;
        // A write that may have been taken, or a part of a sequence, rules out "no inverter took it".
        if (!took_.empty())
            parts << tr(reads ? QStringLiteral("dumped: ID %1") : QStringLiteral("taken by ID %1")).arg(Ids(took_));
        if (!writtenConfirmed_.empty())
            parts << tr(QStringLiteral("written and confirmed: ID %1")).arg(Ids(writtenConfirmed_));
        if (!heldConfirmed_.empty())
            parts << tr(QStringLiteral("already held: ID %1")).arg(Ids(heldConfirmed_));
        if (took_.empty() && writtenConfirmed_.empty() && heldConfirmed_.empty() && unconfirmed_.empty() &&
            unconfirmedWords_.empty() && part_.empty() && late_.empty() && readOtherwise_.empty() && heldUnconfirmed_.empty() &&
            missedRows_.empty())
            parts << tr(reads ? QStringLiteral("no inverter dumped") : QStringLiteral("no inverter took it"));
        for (const auto& [id, what] : readOtherwise_)
            parts << tr(QStringLiteral("written to ID %1, read back otherwise (%2)")).arg(id).arg(what);
        for (const auto& [id, what] : unconfirmed_)
            parts << tr(QStringLiteral("written to ID %1, not confirmed (%2)")).arg(id).arg(what);
        for (const auto& [id, what] : heldUnconfirmed_)
            parts << tr(QStringLiteral("already held by ID %1, not confirmed (%2)")).arg(id).arg(what);
        for (const auto& [id, reg] : unconfirmedWords_)
            parts << tr(QStringLiteral("written to ID %1, not confirmed (%2)")).arg(id).arg(tr(QStringLiteral("register %1")).arg(reg));
        if (!notReached_.empty())
            parts << tr(QStringLiteral("not reached: ID %1")).arg(Ids(notReached_));
        return tr(QStringLiteral("%1: %2")).arg(tr(command), parts.join(tr(QStringLiteral("; "))));
    }

private:
    static QString Ids(const std::vector<int>& ids)
    {
        QStringList list;
        for (int id : ids)
            list << QString::number(id);
        return list.join(QStringLiteral(", "));
    }
    // "1 (1 of 40 rows), 3": each ID with its detail, if any, in brackets.
    static QString Ids(const std::vector<std::pair<int, QString>>& ids)
    {
        QStringList list;
        for (const auto& [id, detail] : ids)
            list << (detail.isEmpty() ? QString::number(id) : QStringLiteral("%1 (%2)").arg(id).arg(detail));
        return list.join(QStringLiteral(", "));
    }

    std::vector<std::pair<int, QString>> took_;
    std::vector<int> missed_;
    std::vector<std::pair<int, QString>> notWritten_;
    std::vector<std::pair<int, QString>> unconfirmed_;
    std::vector<std::pair<int, QString>> readOtherwise_;
    std::vector<std::pair<int, QString>> heldUnconfirmed_;
    std::vector<std::pair<int, QString>> missedRows_;
    std::vector<std::pair<int, QString>> writtenConfirmed_;
    std::vector<std::pair<int, QString>> heldConfirmed_;
    std::vector<std::pair<int, int>> unconfirmedWords_;   // ID, register
    struct Part {
        int id;
        QString what;
        bool late;
        QString consequence;
    };
    std::vector<Part> part_;
    struct Refusal {
        int id;
        int code;
        QString what;
    };
    std::vector<Refusal> refused_;
    std::vector<std::pair<int, QString>> late_;
    std::vector<std::pair<int, QString>> notReached_;
    int stoppedAt_ = -1;
    Kind kind_ = Kind::Writes;
};

// Whether the inverter took a single coil or register write: its reply echoes the function
// code, the register and the value.
inline bool WriteTaken(const Modbus& link, int reg, int value, std::uint8_t fc)
{
    return link.ReplyOk == 1 && link.Reply[1] == fc && link.Reply[2] * 256 + link.Reply[3] + 1 == reg &&
           link.Reply[4] * 256 + link.Reply[5] == (value & 0xFFFF);
}

// What became of one register or coil write, as the inverter took it:
// - Taken: its echo (byte for byte the request) came in the write's wait;
// - Refused: the inverter answered with an exception (its code kept);
// - TakenLate: its echo came after the wait (heard in the line's settle or a fence's wait): the
//   inverter holds the word, but a sequence does not go on after it;
// - NoAnswer: nothing of it was heard;
// - NotConfirmed: on a line that echoes, its wait held only a copy of it, and its read-back
//   showed another value or was refused: the inverter may hold it (a command word reads back
//   otherwise), but nobody saw it there. Never told as taken; a sequence does not go on.
enum class WordResult { Taken, Refused, TakenLate, NoAnswer, NotConfirmed };

struct WordOutcome {
    WordResult result = WordResult::NoAnswer;
    int exceptionCode = 0;    // the exception's code when Refused
    int reg = 0;              // the register written when NotConfirmed
    bool Taken() const { return result == WordResult::Taken; }
    // The inverter holds the word, in its wait or late.
    bool Holds() const { return result == WordResult::Taken || result == WordResult::TakenLate; }
};

// The outcome of the write just made by link.Request(reg, value, fc), from its reply alone:
// taken, refused or no answer. (A late echo is looked for by the link itself.)
inline WordOutcome WordOutcomeOfReply(const Modbus& link, int reg, int value, std::uint8_t fc)
{
    WordOutcome out;
    if (WriteTaken(link, reg, value, fc))
        out.result = WordResult::Taken;
    else if (link.ReplyOk == 1 && link.ReplyLength >= 5 && link.Reply[1] == (fc | 0x80)) {
        out.result = WordResult::Refused;
        out.exceptionCode = link.Reply[2];
    }
    return out;
}


// Whether the inverter took a write, as WordOutcomeOfReply, and when its echo did not come in its
// wait, whether it came late: the link settles the line and awaits the device's fence now, and
// only a line byte for byte the request's echo counts (HeardLateEcho). A device that answers in
// its wait pays nothing for it. On a line that echoes, a write read back to another value is not
// confirmed (the link read it back itself: Modbus::LastReadBack). Call right after
// link.Request(reg, value, fc).
inline WordOutcome WriteOutcome(Modbus& link, int reg, int value, std::uint8_t fc)
{
    WordOutcome out = WordOutcomeOfReply(link, reg, value, fc);
    if (out.result != WordResult::NoAnswer)
        return out;
    if (link.LastReadBack() == Modbus::ReadBack::Differs) {
        out.result = WordResult::NotConfirmed;
        out.reg = reg;
    } else if (link.HeardLateEcho()) {
        out.result = WordResult::TakenLate;
    }
    return out;
}

inline void WalkReport::Add(int id, const WordOutcome& word)
{
    switch (word.result) {
    case WordResult::Taken: Took(id); break;
    case WordResult::Refused: Refused(id, word.exceptionCode); break;
    case WordResult::TakenLate: TookLate(id); break;
    case WordResult::NoAnswer: Missed(id); break;
    case WordResult::NotConfirmed: WordNotConfirmed(id, word.reg); break;
    }
}
