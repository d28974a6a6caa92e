// Late replies on the serial link and the Wi-Fi link: when a reply may answer an earlier
// request, and how the link learns that nothing of a device is on its way any more.
//
// A device answers its requests one after the other, each at most once, and a reply says only
// who sent it, the function and how many bytes follow: a read's answer cannot be told from
// another read's of the same length. So a reply is taken only from a device with nothing else
// on its way ("in step"). A device is in step while every request it was sent was answered in
// its wait. After a miss (no reply in the wait, or one that could not be used) its late answer
// may still come, at any lateness, and the device is out of step:
// - the serial line is left to settle (kLateReplyMs, or as long as the device has lately shown
//   itself late): the missed request's answer heard there, after an exchange that held nothing
//   of that device, was the one answer on its way, and the device is in step again;
// - otherwise the device is sent a fence: a read of registers it holds with a function and a
//   count no reader of the program uses, whose answer no other request can bring. The device
//   answers it after everything asked before it, so the answer to a fence sent after the miss
//   shows the device in step again; what is heard before it is dropped. Until then nothing else
//   is asked of the device (each request ends as an exchange without a reply). Its two fences
//   (two counts) are sent in turn, and every one unanswered is remembered: an answer is taken
//   for the oldest of its count, so a late answer to an earlier fence never passes for a later
//   one's. While the newest is awaited, the next goes out only when the device may have lost it
//   (silent since the miss, or heard answering something else) or after kFenceGiveUpMs of
//   listening; a device heard again and again without answering is told in the window.
// - on Wi-Fi the connection is remade after a wait that ended without a reply, and a module may
//   hand a late reply to whichever connection is open: the first exchange on a remade
//   connection is a fence.
// Once the fence is answered, a read that missed is asked again (once), so a device late in any
// fixed rhythm is not always missed on the same reads.
// docs/late-replies.md has the tables of what arrives in which wait.
#include "link/Modbus.h"

#include "common/Waits.h"
#include "link/Crc.h"
#include "link/LinkHost.h"
#include "vcl/Services.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPollMs = 40;
// The pause before every serial request.
constexpr int kSendPauseMs = 30;

bool IsStxHead(const std::uint8_t* asked, int askedLength)
{
    return askedLength == 9 && asked[0] == 0x02 && asked[8] == 0x03;
}

bool IsBootHead(const std::uint8_t* asked, int askedLength)
{
    return askedLength == 8 && asked[1] == 0x00 && asked[2] == 0xFF && asked[3] == 0xFF;
}

} // namespace

bool Modbus::IsRead(const std::uint8_t* asked, int askedLength)
{
    return askedLength == 8 && !IsBootHead(asked, askedLength) && (asked[1] == 1 || asked[1] == 3 || asked[1] == 4);
}

Modbus::KeepRequest::KeepRequest(Modbus& link) : m(link), length(std::min<int>(link.TxLength, 16))
{
    std::memcpy(bytes, m.Com.TxBuffer, static_cast<std::size_t>(length));
}

Modbus::KeepRequest::~KeepRequest()
{
    std::memcpy(m.Com.TxBuffer, bytes, static_cast<std::size_t>(length));
    m.TxLength = length;
}

bool Modbus::HoldsAnswer(const std::uint8_t* asked, int askedLength, const std::uint8_t* bytes, int n, bool anyAddress)
{
    if (!asked || !bytes || askedLength < 6)
        return false;
    const bool stx = IsStxHead(asked, askedLength);
    const bool boot = IsBootHead(asked, askedLength);
    for (int i = 0; i + 4 <= n; ++i) {
        const std::uint8_t* b = bytes + i;
        const int rest = n - i;
        if (stx) {
            const int length = StxReplyLength(b, rest);
            if (length > 0 && length <= rest && CheckStx(b, length) == 1)
                return true;
            continue;
        }
        if (boot) {
            if (rest < 8)
                continue;
            const int length = b[4] + 7;
            for (int l : {length, length + 1})
                if (l <= rest && ReplyFits(asked, Frame::BootLoader, b, l, anyAddress))
                    return true;
            continue;
        }
        // A Modbus reply: an exception, a read of the count asked, a coil read by its byte count,
        // a write's echo.
        const int count = asked[4] << 8 | asked[5];
        for (int l : {5, 2 * count + 5, b[2] + 5, 8})
            if (l <= rest && ReplyFits(asked, Frame::Modbus, b, l, anyAddress))
                return true;
    }
    return false;
}

