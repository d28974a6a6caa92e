// A fixed sequence of writes to one inverter whose words belong together (a register pair, a
// switch and its value, an index and the word it selects): each write goes out only when the
// inverter echoed the one before it, so an inverter never holds a later word without the earlier.
// When the inverter did not take it whole, the window says what the inverter was given.
#pragma once

#include "link/LinkHost.h"
#include "link/Modbus.h"
#include "link/WalkReport.h"
#include "vcl/Services.h"

#include <QString>
#include <vector>

struct WriteStep {
    int reg;
    int value;                // a register's word, or a coil's 0xFF00 / 0x0000
    std::uint8_t fc = 6;      // 6 a register, 5 a coil
    int pauseMs = 0;          // a blocking pause after the write was taken
};

struct WriteSequenceOutcome {
    int taken = 0;            // the writes the inverter echoed in their wait, in order, before the first it did not
    int total = 0;
    bool linkFailed = false;  // the link failed (or the work was stopped) at write number taken
    // What became of write number taken, where a sequence that was not taken whole stopped:
    // refused, taken late (the inverter holds it; nothing after it went out), no answer, or not
    // confirmed (read back otherwise on a line that echoes).
    WordOutcome stop;
    bool Whole() const { return taken == total; }
    // The writes the inverter holds: those taken in their wait, and the one it took late.
    int Held() const { return taken + (!Whole() && stop.result == WordResult::TakenLate ? 1 : 0); }
};

// Each write goes out only once the one before it was taken in its wait; a write taken late (its
// echo heard only after its wait) ends the sequence as a refused or unanswered one does.
inline WriteSequenceOutcome WriteInOrder(Modbus& link, const std::vector<WriteStep>& steps)
{
    WriteSequenceOutcome out;
    out.total = static_cast<int>(steps.size());
    for (const WriteStep& s : steps) {
        if (link.Request(s.reg, s.value & 0xFFFF, s.fc) != 0) {
            out.linkFailed = true;
            return out;
        }
        out.stop = WriteOutcome(link, s.reg, s.value, s.fc);
        if (!out.stop.Taken())
            return out;
        ++out.taken;
        if (s.pauseMs > 0)
            vcl::Time().Sleep(s.pauseMs);
    }
    out.stop = WordOutcome{};
    return out;
}

// What an inverter given part of a sequence holds, for the report: "register 824" of a pair, "the
// first 3 of 8 writes" of a longer one (in the host's language when one is given).
inline QString PartTaken(const WriteSequenceOutcome& out, const std::vector<WriteStep>& steps, const LinkHost* host = nullptr)
{
    const auto tr = [host](const QString& english) { return host ? host->Tr(english) : english; };
    if (out.total == 2)
        return tr(QStringLiteral("register %1")).arg(steps.front().reg);
    return tr(QStringLiteral("the first %1 of %2 writes")).arg(out.Held()).arg(out.total);
}

// What the inverter addressed was given when a sequence was not taken whole ("Const. Volt: only
// register 824 taken by ID 1", "Grid unlock: refused by ID 1 (exception 4)", "Grid unlock: taken
// late by ID 1: register 48384"), in the window's language (the command's name is given in
// English); empty when it was taken whole, or when the link failed before anything was taken
// (the link says so itself).
inline QString SequenceReport(const Modbus& link, const QString& command, const WriteSequenceOutcome& out,
                              const std::vector<WriteStep>& steps)
{
    if (out.Whole() || (out.linkFailed && out.taken == 0))
        return {};
    const LinkHost& host = link.Host();
    const int held = out.Held();
    const bool late = !out.linkFailed && out.stop.result == WordResult::TakenLate;
    const bool refused = !out.linkFailed && out.stop.result == WordResult::Refused;
    const bool unconfirmed = !out.linkFailed && out.stop.result == WordResult::NotConfirmed;
    const QString name = host.Tr(command);
    // "written to ID 1, not confirmed (register 824)": the word where the sequence stopped.
    const QString notConfirmed = unconfirmed ? host.Tr(QStringLiteral("written to ID %1, not confirmed (%2)"))
                                                   .arg(link.SlaveId)
                                                   .arg(host.Tr(QStringLiteral("register %1")).arg(out.stop.reg))
                                             : QString();
    QString text;
    if (held == 0 && unconfirmed)
        text = host.Tr(QStringLiteral("%1: %2")).arg(name, notConfirmed);
    else if (held == 0 && refused)
        text = host.Tr(QStringLiteral("%1: refused by ID %2 (exception %3)")).arg(name).arg(link.SlaveId).arg(out.stop.exceptionCode);
    else if (held == 0)
        text = host.Tr(QStringLiteral("%1: no answer from ID %2")).arg(name).arg(link.SlaveId);
    else if (held == out.total && out.total == 1)
        text = host.Tr(QStringLiteral("%1: taken late by ID %2")).arg(name).arg(link.SlaveId);
    else if (held == out.total)
        // Every word held, the last one late: which word that was, since nothing after it went.
        text = host.Tr(QStringLiteral("%1: taken late by ID %2: %3"))
                   .arg(name)
                   .arg(link.SlaveId)
                   .arg(host.Tr(QStringLiteral("register %1")).arg(steps.back().reg));
    else if (late && held == 1)
        text = host.Tr(QStringLiteral("%1: only %2 taken late by ID %3")).arg(name, PartTaken(out, steps, &host)).arg(link.SlaveId);
    else if (late)
        text = host.Tr(QStringLiteral("%1: only %2 taken by ID %3, the last of them late"))
                   .arg(name, PartTaken(out, steps, &host))
                   .arg(link.SlaveId);
    else
        text = host.Tr(QStringLiteral("%1: only %2 taken by ID %3")).arg(name, PartTaken(out, steps, &host)).arg(link.SlaveId);
    if (held > 0 && refused)
        text += host.Tr(QStringLiteral("; the next refused (exception %1)")).arg(out.stop.exceptionCode);
    if (held > 0 && unconfirmed)
        text += host.Tr(QStringLiteral("; ")) + notConfirmed;
    return text;
}

// Says what the inverter addressed was given when a sequence was not taken whole (SequenceReport).
// Returns 1 when the link failed, as Request does.
inline int TellSequence(Modbus& link, const QString& command, const WriteSequenceOutcome& out,
                        const std::vector<WriteStep>& steps)
{
    if (const QString text = SequenceReport(link, command, out, steps); !text.isEmpty())
        link.Host().ShowMessage(text);
    return out.linkFailed ? 1 : 0;
}

// Writes a sequence to the inverter addressed and tells what it was given when not taken whole.
inline int WriteSequenceTold(Modbus& link, const QString& command, const std::vector<WriteStep>& steps)
{
    return TellSequence(link, command, WriteInOrder(link, steps), steps);
}
