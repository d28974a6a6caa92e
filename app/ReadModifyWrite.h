// Settings that change some bits of a word of one inverter (the relay alarm classes, the
// Japanese protection masks, the run-state choice) and write the whole word back. The word is
// read from the inverter in the command that writes it, never taken from an earlier read: every
// other bit goes back as the inverter holds it then. Under "Broadcast" such a word would go into
// every inverter found, overwriting their own bits with those of the inverter it was read from;
// so these clicks are refused there, with the reason.
#pragma once

#include "app/SettingBinding.h"
#include "app/WordTold.h"
#include "link/WriteSequence.h"
#include "vcl/Kit.h"
#include "vcl/Services.h"

#include <QString>

namespace settings {

inline const QString kBroadcastRefusal = QStringLiteral(
    "Not sent: this setting changes some bits of a word read from the inverter shown, and "
    "\"Broadcast\" would write that word into every inverter. Choose \"Single\" to set it.");

// True (and the user told why) when "Broadcast" is chosen.
inline bool RefusedUnderBroadcast(const Context& ctx)
{
    auto* broadcast = ctx.form ? dynamic_cast<vcl::TRadioButton*>(ctx.form->FindComponent(QStringLiteral("Radio_CmdBroadcast")))
                               : nullptr;
    if (!broadcast || !broadcast->Checked())
        return false;
    vcl::MessageBox(InWindowWords(ctx, kBroadcastRefusal));
    return true;
}

// Posts the bits (those of mask) for the post's register of the inverter shown: the command
// reads the word and writes it back with those bits changed.
inline void PostWordBits(const Context& ctx, Post& post, int bits, int mask)
{
    post.code = CmdWriteBitsCurrentId;
    post.value = bits & mask & 0xFFFF;
    ctx.link->CommandValue2 = static_cast<std::int16_t>(static_cast<std::uint16_t>(mask & 0xFFFF));
}

// Runs such a post (CmdWriteBitsCurrentId): reads the word from the inverter addressed and
// writes it back with the posted bits changed, told as any write sequence is under the command's
// name. A word that does not come is no base for the write: nothing is written, and the window
// says so. Returns 1 when the link failed.
inline int ExecuteWordBits(Modbus& m, const QString& command)
{
    const int reg = m.CommandAddress;
    const int bits = static_cast<std::uint16_t>(m.CommandValue);
    const int mask = static_cast<std::uint16_t>(m.CommandValue2);
    m.CommandCode = 0;
    if (m.Request(reg, 1, 3) != 0)
        return 1;
    const WordRead read = ReadHoldingWord(m);
    if (!read.word) {
        LinkHost& host = m.Host();
        host.ShowMessage(host.Tr(QStringLiteral("%1: register %2 not read from ID %3 (%4); nothing written"))
                             .arg(command)
                             .arg(reg)
                             .arg(m.SlaveId)
                             .arg(WordOutcomeText(host, read.outcome)));
        return 0;
    }
    return WriteSequenceTold(m, command, {{reg, (*read.word & ~mask) | (bits & mask)}});
}

} // namespace settings