Modbus::Fence Modbus::FenceOf(int id, int which) const
{
    if (id == meterId_)
        return kMeterFences[which == 1 ? 1 : 0];
    Fence fence = kInverterFences[which == 1 ? 1 : 0];
    // An inverter that refuses its identity block is fenced with input registers it answers: the
    // function and the counts stay, so no reader's answer can look like the fence's.
    if (id >= 0 && id < kIdCount) {
        const Step& s = step_[static_cast<std::size_t>(id)];
        if (s.fenceRefused && s.inputStart > 0)
            fence.reg = s.inputStart;
    }
    return fence;
}

void Modbus::NoteFenceRefused(std::uint8_t id, int which, const std::uint8_t* bytes, int n, bool anyAddress)
{
    const Fence fence = FenceOf(id, which);
    for (int i = 0; i + 5 <= n; ++i) {
        const std::uint8_t* b = bytes + i;
        if ((anyAddress || b[0] == id) && b[1] == (fence.fc | 0x80) && CheckCrc(b, 5) == 1) {
            step_[id].fenceRefused = true;
            return;
        }
    }
}

bool Modbus::AnswersFence(const Fence& fence, int id, const std::uint8_t* bytes, int n, bool anyAddress)
{
    // The whole read, never an exception: an exception to the fence looks like one to any read
    // of its function.
    return bytes && n == 2 * fence.count + 5 && (anyAddress || bytes[0] == id) && bytes[1] == fence.fc
           && bytes[2] == 2 * fence.count && CheckCrc(bytes, n) == 1;
}

void Modbus::BuildFenceFrame(const Fence& fence, std::uint8_t id)
{
    const int keep = AddressOverride;
    AddressOverride = id;
    BuildRtuFrame(fence.reg, fence.count, fence.fc);
    AddressOverride = keep;
}

std::uint8_t Modbus::RequestedDevice() const
{
    return StxRequestSent() ? Com.TxBuffer[2] : Com.TxBuffer[0];
}

void Modbus::ForgetLateReplies()
{
    settleDue_ = false;
    missedLength_ = 0;
    missedData_ = false;
    missedClean_ = false;
    missedHeard_ = false;
    againPermitted_ = false;
    sinceMissMs_ = 0;
    for (Step& s : step_)
        s = Step{};
    wifiClosesAfterAnswer_ = false;
    wifiAnsweredOnConnection_ = false;
    handedOver_ = HandedOver{};
}

int Modbus::ListenSerial(int budgetMs, const Holds& answer, bool untilAnswer, Heard& heard, const Holds& also)
{
    heard = Heard{};
    const int limit = std::max(budgetMs + 2 * kPollMs, kSettleMaxMs);
    bool quiet = true;
    while (heard.waitedMs < limit) {
        if (heard.waitedMs >= budgetMs && heard.waitedMs > 0 && (heard.bytes.empty() || (untilAnswer && quiet)))
            break;
        DelayPumped(kPollMs);
        heard.waitedMs += kPollMs;
        if (Com.ReadAvailable() != 0)
            return 1;
        quiet = Com.RxCount == 0;
        if (quiet) {
            if (!heard.bytes.empty() && !untilAnswer)
                break;   // what came has been followed by a quiet poll
            continue;
        }
        heard.bytes.insert(heard.bytes.end(), Com.RxBuffer, Com.RxBuffer + Com.RxCount);
        if (heard.bytes.size() > Heard::kHeardMax)
            heard.bytes.erase(heard.bytes.begin(), heard.bytes.end() - static_cast<std::ptrdiff_t>(Heard::kHeardMax));
        const int n = static_cast<int>(heard.bytes.size());
        if (heard.alsoAtMs < 0 && also && also(heard.bytes.data(), n))
            heard.alsoAtMs = heard.waitedMs;
        if (heard.answerAtMs < 0 && answer && answer(heard.bytes.data(), n)) {
            heard.answerAtMs = heard.waitedMs;
            if (untilAnswer)
                break;
        }
    }
    return 0;
}

