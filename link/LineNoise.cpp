// Line noise after replies. Many RS-485 adapters put a byte (0x00 or 0xFF) on the line when a
// driver turns around, and a Wi-Fi module or a radio may pass such a byte on. A device's late
// answer or a copy of its reply begins with its address and the request's function (or its
// exception code): only such bytes, found after a reply, make that reply not taken (see
// LateReplies.cpp). Anything else is noise: dropped, counted, told in the log at most once a
// minute per device, and the device stays in step. A reply read together with noise ahead of it
// or behind it is taken out of the noise.
#include "link/Modbus.h"

#include "link/LinkHost.h"
#include "vcl/Services.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Noise ahead of a reply is at most this long: a whole frame of another device (five bytes at
// least) never passes for noise ahead of one of ours.
constexpr int kNoiseAheadMax = 4;

bool IsModbusHead(const std::uint8_t* frame, int length)
{
    const bool stx = length == 9 && frame[0] == 0x02 && frame[8] == 0x03;
    const bool boot = length == 8 && frame[1] == 0x00 && frame[2] == 0xFF && frame[3] == 0xFF;
    return !stx && !boot && frame[0] != 0;
}

// A frame whose check holds and whose length is its own: an exception's five bytes, a read's
// byte count, a write's eight. (A reply with 0x00 behind it passes the check as a frame one byte
// longer: the check alone does not tell where a frame ends.)
bool WholeFrame(const std::uint8_t* b, int n)
{
    if (n < 5 || Modbus::CheckCrc(b, n) != 1)
        return false;
    if (b[1] & 0x80)
        return n == 5;
    if (b[1] >= 1 && b[1] <= 4)
        return n == b[2] + 5;
    return n == 8;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

bool Modbus::AskedModbus() const
{
    // A radio frame is always a Modbus request (13 bytes, TxLength untouched).
    return LinkType == LinkSub1g ? Com.TxBuffer[0] != 0 : TxLength == 8 && IsModbusHead(Com.TxBuffer, TxLength);
}

void Modbus::NoteHeadSent()
{
    headSent_[0] = Com.TxBuffer[0];
    headSent_[1] = Com.TxBuffer[1];
    headSent_[2] = AskedModbus() ? 1 : 0;
}

bool Modbus::BeginsAsDevice(const std::uint8_t* head, const std::uint8_t* bytes, int n) const
{
    if (n < 2)
        return false;
    // The Wi-Fi module may answer for the inverter from an address of its own; the power meter
    // is told by its address.
    const bool anyAddress = LinkType == LinkWifi && head[0] != meterId_;
    const bool address = anyAddress ? (meterId_ < 0 || bytes[0] != meterId_) : bytes[0] == head[0];
    return address && (bytes[1] == head[1] || bytes[1] == (head[1] | 0x80));
}

Modbus::Following Modbus::JudgeFollowing(const std::uint8_t* head, const std::uint8_t* bytes, int n, bool moreMayCome) const
{
    if (n <= 0)
        return Following::Nothing;
    for (int k = 0; k <= kNoiseAheadMax && k + 2 <= n; ++k)
        if (BeginsAsDevice(head, bytes + k, n - k))
            return Following::Device;
    // A lone byte of its address at the end: the start of a copy, when more may still come.
    const std::uint8_t last[2] = {bytes[n - 1], head[1]};
    if (moreMayCome && n - 1 <= kNoiseAheadMax && BeginsAsDevice(head, last, 2))
        return Following::Undecided;
    return Following::Noise;
}

void Modbus::DropNoise(std::uint8_t id, int n)
{
    if (n <= 0)
        return;
    NoiseBytes += n;
    NoiseTold& told = noise_[id];
    told.untold += n;
    const std::int64_t now = vcl::Time().NowMs();
    if (told.atMs >= 0 && now - told.atMs < kNoiseToldEveryMs)
        return;
    told.atMs = now;
    AppendCommLine(Host().Tr(QStringLiteral("ID %1: line noise after its replies: %2 bytes dropped")).arg(id).arg(told.untold));
    told.untold = 0;
}

int Modbus::WholeReplyWithin(const std::uint8_t* bytes, int n, int& at, bool anyFrame) const
{
    at = 0;
    const std::uint8_t* asked = Com.TxBuffer;
    const int count = asked[4] << 8 | asked[5];
    for (int k = 0; k <= kNoiseAheadMax && k + 5 <= n; ++k) {
        const std::uint8_t* b = bytes + k;
        const int rest = n - k;
        for (int length : {5, b[2] + 5, 2 * count + 5, 8}) {
            if (length > rest)
                continue;
            const bool whole = WholeFrame(b, length) && (anyFrame || FitsRequest(b, length));
            if (whole) {
                at = k;
                return length;
            }
        }
        // Something that begins as the device's reply is not passed over as noise.
        if (BeginsAsDevice(asked, b, rest))
            break;
    }
    return 0;
}

int Modbus::CutNoise(std::uint8_t* bytes, int& n, bool anyFrame) const
{
    if (!bytes || n <= 0 || !AskedModbus())
        return 0;
    if (WholeFrame(bytes, n) && (anyFrame || FitsRequest(bytes, n)))
        return 0;
    int at = 0;
    const int length = WholeReplyWithin(bytes, n, at, anyFrame);
    if (length == 0)
        return 0;
    // What lies behind it may be a copy of it or another answer of the device: then the whole
    // is refused, as two replies run into each other are.
    const int behind = n - at - length;
    const std::uint8_t head[2] = {bytes[at], static_cast<std::uint8_t>(bytes[at + 1] & 0x7F)};
    if (behind > 0 && JudgeFollowing(anyFrame ? head : Com.TxBuffer, bytes + at + length, behind, false) != Following::Noise)
        return 0;
    std::memmove(bytes, bytes + at, static_cast<std::size_t>(length));
    n = length;
    return at + behind;
}

bool Modbus::TakeReplyOutOfNoise(std::uint8_t id)
{
    if (ReplyLength <= 0 || ReplyLength > kReplySize)
        return false;
    int n = ReplyLength;
    const int noise = CutNoise(Reply, n, false);
    if (noise == 0)
        return false;
    std::memset(Reply + n, 0, static_cast<std::size_t>(kReplySize - n));
    ReplyLength = n;
    DropNoise(id, noise);
    return true;
}

bool Modbus::TrimNoise(std::uint8_t id, std::vector<std::uint8_t>& bytes)
{
    int n = static_cast<int>(bytes.size());
    const int noise = CutNoise(bytes.data(), n, true);
    if (noise == 0)
        return false;
    bytes.resize(static_cast<std::size_t>(n));
    DropNoise(id, noise);
    return true;
}

bool Modbus::FollowedOnSerial(std::uint8_t id)
{
    const std::vector<std::uint8_t> bytes = Com.PeekWaiting();
    const int n = static_cast<int>(bytes.size());
    if (!AskedModbus())
        return n > 0;
    switch (JudgeFollowing(Com.TxBuffer, bytes.data(), n, true)) {
    case Following::Device:
        return true;
    case Following::Noise:
        Com.DropWaiting(n);
        DropNoise(id, n);
        return false;
    default:
        // Nothing, or the start of what may be a copy: the pause before the next request tells.
        return false;
    }
}

bool Modbus::StrayOnSerial()
{
    const std::vector<std::uint8_t> bytes = Com.PeekWaiting();
    const int n = static_cast<int>(bytes.size());
    if (n == 0)
        return false;
    if (headSent_[2] == 0 || JudgeFollowing(headSent_, bytes.data(), n, false) == Following::Device)
        return true;
    Com.DropWaiting(n);
    DropNoise(headSent_[0], n);
    return false;
}

bool Modbus::FollowedOnTcp(const std::uint8_t* head)
{
    const int slot = KivClient::kLinkSlot;
    std::uint8_t bytes[64];
    const int n = Tcp.Peek(slot, bytes, static_cast<int>(sizeof bytes));
    if (n == 0)
        return false;
    if (head[2] == 0 || JudgeFollowing(head, bytes, n, false) == Following::Device)
        return true;
    Tcp.Drain(slot);
    DropNoise(head[0], std::max(n, Tcp.Drained));
    Tcp.Drained = 0;
    return false;
}

bool Modbus::DrainedIsNoise(const std::uint8_t* bytes, int n) const
{
    return n > 0 && headSent_[2] != 0 && JudgeFollowing(headSent_, bytes, n, false) == Following::Noise;
}

int Modbus::ExpectedTcpBehindNoise(const std::uint8_t* bytes, int n) const
{
    const std::uint8_t* asked = Com.TxBuffer;
    // The length of the reply that begins at b: an exception has 5 bytes, a read announces its
    // byte count, a write is echoed.
    const auto expectedAt = [asked](const std::uint8_t* b, int rest) {
        if (rest >= 2 && (b[1] & 0x80))
            return 5;
        if (asked[1] == 1 || asked[1] == 3 || asked[1] == 4)
            return rest >= 3 ? b[2] + 5 : 0;
        return 8;
    };
    for (int k = 0; k <= kNoiseAheadMax && k + 2 <= n; ++k)
        if (BeginsAsDevice(asked, bytes + k, n - k)) {
            const int e = expectedAt(bytes + k, n - k);
            return e == 0 ? 0 : k + e;
        }
    // A byte of noise and a byte of its address: the reply may be beginning.
    const std::uint8_t last[2] = {n > 0 ? bytes[n - 1] : std::uint8_t{0}, asked[1]};
    if (n > 0 && n <= 2 && BeginsAsDevice(asked, last, 2))
        return 0;
    return n > 0 ? expectedAt(bytes, n) : 0;
}

bool Modbus::HoldsDeviceRadioLine(const std::uint8_t* head, const std::uint8_t* bytes, int n)
{
    static constexpr char kLine[] = "radio_rx";
    const std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(std::max(0, n)));
    bool device = false;
    int noise = 0;
    for (std::size_t at = text.find(kLine); at != std::string::npos; at = text.find(kLine, at + 1)) {
        // The payload: the hex token after the line's name.
        std::size_t from = at + sizeof kLine - 1;
        while (from < text.size() && text[from] == ' ')
            ++from;
        std::size_t to = from;
        while (to < text.size() && HexValue(text[to]) >= 0)
            ++to;
        std::vector<std::uint8_t> payload;
        for (std::size_t i = from; i + 1 < to; i += 2)
            payload.push_back(static_cast<std::uint8_t>(HexValue(text[i]) << 4 | HexValue(text[i + 1])));
        const bool whole = to > from && (to - from) % 2 == 0;
        if (!whole || head[2] == 0 || JudgeFollowing(head, payload.data(), static_cast<int>(payload.size()), false) == Following::Device) {
            device = true;
            continue;
        }
        noise += static_cast<int>(payload.size());
    }
    if (!device)
        DropNoise(head[0], noise);
    return device;
}

