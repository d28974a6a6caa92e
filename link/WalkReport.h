// What a command that walks the inverters found tells the user at its end: which inverters took
// it, which did not answer, where the walk stopped and which inverters it never reached. One
// shape for every such command:
//   "Sync Clock: no answer from ID 2; taken by ID 1, 3"
//   "Sync Clock: stopped at ID 2; taken by ID 1; not reached: ID 3"
//   "Upload: stopped at ID 2; taken by ID 1 (1 of 40 rows); not reached: ID 3"
//   "Upload: stopped at ID 2; taken by ID 1 (1 of 40 rows); written to ID 2, not confirmed (1 row);
//    not reached: ID 3"
//   "Dump: stopped at ID 2; dumped: ID 1; not reached: ID 3" (a walk that reads)
//   "Max. Power: not written to ID 2 (steps of 100 W); taken by ID 1, 3"
//   "Sync Clock: no answer from ID 1; only the low word taken by ID 2; taken by ID 3"
#pragma once

#include "link/Modbus.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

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
    // The inverter took the first words of a sequence whose words belong together and not the
    // rest (what it took: "the low word"); it holds a part, not the whole.
    void TookPart(int id, const QString& what) { part_.emplace_back(id, what); }
    // The walk ended before this inverter had its turn.
    void NotReached(int id) { notReached_.push_back(id); }
    // The walk ended in this inverter's turn: a step every later one depends on failed there, or
    // Close or a lost link cut the turn short. Said first.
    void StoppedAt(int id) { stoppedAt_ = id; }
    // Whether some inverter did not take it: the walk must not end with "Done" or green.
    bool AnyMissed() const
    {
        return !missed_.empty() || !notWritten_.empty() || !unconfirmed_.empty() || !part_.empty() ||
               !notReached_.empty() || stoppedAt_ >= 0;
    }
    // Whether the walk came to any inverter at all.
    bool AnyTried() const
    {
        return !took_.empty() || !missed_.empty() || !notWritten_.empty() || !unconfirmed_.empty() || !part_.empty() ||
               stoppedAt_ >= 0;
    }

    // The message of a walk that missed an inverter, the command named first.
    QString Message(const QString& command) const
    {
        QStringList parts;
        if (stoppedAt_ >= 0)
            parts << QStringLiteral("stopped at ID %1").arg(stoppedAt_);
        if (!missed_.empty())
            parts << QStringLiteral("no answer from ID ") + Ids(missed_);
        if (!notWritten_.empty())
            parts << QStringLiteral("not written to ID ") + Ids(notWritten_);
        for (const auto& [id, what] : part_)
            parts << QStringLiteral("only %1 taken by ID %2").arg(what).arg(id);
        const bool reads = kind_ == Kind::Reads;
        // A write that may have been taken, or a part of a sequence, rules out "no inverter took it".
        if (!took_.empty())
            parts << (reads ? QStringLiteral("dumped: ID ") : QStringLiteral("taken by ID ")) + Ids(took_);
        else if (unconfirmed_.empty() && part_.empty())
            parts << (reads ? QStringLiteral("no inverter dumped") : QStringLiteral("no inverter took it"));
        for (const auto& [id, what] : unconfirmed_)
            parts << QStringLiteral("written to ID %1, not confirmed (%2)").arg(id).arg(what);
        if (!notReached_.empty())
            parts << QStringLiteral("not reached: ID ") + Ids(notReached_);
        return command + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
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
    std::vector<std::pair<int, QString>> part_;
    std::vector<int> notReached_;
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
// - NoAnswer: nothing of it was heard.
enum class WordResult { Taken, Refused, TakenLate, NoAnswer };

struct WordOutcome {
    WordResult result = WordResult::NoAnswer;
    int exceptionCode = 0;    // the exception's code when Refused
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