void Modbus::Sent(std::uint8_t id, int which)
{
    Step& s = step_[id];
    ++seq_;
    handedOver_.pending = false;
    if (which < 0)
        return;
    s.fences.push_back({seq_, which, 0});
    s.quiet = true;
}

void Modbus::OutOfStepAfterMiss(std::uint8_t id)
{
    Step& s = step_[id];
    s.disturbedSeq = seq_;
    if (!s.outOfStep) {
        s.outOfStep = true;
        s.missedSeq = seq_;
        s.heard = false;
        s.unanswered = 0;
    }
    s.inTime = 0;
}

void Modbus::NoteMissed(std::uint8_t id)
{
    OutOfStepAfterMiss(id);
    settleDue_ = true;
    missedId_ = id;
    missedData_ = true;
    missedHeard_ = false;
    missedLength_ = std::min<int>(TxLength, static_cast<int>(sizeof missedHead_));
    std::memcpy(missedHead_, Com.TxBuffer, static_cast<std::size_t>(missedLength_));
    // Nothing of the device in the wait (silence, or another device's whole reply): the missed
    // request's answer is the one thing of it that may still come.
    bool clean = ReplyLength == 0;
    if (!clean && !StxRequestSent() && ReplyLength >= 4)
        clean = Reply[0] != id && CheckCrc(Reply, ReplyLength) == 1;
    missedClean_ = clean;
    sinceMissMs_ = 0;
}

void Modbus::SettleAfterUnansweredFence(std::uint8_t id)
{
    settleDue_ = true;
    missedId_ = id;
    missedData_ = false;
    missedClean_ = false;
    missedHeard_ = false;
    sinceMissMs_ = 0;
}

bool Modbus::HeardFence(std::uint8_t id, int which)
{
    Step& s = step_[id];
    const auto it = std::find_if(s.fences.begin(), s.fences.end(), [which](const Step::Sent& f) { return f.which == which; });
    if (it == s.fences.end())
        return !s.outOfStep;   // an answer to a fence taken as lost
    // In order: whatever was asked before it has been answered or lost.
    const std::uint64_t seq = it->seq;
    s.fences.erase(s.fences.begin(), it + 1);
    if (s.outOfStep && seq > s.missedSeq)
        BackInStep(id);
    return !s.outOfStep;
}

bool Modbus::ScanFences(std::uint8_t id, const std::uint8_t* bytes, int n, int& from, bool anyAddress)
{
    const Fence f[2] = {FenceOf(id, 0), FenceOf(id, 1)};
    const int length[2] = {2 * f[0].count + 5, 2 * f[1].count + 5};
    const int shortest = std::min(length[0], length[1]), longest = std::max(length[0], length[1]);
    int i = std::clamp(from, 0, n);
    int undecided = -1;   // the first place where the longer answer may still be arriving
    bool inStep = !step_[id].outOfStep;
    while (i + shortest <= n) {
        int taken = 0;
        for (int w = 0; w < 2 && taken == 0; ++w)
            if (i + length[w] <= n && AnswersFence(f[w], id, bytes + i, length[w], anyAddress)) {
                inStep = HeardFence(id, w);
                taken = length[w];
            }
        if (taken > 0) {
            i += taken;
            undecided = -1;
            continue;
        }
        if (undecided < 0 && i + longest > n)
            undecided = i;
        ++i;
    }
    from = undecided >= 0 ? undecided : i;
    return inStep;
}

