// Late replies on the serial link: when a reply may answer an earlier request, and how the link
// learns that nothing of an inverter is on its way any more.
//
// An inverter answers its requests one after the other, each at most once, and a reply says only
// who sent it, the function and how many bytes follow: a read's answer cannot be told from
// another read's of the same length. So a reply is taken only from an inverter with nothing else
// on its way ("in step"). An inverter is in step while every request it was sent was answered
// in its wait. After a miss its late answer may still come, at any lateness:
// - the line is left to settle (kLateReplyMs, or as long as the inverter has shown itself late):
//   the missed request's answer heard there ends the matter, and the inverter is in step again;
// - heard nothing, the inverter is in doubt: before anything else is asked of it, it is sent the
//   scan's product-ID request, whose answer no Modbus or STX reply resembles. That answer, when
//   it comes, comes after every answer to what was asked before it; the inverter is in step
//   again and the request goes out. Until then nothing else is asked of it (the request ends as
//   an exchange without a reply), so only such requests can be on their way, and the answer to
//   any of them will do.
// docs/late-replies.md has the table of what arrives in which wait.
#include "link/Modbus.h"

#include "common/Waits.h"
#include "link/LinkHost.h"
#include "vcl/Services.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPollMs = 40;

bool IsStxHead(const std::uint8_t* asked, int askedLength)
{
    return askedLength == 9 && asked[0] == 0x02 && asked[8] == 0x03;
}

bool IsBootHead(const std::uint8_t* asked, int askedLength)
{
    return askedLength == 8 && asked[1] == 0x00 && asked[2] == 0xFF && asked[3] == 0xFF;
}

} // namespace

bool Modbus::HoldsAnswer(const std::uint8_t* asked, int askedLength, const std::uint8_t* bytes, int n)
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
                if (l <= rest && ReplyFits(asked, Frame::BootLoader, b, l, false))
                    return true;
            continue;
        }
        // A Modbus reply: an exception, a read of the count asked, a coil read by its byte count,
        // a write's echo.
        const int count = asked[4] << 8 | asked[5];
        for (int l : {5, 2 * count + 5, b[2] + 5, 8})
            if (l <= rest && ReplyFits(asked, Frame::Modbus, b, l, false))
                return true;
    }
    return false;
}

void Modbus::ForgetLateReplies()
{
    settleDue_ = false;
    silentSettle_ = false;
    missedLength_ = 0;
    missedAnswered_ = false;
    sinceMissMs_ = 0;
    std::fill(std::begin(inDoubt_), std::end(inDoubt_), false);
    std::fill(std::begin(answersProductId_), std::end(answersProductId_), false);
    settleMs_ = kLateReplyMs;
}

int Modbus::ListenSerial(int budgetMs, const std::uint8_t* asked, int askedLength, bool untilAnswer, Heard& heard,
                         const std::uint8_t* also, int alsoLength)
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
        if (heard.alsoAtMs < 0 && HoldsAnswer(also, alsoLength, heard.bytes.data(), n))
            heard.alsoAtMs = heard.waitedMs;
        if (heard.answerAtMs < 0 && HoldsAnswer(asked, askedLength, heard.bytes.data(), n)) {
            heard.answerAtMs = heard.waitedMs;
            if (untilAnswer)
                break;
        }
    }
    return 0;
}

void Modbus::NoteMissed(bool answeredInWindow)
{
    settleDue_ = true;
    missedLength_ = std::min<int>(TxLength, static_cast<int>(sizeof missedHead_));
    std::memcpy(missedHead_, Com.TxBuffer, static_cast<std::size_t>(missedLength_));
    missedAnswered_ = answeredInWindow;
    sinceMissMs_ = 0;
}

