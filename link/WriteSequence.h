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
    int taken = 0;            // the writes the inverter echoed, in order, before the first it did not
    int total = 0;
    bool linkFailed = false;  // the link failed (or the work was stopped) at write number taken
    bool Whole() const { return taken == total; }
};

inline WriteSequenceOutcome WriteInOrder(Modbus& link, const std::vector<WriteStep>& steps)
{
    WriteSequenceOutcome out;
    out.total = static_cast<int>(steps.size());
    for (const WriteStep& s : steps) {
        if (link.Request(s.reg, s.value & 0xFFFF, s.fc) != 0) {
            out.linkFailed = true;
            return out;
        }
        if (!WriteTaken(link, s.reg, s.value, s.fc))
            return out;
        ++out.taken;
        if (s.pauseMs > 0)
            vcl::Time().Sleep(s.pauseMs);
    }
    return out;
}

// What an inverter given part of a sequence holds, for the report: "register 824" of a pair, "the
// first 3 of 8 writes" of a longer one.
inline QString PartTaken(const WriteSequenceOutcome& out, const std::vector<WriteStep>& steps)
{
    if (out.total == 2)
        return QStringLiteral("register %1").arg(steps.front().reg);
    return QStringLiteral("the first %1 of %2 writes").arg(out.taken).arg(out.total);
}

// Says what the inverter addressed was given when a sequence was not taken whole ("Const. Volt:
// only register 824 taken by ID 1"); a link that failed before anything was taken says so itself.
// Returns 1 when the link failed, as Request does.
inline int TellSequence(Modbus& link, const QString& command, const WriteSequenceOutcome& out,
                        const std::vector<WriteStep>& steps)
{
    if (out.Whole() || (out.linkFailed && out.taken == 0))
        return out.linkFailed ? 1 : 0;
    if (out.taken == 0)
        link.Host().ShowMessage(QStringLiteral("%1: no answer from ID %2").arg(command).arg(link.SlaveId));
    else
        link.Host().ShowMessage(
            QStringLiteral("%1: only %2 taken by ID %3").arg(command, PartTaken(out, steps)).arg(link.SlaveId));
    return out.linkFailed ? 1 : 0;
}

// Writes a sequence to the inverter addressed and tells what it was given when not taken whole.
inline int WriteSequenceTold(Modbus& link, const QString& command, const std::vector<WriteStep>& steps)
{
    return TellSequence(link, command, WriteInOrder(link, steps), steps);
}