void Modbus::Listened(std::uint8_t id, int ms)
{
    Step& s = step_[id];
    for (Step::Sent& f : s.fences)
        f.ageMs += ms;
    s.fences.erase(std::remove_if(s.fences.begin(), s.fences.end(), [](const Step::Sent& f) { return f.ageMs >= kFenceForgetMs; }),
                   s.fences.end());
}

void Modbus::BackInStep(std::uint8_t id)
{
    Step& s = step_[id];
    s.outOfStep = false;
    s.silent = false;
    s.heard = false;
    s.late = false;
    s.unanswered = 0;
    if (s.told) {
        s.told = false;
        Host().SetStatusPanel(0, QString());
        AppendCommLine(QStringLiteral("ID %1 answers in step again").arg(id));
    }
}

void Modbus::AnsweredInTime(std::uint8_t id)
{
    Step& s = step_[id];
    // In order: every fence sent before the request just answered was answered or lost.
    s.fences.clear();
    s.silent = false;
    s.everAnswered = true;
    s.askedAgainInVain = false;
    // Input registers it holds, for a fence of its own should it refuse its identity block.
    if (TxLength == 8 && Com.TxBuffer[1] == 4 && ReplyBringsData()) {
        const int start = (Com.TxBuffer[2] << 8 | Com.TxBuffer[3]) + 1;
        const int count = Com.TxBuffer[4] << 8 | Com.TxBuffer[5];
        if (count >= kInverterFences[1].count && start != kInverterFences[0].reg)
            s.inputStart = start;
    }
    // A device that has answered in time for a while pays no more for its past lateness.
    if (++s.inTime >= kInTimeToForget)
        s.settleMs = kLateReplyMs;
}

void Modbus::LearnLateness(std::uint8_t id, int lateMs)
{
    Step& s = step_[id];
    s.settleMs = std::clamp(std::max(s.settleMs, lateMs), kLateReplyMs, kLearnedSettleMaxMs);
}

bool Modbus::FenceDue(std::uint8_t id)
{
    Step& s = step_[id];
    const auto newest = std::find_if(s.fences.rbegin(), s.fences.rend(), [&s](const Step::Sent& f) { return f.seq > s.missedSeq; });
    if (newest == s.fences.rend())
        return true;   // none sent since the miss
    if (!s.heard)
        return newest->ageMs >= kResyncWaitMs;   // never heard since: it may have been off
    if (s.quiet && newest->ageMs < kFenceGiveUpMs)
        return false;   // its answer may still come after what it is answering now
    // Heard, but not its fence's answer: the fence may have been lost while it talked. One that
    // keeps talking without answering is told in the window.
    if (!s.quiet && ++s.unanswered >= kOutOfStepToldAfter)
        TellOutOfStep(id);
    return true;
}

void Modbus::TellOutOfStep(std::uint8_t id)
{
    Step& s = step_[id];
    if (!s.told) {
        // Each fence by its own function, register and count: the meter's two read different
        // registers, and an inverter's may have moved to the input registers it answers.
        const auto named = [this, id](int which) {
            const Fence fence = FenceOf(id, which);
            return Host()
                .Tr(fence.fc == 4 ? QStringLiteral("input %1 x%2") : QStringLiteral("holding %1 x%2"))
                .arg(fence.reg)
                .arg(fence.count);
        };
        AppendCommLine(Host()
                           .Tr(QStringLiteral("Error - ID %1 out of step: it answers no resync read (%2 or %3), its replies are not taken"))
                           .arg(QString::number(id), named(0), named(1)));
    }
    s.told = true;
    Host().SetStatusPanel(0, Host().Tr(QStringLiteral("ID %1 out of step: its replies are not taken")).arg(id));
}