Modbus::ReplyVerdict Modbus::LastReplyVerdict() const
{
    if (ReplyBringsData())
        return ReplyVerdict::Data;
    const bool modbus = ModbusRequestSent();
    if (ReplyOk == 1 && modbus && ReplyLength == 5 && Reply[1] == (Com.TxBuffer[1] | 0x80))
        return ReplyVerdict::Refused;
    if (ReplyLength <= 0)
        return ReplyVerdict::NoAnswer;
    if (!modbus || CheckCrc(Reply, ReplyLength) != 1)
        return ReplyVerdict::Spoilt;
    if (LinkType != LinkWifi && Reply[0] != Com.TxBuffer[0])
        return ReplyVerdict::OtherDevice;
    if (!FitsRequest(Reply, ReplyLength)) {
        // Bytes heard while its fence went unanswered, the request not sent.
        const std::uint8_t id = RequestedDevice();
        return LinkType != LinkSub1g && step_[id].outOfStep ? ReplyVerdict::OutOfStep : ReplyVerdict::OtherShape;
    }
    return ReplyVerdict::FollowedByMore;
}

void Modbus::DropNoiseAheadOfFence(std::uint8_t id, const Fence& fence, std::vector<std::uint8_t>& heard, bool anyAddress)
{
    const int length = 2 * fence.count + 5;
    const int n = static_cast<int>(heard.size());
    for (int p = 1; p <= kNoiseAheadMax && p + length <= n; ++p) {
        if (!AnswersFence(fence, id, heard.data() + p, length, anyAddress))
            continue;
        // Noise to the request before it and to the fence alike.
        const std::uint8_t fenceHead[3] = {id, static_cast<std::uint8_t>(fence.fc), 1};
        if ((headSent_[2] == 0 || JudgeFollowing(headSent_, heard.data(), p, false) == Following::Noise)
            && JudgeFollowing(fenceHead, heard.data(), p, false) == Following::Noise) {
            heard.erase(heard.begin(), heard.begin() + p);
            DropNoise(id, p);
        }
        return;
    }
}
