// Whether a device is still in step at the end of a run whose rows are kept (a dump, an upload's
// read-back). A device that answers about one wait after its request, or sends an answer twice,
// can hand each request the answer to the one before it, in its wait, with nothing on the line to
// show it: every reply looks right. What shows it is a fence at the end: its answer comes after
// everything still on its way, so a device in step answers it in its own wait with nothing first.
#include "link/Modbus.h"

#include "common/Waits.h"
#include "link/LinkHost.h"
#include "link/Mysock.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kFencePollMs = 40;
// The Wi-Fi link's reply wait.
constexpr int kWifiReplySeconds = 6;

} // namespace

bool Modbus::ConfirmInStep(int idIn)
{
    if (LinkType == LinkSub1g)
        return true;
    if (idIn < 0 || idIn >= kIdCount || (LinkType != LinkRs485 && LinkType != LinkWifi))
        return false;
    if (int refused = 0; Refuses(refused))
        return false;
    const auto id = static_cast<std::uint8_t>(idIn);
    Step& s = step_[id];
    // Which of its fences: one whose count has no older fence still unanswered, so that the
    // answer heard can only be this one's.
    auto pending = [&s](int which) {
        return std::any_of(s.fences.begin(), s.fences.end(), [which](const Step::Sent& f) { return f.which == which; });
    };
    int which = s.next;
    if (pending(which))
        which = 1 - which;
    if (pending(which))
        return false;
    s.next = 1 - which;
    const Fence fence = FenceOf(id, which);
    const int length = 2 * fence.count + 5;

    struct Busy {
        Modbus& m;
        explicit Busy(Modbus& link) : m(link) { m.busy_ = true; m.refusedInside_ = false; }
        ~Busy() { m.busy_ = false; }
    } busy(*this);
    KeepRequest keep(*this);
    std::uint64_t mine = 0;
    // Its fence was answered: no longer among those awaited.
    auto answered = [&] {
        return mine != 0 && std::none_of(s.fences.begin(), s.fences.end(), [mine](const Step::Sent& f) { return f.seq == mine; });
    };
    std::vector<std::uint8_t> heard;

    if (LinkType == LinkRs485) {
        // A settle still due: what it hears is dropped, so a fence after it is answered after
        // something else.
        bool firstSilence = false;
        const bool settled = settleDue_;
        if (SettleSerial(firstSilence) != 0) {
            LinkFailedUnderWork();
            return false;
        }
        bool heardBefore = settled && !s.silent;
        // The pause before every request; what waits then came after the last reply and is
        // looked at with the fence's wait (a copy of that reply may be there).
        DelayPumped(30);
        if (StopsWork())
            return false;
        StrayOnSerial();   // line noise is dropped; what may be the device's is looked at below
        if (Com.ReadAvailable() != 0) {
            LinkFailedUnderWork();
            return false;
        }
        heard.assign(Com.RxBuffer, Com.RxBuffer + std::max(0, Com.RxCount));
        BuildFenceFrame(fence, id);
        if (Com.WriteTx(TxLength) != 0) {
            LinkFailedUnderWork();
            return false;
        }
        // An adapter that echoes returns the fence at the head of its wait: set aside as any
        // request's copy, so that the answer is still the first thing heard.
        AwaitOwnCopy();
        LogTx();
        ++TxCounter;
        Host().SetStatusPanel(3, QString::number(TxCounter));
        ClearReply();
        Sent(id, which);
        mine = seq_;
        int scanned = 0;
        const std::vector<std::uint8_t> ahead = heard;
        std::vector<std::uint8_t> all;
        Holds answer = [&](const std::uint8_t* bytes, int n) {
            all = ahead;
            all.insert(all.end(), bytes, bytes + n);
            scanned = std::min(scanned, static_cast<int>(all.size()));
            ScanFences(id, all.data(), static_cast<int>(all.size()), scanned, false);
            return answered();
        };
        Heard h;
        // The wait of a read of its length, and as long again as the device has lately been
        // late: a fence answered that late still comes with nothing before it.
        const int waitMs = (length <= 20 ? 6 * kFencePollMs : 10 * kFencePollMs) + s.settleMs;
        if (ListenSerial(waitMs, answer, true, h) != 0) {
            LinkFailedUnderWork();
            return false;
        }
        Listened(id, h.waitedMs);
        heard.insert(heard.end(), h.bytes.begin(), h.bytes.end());
        DropNoiseAheadOfFence(id, fence, heard, false);
        // What the settle heard was dropped unseen: a byte no reply starts with stands for it,
        // so that the answer is not the first thing heard.
        if (heardBefore)
            heard.insert(heard.begin(), 0xFF);
        if (!answered()) {
            // Its answer may still come: until a fence is answered, nothing of it is taken.
            OutOfStepAfterMiss(id);
            SettleAfterUnansweredFence(id);
            s.quiet = heard.empty();
        }
    } else {
        const int slot = KivClient::kLinkSlot;
        // What waits unread came after the last exchange: it is looked at with the fence's wait
        // (a copy of the last reply may be there).
        Tcp.RecvLength = 0;
        while (Tcp.Connected(slot) && Tcp.RecvLength < 512 && Tcp.ReceiveMore(slot, KivClient::DeadlineAfter(0)) == 0) {
        }
        const std::vector<std::uint8_t> ahead(Tcp.RecvBuffer, Tcp.RecvBuffer + std::max(0, Tcp.RecvLength));
        if (!Tcp.Connected(slot)) {
            std::string host, port;
            WifiAddress(host, port);
            wifiAnsweredOnConnection_ = false;
            const int started = Tcp.Connect(slot, host, port);
            DelayPumped(50);
            if (started == -1)
                return false;
        }
        BuildFenceFrame(fence, id);
        ++TxCounter;
        if (Tcp.Send(slot, Com.TxBuffer, TxLength) != 0)
            return false;
        LogTx();
        Sent(id, which);
        mine = seq_;
        const bool anyAddress = id != meterId_;
        int scanned = 0;
        heard = ahead;
        // A fence answered past the reply wait still comes on this connection: a device that
        // missed before is waited for twice as long.
        const int seconds = s.disturbedSeq != 0 ? 2 * kWifiReplySeconds : kWifiReplySeconds;
        const std::int64_t deadline = KivClient::DeadlineAfter(seconds * 1000 + 1);
        if (Tcp.Receive(slot, seconds) == 0) {
            for (;;) {
                std::vector<std::uint8_t> all = ahead;
                all.insert(all.end(), Tcp.RecvBuffer, Tcp.RecvBuffer + std::max(0, Tcp.RecvLength));
                ScanFences(id, all.data(), static_cast<int>(all.size()), scanned, anyAddress);
                heard = std::move(all);
                if (answered() || !Tcp.Connected(slot) || Tcp.ReceiveMore(slot, deadline) != 0)
                    break;
            }
        }
        if (answered()) {
            DropNoiseAheadOfFence(id, fence, heard, anyAddress);
            wifiAnsweredOnConnection_ = true;
            Tcp.Drain(slot);
        } else {
            OutOfStepAfterMiss(id);
            Tcp.CloseSlot(slot);
        }
    }
    if (StopsWork() || !answered())
        return false;
    // Its answer first, with nothing before it.
    const int n = static_cast<int>(heard.size());
    const bool first = length <= n && AnswersFence(fence, id, heard.data(), length, LinkType == LinkWifi && id != meterId_);
    if (!first) {
        s.disturbedSeq = mine;
        AppendCommLine(Host().Tr(QStringLiteral("ID %1 answered a resync read after something else: replies taken before may be another request's")).arg(id));
        return false;
    }
    return true;
}