int Modbus::SettleSerial(bool& firstSilence)
{
    firstSilence = false;
    if (!settleDue_)
        return 0;
    settleDue_ = false;
    const std::uint8_t id = missedId_;
    Step& s = step_[id];
    const std::uint8_t* head = missedHead_;
    const int length = missedLength_;
    const bool data = missedData_;
    bool heardMissed = false;
    int scanned = 0;
    // The missed request's own answer, and any answer to a fence of the device.
    Holds missed = [&](const std::uint8_t* bytes, int n) {
        ScanFences(id, bytes, n, scanned, false);
        if (data && !heardMissed && HoldsAnswer(head, length, bytes, n))
            heardMissed = true;
        return heardMissed;
    };
    Heard heard;
    if (ListenSerial(s.silent ? 0 : s.settleMs, missed, false, heard) != 0)
        return 1;
    LookForLateEcho(heard.bytes.data(), static_cast<int>(heard.bytes.size()));
    sinceMissMs_ = heard.waitedMs;
    Listened(id, heard.waitedMs);
    if (!heard.bytes.empty()) {
        s.quiet = false;
        if (s.outOfStep)
            s.heard = true;
    }
    againPermitted_ = false;
    if (heardMissed) {
        missedHeard_ = true;
        LearnLateness(id, heard.answerAtMs + kPollMs);
        // A line of the missed read's shape may be its late answer or a copy of an answer the
        // device gave before: it says nothing of what else may be on its way, and only a fence's
        // answer puts the device in step. When the read was the one thing asked of the device
        // since it was last in step, the same read may be asked again before the fence: whatever
        // answers it can only hold that read's registers. The fence after it may come as late.
        if (missedClean_ && s.outOfStep && s.missedSeq == seq_) {
            s.late = true;
            if (IsRead(head, length)) {
                againPermitted_ = true;
                std::memcpy(againHead_, head, sizeof againHead_);
            }
        }
    }
    // After a data request's miss, a device heard to be silent only now may be late instead.
    firstSilence = data && heard.bytes.empty() && !s.silent;
    s.silent = heard.bytes.empty();
    return 0;
}

int Modbus::FenceSerial(std::uint8_t id, bool firstSilence)
{
    Step& s = step_[id];
    KeepRequest keep(*this);
    // A device found silent only now may be late rather than silent: the fence's answer, which
    // comes after its late one, is awaited as long as a late one is learned. Otherwise briefly.
    int budget = firstSilence ? std::max(kResyncWaitMs, kLearnedSettleMaxMs - sinceMissMs_) : kResyncWaitMs;
    int which = -1;
    // Heard since its miss, before any fence went out: it is busy or late rather than silent.
    const bool talking = s.heard && std::none_of(s.fences.begin(), s.fences.end(), [&s](const Step::Sent& f) { return f.seq > s.missedSeq; });
    if (FenceDue(id)) {
        which = s.next;
        s.next = 1 - s.next;
        const Fence fence = FenceOf(id, which);
        BuildFenceFrame(fence, id);
        if (SendSerial() != 0)
            return 1;
        Sent(id, which);
        // At least the wait a read of its length has.
        const int fenceWaitMs = 2 * fence.count + 5 <= 20 ? 6 * kPollMs : 10 * kPollMs;
        if (firstSilence)
            budget = std::max(budget, fenceWaitMs);
        // A device just heard answering late, or talking since its miss, answers its fence after
        // what it is saying: as late.
        if (s.late || talking)
            budget = std::max(budget, fenceWaitMs + s.settleMs);
    } else {
        // Only listened to: nothing goes out, and what came meanwhile is looked at.
        ClearReply();
    }
    // The missed read's late answer, when it comes here, tells how late the device is.
    const bool lookForMissed = missedData_ && missedId_ == id && !missedHeard_;
    const std::uint8_t* head = missedHead_;
    const int length = missedLength_;
    int scanned = 0;
    Holds answer = [&](const std::uint8_t* bytes, int n) { return ScanFences(id, bytes, n, scanned, false); };
    Holds missed;
    if (lookForMissed)
        missed = [&](const std::uint8_t* bytes, int n) { return HoldsAnswer(head, length, bytes, n); };
    Heard heard;
    if (ListenSerial(budget, answer, true, heard, missed) != 0)
        return 1;
    LookForLateEcho(heard.bytes.data(), static_cast<int>(heard.bytes.size()));
    Listened(id, heard.waitedMs);
    if (!heard.bytes.empty()) {
        s.silent = false;
        s.quiet = false;
        if (s.outOfStep)
            s.heard = true;
    }
    if (heard.alsoAtMs >= 0) {
        missedHeard_ = true;
        LearnLateness(id, sinceMissMs_ + kSendPauseMs + heard.alsoAtMs + 2 * kPollMs);
    }
    if (!s.outOfStep)
        return 0;
    if (which >= 0)
        NoteFenceRefused(id, which, heard.bytes.data(), static_cast<int>(heard.bytes.size()), false);
    // Not in step yet: the request is not sent, and the exchange ends as one whose reply did not
    // come (or brought nothing usable, when something was heard). A fence's answer may still
    // come while the line settles.
    if (s.told)
        TellOutOfStep(id);
    SettleAfterUnansweredFence(id);
    ClearReply();
    if (!heard.bytes.empty()) {
        ReplyLength = static_cast<std::int32_t>(std::min<std::size_t>(heard.bytes.size(), kReplySize));
        std::memcpy(Reply, heard.bytes.data(), static_cast<std::size_t>(ReplyLength));
        ReplyOk = 0;
    }
    return 0;
}