int Modbus::Resync(std::uint8_t id, int budgetMs)
{
    // The request waits in TxBuffer while the product-ID request takes its place.
    std::uint8_t request[Tcomm::kTxBufferSize < 16 ? Tcomm::kTxBufferSize : 16];
    const int requestLength = std::min<int>(TxLength, static_cast<int>(sizeof request));
    std::memcpy(request, Com.TxBuffer, static_cast<std::size_t>(requestLength));
    struct Restore {
        Modbus& m;
        const std::uint8_t* bytes;
        int length;
        ~Restore()
        {
            std::memcpy(m.Com.TxBuffer, bytes, static_cast<std::size_t>(length));
            m.TxLength = length;
        }
    } restore{*this, request, requestLength};

    const bool missedData = missedLength_ > 0 && !IsBootHead(missedHead_, missedLength_);
    BuildProductIdFrame(id);
    if (SendSerial() != 0)
        return 1;
    Heard heard;
    const bool missedOwn = missedData && missedHead_[IsStxHead(missedHead_, missedLength_) ? 2 : 0] == id;
    if (ListenSerial(budgetMs, Com.TxBuffer, TxLength, true, heard, missedOwn ? missedHead_ : nullptr, missedLength_) != 0)
        return 1;
    if (missedData && heard.alsoAtMs >= 0) {
        // The missed request's answer came while the product ID was awaited: the inverter is
        // this late, and the settle after its next miss waits that long.
        const int late = sinceMissMs_ + 30 + heard.alsoAtMs + 2 * kPollMs;
        settleMs_ = std::clamp(std::max(settleMs_, late), kLateReplyMs, kLearnedSettleMaxMs);
    }
    if (heard.alsoAtMs >= 0)
        silentSettle_ = false;   // late, not silent: the next miss is settled in full
    if (heard.answerAtMs >= 0) {
        inDoubt_[id] = false;
        answersProductId_[id] = true;
        return 0;
    }
    // Not in step yet: the request is not sent, and the exchange ends as one whose reply did not
    // come (or brought nothing usable, when something else was heard).
    NoteMissed(false);
    if (!heard.bytes.empty()) {
        ReplyLength = static_cast<std::int32_t>(std::min<std::size_t>(heard.bytes.size(), kReplySize));
        std::memcpy(Reply, heard.bytes.data(), static_cast<std::size_t>(ReplyLength));
        ReplyOk = 0;
    }
    return 0;
}

int Modbus::TransactSerial()
{
    const std::uint8_t id = StxRequestSent() ? Com.TxBuffer[2] : Com.TxBuffer[0];
    bool firstSilence = false;
    if (settleDue_) {
        settleDue_ = false;
        Heard heard;
        if (ListenSerial(silentSettle_ ? 0 : settleMs_, missedHead_, missedLength_, false, heard) != 0)
            return 1;
        sinceMissMs_ = heard.waitedMs;
        const std::uint8_t missedId = missedHead_[IsStxHead(missedHead_, missedLength_) ? 2 : 0];
        if (heard.answerAtMs >= 0)
            inDoubt_[missedId] = false;   // the one request it had on its way was answered
        else if (!missedAnswered_)
            inDoubt_[missedId] = true;
        firstSilence = heard.bytes.empty() && !silentSettle_;
        silentSettle_ = heard.bytes.empty();
    }
    // A device that has never answered the product-ID request (the power meter, an ID nobody
    // scanned) cannot be put back in step by it: it is trusted again once the settle is over,
    // so its late replies are told only as far as the settle reaches.
    if (inDoubt_[id] && IdFound[id] != id && !answersProductId_[id])
        inDoubt_[id] = false;
    if (inDoubt_[id]) {
        // An inverter found silent only now may be late rather than silent: its answers are
        // awaited as long as a late one is. One known silent is asked briefly.
        if (Resync(id, firstSilence ? settleMs_ : kResyncWaitMs) != 0)
            return 1;
        if (inDoubt_[id])
            return 0;
    }
    if (ExchangeSerial() != 0)
        return 1;
    if (ReplyOk == 1) {
        silentSettle_ = false;
        return 0;
    }
    // Whether the inverter asked did answer in the wait, though not usably (its own address and a
    // good check, but another function or length): then nothing of it is still on its way.
    const bool own = ReplyLength > 0
                     && (StxRequestSent() ? CheckStx(Reply, ReplyLength) == 1
                                          : Reply[0] == id && CheckReplyCrc() == 1);
    NoteMissed(own);
    return 0;
}
