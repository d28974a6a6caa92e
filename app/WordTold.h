// A word's outcome in the user's words, for the messages of the window's own write sequences
// ("refused (exception 4)", "no answer"), in the window's language.
#pragma once

#include "link/LinkHost.h"
#include "link/WalkReport.h"

#include <QString>
#include <optional>

inline QString WordOutcomeText(const LinkHost& host, const WordOutcome& outcome)
{
    switch (outcome.result) {
    case WordResult::Taken:
        return host.Tr(QStringLiteral("taken"));
    case WordResult::TakenLate:
        return host.Tr(QStringLiteral("taken late"));
    case WordResult::Refused:
        return host.Tr(QStringLiteral("refused (exception %1)")).arg(outcome.exceptionCode);
    case WordResult::NotConfirmed:
        return host.Tr(QStringLiteral("not confirmed"));
    case WordResult::NoAnswer:
        break;
    }
    return host.Tr(QStringLiteral("no answer"));
}

// Whether a computed value can go into one register word as the inverter reads it back
// (an unsigned word): anything else would be written as its low 16 bits, a value nobody computed.
inline bool FitsRegisterWord(long long value) { return value >= 0 && value <= 0xFFFF; }

// The reply to a read of one holding register just made (function 3, one word): its word, or
// what became of the read (refused with its code, or no answer). A failed link is the caller's,
// from Request.
struct WordRead {
    std::optional<int> word;
    WordOutcome outcome;   // Refused or NoAnswer when no word came
};

inline WordRead ReadHoldingWord(const Modbus& m)
{
    WordRead r;
    if (m.ReplyOk == 1 && m.ReplyLength >= 7 && m.Reply[1] == 3 && m.Reply[2] == 2)
        r.word = m.Reply[3] * 256 + m.Reply[4];
    else if (m.ReplyOk == 1 && m.ReplyLength >= 5 && m.Reply[1] == 0x83) {
        r.outcome.result = WordResult::Refused;
        r.outcome.exceptionCode = m.Reply[2];
    }
    return r;
}