int Modbus::ExchangeInStep(std::uint8_t id, bool firstSilence, bool& sent)
{
    sent = false;
    // The read asked again after its late answer was heard in the settle goes out as it is.
    const bool again = againPermitted_ && step_[id].outOfStep && TxLength == 8
                       && std::memcmp(Com.TxBuffer, againHead_, sizeof againHead_) == 0;
    againPermitted_ = false;
    if (step_[id].outOfStep && !again) {
        if (FenceSerial(id, firstSilence) != 0)
            return 1;
        if (step_[id].outOfStep)
            return 0;
    }
    sent = true;
    exchangeSentUs_ = vcl::Time().NowUs();
    if (ExchangeSerial() != 0)
        return 1;
    Sent(id);
    // Its own answer may still come after the one it is given: a fence sent after it decides.
    if (again) {
        Step& s = step_[id];
        s.missedSeq = seq_;
        s.heard = false;
        s.unanswered = 0;
    }
    // Bytes already behind the reply when its wait ended came after it: it may be an earlier
    // request's answer, and is not taken (a device that answers in time leaves nothing behind).
    if (ReplyOk == 1 && LinkType == LinkRs485 && FollowedOnSerial(id))
        NotTakenForWhatFollowed(id);
    if (ReplyOk == 1) {
        AnsweredInTime(id);
        return 0;
    }
    // A write's lone copy on a line that echoes is no miss until its read-back says so.
    if (LoneCopyOfWrite())
        return ReadWriteBack(id);
    NoteMissed(id);
    return 0;
}

bool Modbus::LoneCopyOfWrite() const
{
    return LinkType == LinkRs485 && Com.Echo() == Tcomm::EchoLine::Echoes && TxLength == 8 && Com.TxBuffer[0] != 0
           && (Com.TxBuffer[1] == 5 || Com.TxBuffer[1] == 6) && ReplyLength == 0 && Com.CopySetAside();
}

namespace {

// Whether a word of a clock of whole seconds, written `written` and read back `read` elapsedUs
// after the write went out, may be the written one ticked on: the seconds tick at most once more
// than the whole seconds elapsed, and the high word at most once.
bool ClockTickedOn(bool highWord, int written, int read, std::int64_t elapsedUs)
{
    const int ahead = (read - written) & 0xFFFF;
    return ahead <= (highWord ? 1 : elapsedUs / 1000000 + 1);
}

} // namespace

