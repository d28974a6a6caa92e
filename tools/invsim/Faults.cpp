/*
 * Turns fault texts into Fault records and applies them to Modbus exchanges. ParseFault strips
 * suffixes from the right ("/TIMES", then "%N", then "@REG") and splits the rest at colons into a
 * kind and up to two numbers. Per request, TakeFault picks the fault, counting every and times on
 * the list entry and drawing a time for ranged kinds from one fixed-seed generator shared under a
 * mutex. AnswerUnderFault then decides what the inverter answers, and DeliverReply how those bytes
 * leave through the caller's send and pause.
 */
#include "tools/invsim/Faults.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>

namespace invsim {

namespace {

// Base 0 also accepts "0x" hex and leading-zero octal; empty, signed-negative, above 1000000 or
// trailing text all fail, leaving v untouched.
bool ParseInt(const std::string& s, int& v)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(s.c_str(), &end, 0);
    if (errno || *end || n < 0 || n > 1000000)
        return false;
    v = static_cast<int>(n);
    return true;
}

constexpr int kDefaultRefuseMs = 1000;

} // namespace

bool ParseFault(const std::string& textIn, Fault& fault)
{
    std::string text = textIn;
    fault = Fault{};
    // "/N" at the end counts the replies the fault applies to ("crc/3", "delay:50/2").
    const auto slash = text.find('/');
    if (slash != std::string::npos) {
        if (!ParseInt(text.substr(slash + 1), fault.times) || fault.times == 0)
            return false;
        text = text.substr(0, slash);
    }
    // "%N": now and then, every Nth request.
    const auto percent = text.find('%');
    if (percent != std::string::npos) {
        if (!ParseInt(text.substr(percent + 1), fault.every) || fault.every == 0)
            return false;
        text = text.substr(0, percent);
    }
    // "@REG": only requests for that register ("exception:2@40963").
    const auto at = text.find('@');
    if (at != std::string::npos) {
        if (!ParseInt(text.substr(at + 1), fault.reg) || fault.reg == 0)
            return false;
        text = text.substr(0, at);
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "split:4:30" gives {"split", "4", "30"}; a trailing colon yields an empty part, which
    // ParseInt rejects.
    for (;;) {
        const auto colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    static const std::map<std::string, FaultKind> kinds{
        {"silence", FaultKind::Silence}, {"crc", FaultKind::BadCrc}, {"short", FaultKind::Short},
        {"split", FaultKind::Split}, {"delay", FaultKind::Delay}, {"otherid", FaultKind::OtherId},
        {"flood", FaultKind::Flood}, {"exception", FaultKind::Exception}, {"hangup", FaultKind::Hangup},
        {"late", FaultKind::Late}, {"otherfc", FaultKind::OtherFunction}, {"babble", FaultKind::Babble},
        {"repeat", FaultKind::Repeat}, {"idfirst", FaultKind::IdFirst}, {"noid", FaultKind::NoId},
        {"bridge", FaultKind::Bridge}, {"otherfirst", FaultKind::OtherFirst}, {"oneshot", FaultKind::OneShot},
        {"twice", FaultKind::Twice}, {"echo", FaultKind::Echo}, {"glitch", FaultKind::Glitch},
        {"busy", FaultKind::Busy}, {"previous", FaultKind::Previous},
        {"stale", FaultKind::Stale}, {"elsewhere", FaultKind::Elsewhere}};
    auto it = kinds.find(parts[0]);
    if (it == kinds.end() || parts.size() > 3)
        return false;
    fault.kind = it->second;
    if (parts.size() > 1 && !ParseInt(parts[1], fault.param))
        return false;
    if (parts.size() > 2 && !ParseInt(parts[2], fault.param2))
        return false;
    // ParseInt never yields a negative, so param < 0 means no number was given: "delay", "otherid"
    // and "otherfirst" need one.
    if ((fault.kind == FaultKind::Delay || fault.kind == FaultKind::OtherId || fault.kind == FaultKind::OtherFirst)
        && fault.param < 0)
        return false;
    // A range may not run backwards ("delay:50:40" fails); an equal bound passes and Drawn leaves
    // it unchanged.
    if ((fault.kind == FaultKind::Delay || fault.kind == FaultKind::Repeat || fault.kind == FaultKind::Twice)
        && fault.param2 >= 0 && fault.param2 < fault.param)
        return false;
    // Only the echo takes a number (every Nth request), and the glitch (its byte).
    const bool numberFits = (fault.kind == FaultKind::Echo && fault.param >= 1)
                            || (fault.kind == FaultKind::Glitch && fault.param >= 0 && fault.param <= 0xFF);
    // A device trait takes at most one number: "noid:1" and "glitch:300" fail, "echo:0" fails,
    // "glitch:0" passes.
    if (IsDeviceTrait(fault.kind) && (parts.size() > 2 || (parts.size() > 1 && !numberFits)))
        return false;
    return true;
}

bool IsDeviceTrait(FaultKind kind)
{
    return kind == FaultKind::IdFirst || kind == FaultKind::NoId || kind == FaultKind::Bridge || kind == FaultKind::OneShot
           || kind == FaultKind::Echo || kind == FaultKind::Glitch;
}

bool ParseModuleFault(const std::string& text, Fault& fault)
{
    // Prefix match: "refuse" becomes "hangup:1000", "refuse/2" becomes "hangup:1000/2", and
    // "refusex" or "refuse%2" fail.
    if (text.rfind("refuse", 0) == 0) {
        std::string rest = text.substr(6);
        // "refuse", "refuse:MS", "refuse/TIMES", "refuse:MS/TIMES"
        if (rest.empty() || rest[0] == '/')
            rest = ":" + std::to_string(kDefaultRefuseMs) + rest;
        else if (rest[0] != ':')
            return false;
        return ParseFault("hangup" + rest, fault);
    }
    return ParseFault(text, fault);
}

int SerialWaitMs(const Bytes& request)
{
    if (request.size() < 6)
        return 160;
    // Byte 5 is the low byte of the quantity. Example: function 3 for 10 registers expects 25
    // bytes, so 10 polls, 400 ms; for 2 registers, 9 bytes, 4 polls, 160 ms.
    const int count = request[5];
    int expected = 8;   // a write is answered by its echo
    if (request[1] == 1)
        expected = count + 5;
    else if (request[1] == 3 || request[1] == 4)
        expected = 2 * count + 5;
    const int polls = expected < 10 ? 4 : (expected <= 20 ? 6 : 10);
    return 40 * polls;
}

void SpoilReply(Bytes& reply, const Fault& fault)
{
    if (reply.size() < 3)
        return;
    switch (fault.kind) {
    case FaultKind::BadCrc:
        reply.back() ^= 0xFF;
        break;
    case FaultKind::Short: {
        // param data bytes left out (default 2), the CRC right for what is sent
        const std::size_t cut = static_cast<std::size_t>(fault.param < 0 ? 2 : fault.param);
        // A 9-byte reply has body 7; the default cut of 2 keeps 5 bytes, 7 with the new CRC. When
        // body is cut + 1 or less, only the ID byte stays.
        const std::size_t body = reply.size() - 2;
        reply.resize(body > cut + 1 ? body - cut : 1);
        AppendCrc(reply);
        break;
    }
    case FaultKind::OtherId:
        reply.resize(reply.size() - 2);
        reply[0] = static_cast<std::uint8_t>(fault.param);
        AppendCrc(reply);
        break;
    case FaultKind::OtherFunction:
        reply.resize(reply.size() - 2);
        // Without a param, 3 becomes 4 and any other code, an exception reply's included, becomes
        // 3.
        reply[1] = static_cast<std::uint8_t>(fault.param >= 0 ? fault.param : (reply[1] == 3 ? 4 : 3));
        AppendCrc(reply);
        break;
    default:
        break;
    }
}

namespace {

// Whether a fault that could apply to this request does (now and then: every Nth).
bool Applies(Fault& fault)
{
    // With every above 1, seen counts each call: every 3 applies on calls 3, 6, 9. With every 1,
    // seen is never counted.
    return fault.every <= 1 || ++fault.seen % fault.every == 0;
}

// A delay or a repeat with a range: its time drawn (the same sequence in every run).
Fault Drawn(Fault fault)
{
    if ((fault.kind != FaultKind::Delay && fault.kind != FaultKind::Repeat && fault.kind != FaultKind::Twice)
        || fault.param2 <= fault.param)
        return fault;
    static std::mutex mutex;
    // Fixed seed, so a run's drawn times repeat from run to run; one generator for all callers,
    // hence the mutex.
    static std::mt19937 draw(51);
    std::lock_guard<std::mutex> lock(mutex);
    fault.param = std::uniform_int_distribution<int>(fault.param, fault.param2)(draw);
    fault.param2 = -1;
    return fault;
}

} // namespace

std::optional<Fault> TakeFault(std::vector<Fault>& faults)
{
    // Only the front entry is looked at: when its every does not let it apply, no later entry is
    // tried.
    if (faults.empty() || !Applies(faults.front()))
        return std::nullopt;
    // The draw is made on a copy, so the list entry keeps its range for the next reply; times of
    // -1 is never decremented.
    const Fault fault = Drawn(faults.front());
    if (faults.front().times > 0 && --faults.front().times == 0)
        faults.erase(faults.begin());
    return fault;
}

std::optional<Fault> TakeFault(std::vector<Fault>& faults, const Bytes& request)
{
    // Modbus addresses are 0-based and @REG is 1-based: address 0xA002 (40962) matches @40963.
    // Requests under 4 bytes give 0, which only faults without a register match.
    const int reg = request.size() >= 4 ? (request[2] << 8 | request[3]) + 1 : 0;
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if ((it->reg != 0 && it->reg != reg) || !Applies(*it))
            continue;
        const Fault fault = Drawn(*it);
        if (it->times > 0 && --it->times == 0)
            faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

Bytes AnswerUnderFault(Inverter& inverter, const Bytes& request, const std::optional<Fault>& fault)
{
    if (!fault)
        return inverter.Answer(request);
    switch (fault->kind) {
    case FaultKind::Silence:
    case FaultKind::Hangup:
        return {};
    case FaultKind::Exception: {
        Bytes reply{request[0], static_cast<std::uint8_t>(request[1] | 0x80),
                    static_cast<std::uint8_t>(fault->param < 0 ? 4 : fault->param)};
        AppendCrc(reply);
        return reply;
    }
    case FaultKind::Elsewhere: {
        if (request.size() != 8 || (request[1] != 3 && request[1] != 4) || (request[4] << 8 | request[5]) < 2)
            return inverter.Answer(request);
        const int shift = fault->param < 0 ? 100 : fault->param;
        // Default shift 100: address 100 is read as 200; 65520 wraps to 84. ID, function and
        // quantity stay, and the CRC is recomputed for the shifted request.
        const int first = ((request[2] << 8 | request[3]) + shift) & 0xFFFF;
        Bytes shifted{request[0], request[1], static_cast<std::uint8_t>(first >> 8), static_cast<std::uint8_t>(first & 0xFF),
                      request[4], request[5]};
        AppendCrc(shifted);
        return inverter.Answer(shifted);
    }
    default: {
        Bytes reply = inverter.Answer(request);
        SpoilReply(reply, *fault);
        return reply;
    }
    }
}

void DeliverReply(const Bytes& reply, const std::optional<Fault>& fault,
                  const std::function<void(const Bytes&)>& send, const std::function<bool(int)>& pause)
{
    if (!fault) {
        send(reply);
        return;
    }
    switch (fault->kind) {
    case FaultKind::Silence:
    case FaultKind::Hangup:
    case FaultKind::Babble:
        return;
    case FaultKind::Delay:
    case FaultKind::Late:
        if (pause(fault->param))
            send(reply);
        return;
    case FaultKind::Split: {
        // A first length past the reply is clamped, so "split:100" sends the whole reply, then an
        // empty second piece after the pause.
        std::size_t first = fault->param < 0 ? reply.size() / 2 : static_cast<std::size_t>(fault->param);
        if (first > reply.size())
            first = reply.size();
        send(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(first)));
        if (pause(fault->param2 < 0 ? 20 : fault->param2))
            send(Bytes(reply.begin() + static_cast<std::ptrdiff_t>(first), reply.end()));
        return;
    }
    // Both copies wait ms first, so the first one goes out after ms too, not at once.
    case FaultKind::Twice: {
        const int ms = fault->param < 0 ? 160 : fault->param;
        if (pause(ms)) {
            send(reply);
            if (pause(ms))
                send(reply);
        }
        return;
    }
    case FaultKind::Flood:
        send(Bytes(static_cast<std::size_t>(fault->param < 0 ? 10000 : fault->param), 0x55));
        return;
    case FaultKind::OtherFirst: {
        Fault other;
        other.kind = FaultKind::OtherId;
        other.param = fault->param;
        // The other-ID copy goes out at once; the inverter's own reply follows only if the pause
        // is not cut short by stopping.
        Bytes first = reply;
        SpoilReply(first, other);
        send(first);
        if (pause(fault->param2 < 0 ? 1500 : fault->param2))
            send(reply);
        return;
    }
    default:
        send(reply);
        return;
    }
}

} // namespace invsim