int Modbus::ReadWriteBack(std::uint8_t id)
{
    KeepRequest keep(*this);
    const std::int64_t writtenUs = exchangeSentUs_;
    std::memcpy(readBack_.write, Com.TxBuffer, sizeof readBack_.write);
    const std::uint8_t* w = readBack_.write;
    const bool coil = w[1] == 5;
    const int reg = (w[2] << 8 | w[3]) + 1;
    const int value = w[4] << 8 | w[5];
    const int address = AddressOverride;
    AddressOverride = id;
    BuildRtuFrame(reg, 1, coil ? 1 : 3);
    AddressOverride = address;
    bool sent = false;
    if (ExchangeInStep(id, false, sent) != 0)
        return 1;
    if (ReplyOk != 1) {
        // Out of step now, as after any miss; the write's own answer may be among what came.
        readBack_.result = ReadBack::Missed;
        readBack_.heard.assign(Reply, Reply + std::max(0, ReplyLength));
        ClearReply();
        return 0;
    }
    const int read = ReplyLength == 7 ? Reply[3] << 8 | Reply[4] : -1;
    // A clock's word is compared as a clock: it may have ticked on since its write.
    const bool clockWord = !coil && reg != 0 && (reg == ClockRegisters[0] || reg == ClockRegisters[1]);
    const bool wordShows =
        read == value || (clockWord && ClockTickedOn(reg == ClockRegisters[0], value, read, vcl::Time().NowUs() - writtenUs));
    const bool shows = ReplyBringsData()
                       && (coil ? ReplyLength == 6 && Reply[2] == 1 && (Reply[3] & 1) == (value == 0xFF00 ? 1 : 0)
                                : ReplyLength == 7 && wordShows);
    ClearReply();
    if (!shows) {
        readBack_.result = ReadBack::Differs;
        AppendCommLine(Host().Tr(QStringLiteral("ID %1: register %2 reads back otherwise after its write: not confirmed")).arg(id).arg(reg));
        return 0;
    }
    // The inverter holds the word: the copy was its answer (or the word was there already).
    readBack_.result = ReadBack::Shows;
    std::memcpy(Reply, w, sizeof readBack_.write);
    ReplyLength = static_cast<std::int32_t>(sizeof readBack_.write);
    ReplyOk = 1;
    return 0;
}

int Modbus::TransactSerial()
{
    const std::uint8_t id = RequestedDevice();
    bool firstSilence = false;
    // With no settle due, the pause before the request is made first: what comes on the line
    // by its end came after the exchange before, which is then withdrawn, and a device found out
    // of step so answers its fence before the request goes out.
    if (!settleDue_) {
        DelayPumped(kSendPauseMs);
        pausedBeforeSend_ = true;
        if (StrayOnSerial())
            StrayBytesFound();
    }
    if (SettleSerial(firstSilence) != 0)
        return 1;
    const bool read = IsRead(Com.TxBuffer, TxLength) && AsksAgain(id);
    bool sent = false;
    const int failed = ExchangeInStep(id, firstSilence, sent);
    pausedBeforeSend_ = false;   // a device only listened to sent nothing
    if (failed != 0)
        return 1;
    if (!sent || ReplyOk == 1 || !read)
        return 0;
    // A read that missed is asked again, once: at once when its line was heard in the settle,
    // otherwise when the device is back in step, unless the read asked again before it missed as
    // well. A device late in a fixed rhythm is so not always missed on the same reads. Until
    // then the miss stands.
    std::vector<std::uint8_t> missed(Reply, Reply + std::max(0, ReplyLength));
    if (SettleSerial(firstSilence) != 0)
        return 1;
    if (!againPermitted_ && step_[id].askedAgainInVain)
        return 0;
    if (ExchangeInStep(id, firstSilence, sent) != 0)
        return 1;
    if (sent && ReplyOk != 1)
        step_[id].askedAgainInVain = true;
    if (!sent)
        PutBackReply(missed);
    return 0;
}

void Modbus::LookForLateEcho(const std::uint8_t* bytes, int n)
{
    if (!lateEcho_.looking || lateEcho_.heard || n <= 0)
        return;
    constexpr int kEcho = static_cast<int>(sizeof lateEcho_.bytes);
    std::vector<std::uint8_t>& seen = lateEcho_.tail;
    seen.insert(seen.end(), bytes, bytes + n);
    lateEcho_.heard = std::search(seen.begin(), seen.end(), lateEcho_.bytes, lateEcho_.bytes + kEcho) != seen.end();
    // An echo split between two waits is found across them.
    if (seen.size() > static_cast<std::size_t>(kEcho - 1))
        seen.erase(seen.begin(), seen.end() - (kEcho - 1));
}

bool Modbus::HeardLateEcho()
{
    // Only for a write of the last Request that brought no usable reply in its wait.
    if (busy_ || Stopped() || lastRefused_ || ReplyOk == 1 || TxLength != 8 || Com.TxBuffer[0] == 0
        || (Com.TxBuffer[1] != 5 && Com.TxBuffer[1] != 6) || (LinkType != LinkRs485 && LinkType != LinkWifi))
        return false;
    const std::uint8_t id = RequestedDevice();
    // Its lone copy on a line that echoes was read back, and the read-back missed: the write's
    // answer, should it come late, comes in that wait or in the settle after it.
    const bool readBackMissed = LinkType == LinkRs485 && readBack_.result == ReadBack::Missed
                                && std::memcmp(readBack_.write, Com.TxBuffer, 8) == 0;
    if (readBackMissed) {
        if (!settleDue_ || missedId_ != id)
            return false;
    } else if (LinkType == LinkRs485) {
        // The write went out and missed (one that was not sent, its device out of step, left
        // no write of it to be looked for).
        if (!settleDue_ || !missedData_ || missedId_ != id || missedLength_ != 8
            || std::memcmp(missedHead_, Com.TxBuffer, 8) != 0)
            return false;
    } else if (tcpMissedSeq_ != seq_ || !step_[id].outOfStep) {
        return false;
    }
    struct Busy {
        Modbus& m;
        explicit Busy(Modbus& link) : m(link) { m.busy_ = true; }
        ~Busy() { m.busy_ = false; m.lateEcho_ = LateEcho{}; }
    } busy(*this);
    const std::vector<std::uint8_t> reply(Reply, Reply + std::max(0, ReplyLength));
    const std::uint8_t ok = ReplyOk;
    lateEcho_ = LateEcho{};
    std::memcpy(lateEcho_.bytes, Com.TxBuffer, sizeof lateEcho_.bytes);
    lateEcho_.looking = true;
    // What came at the end of the write's own wait may be the echo's start; a whole copy of the
    // request there (a line that repeats what is sent) is no echo heard late.
    const std::size_t keep = std::min(reply.size(), sizeof lateEcho_.bytes - 1);
    lateEcho_.tail.assign(reply.end() - static_cast<std::ptrdiff_t>(keep), reply.end());
    // The adapter's copy of the write came in its own wait: a copy in the read-back's is the
    // inverter's answer.
    if (readBackMissed)
        LookForLateEcho(readBack_.heard.data(), static_cast<int>(readBack_.heard.size()));
    int failed = 0;
    if (LinkType == LinkRs485) {
        // The settle that would come before the next request, now; then, should the device stay
        // out of step, its fence, whose answer comes after the echo.
        bool firstSilence = false;
        failed = SettleSerial(firstSilence);
        if (failed == 0 && !lateEcho_.heard && step_[id].outOfStep)
            failed = FenceSerial(id, firstSilence);
    } else {
        FenceTcpForEcho(id);
    }
    const bool heard = lateEcho_.heard;
    PutBackReply(reply);
    ReplyOk = ok;
    // A stop that came meanwhile kept the fence from going out; only a failed port is a link lost.
    if (failed != 0 && !Stopped())
        LinkFailedUnderWork();
    if (heard)
        AppendCommLine(Host().Tr(QStringLiteral("ID %1 took its write late (its echo came after the wait)")).arg(id));
    return heard;
}
