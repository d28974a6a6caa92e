/*
 * Simulates a boot loader that answers framed requests. Respond first checks the address and the
 * silence and error settings. It answers identity and key commands at any time, but block writes,
 * bank opening, checksum and finish only after the second key has set inBoot. BootLoaderAnswer
 * wraps Respond and can spoil a reply's last byte a set number of times. Written blocks are kept
 * by address in BootLoaderState, checked by command 0x13's CRC, and on finish joined by Image and
 * searched for a version.
 */
#include "tools/invsim/BootLoader.h"

#include <algorithm>

namespace invsim {

namespace {

constexpr std::array<std::uint8_t, 7> kKey1{0x5A, 0xC3, 0x21, 0x9E, 0x47, 0xB8, 0x0D};
constexpr std::array<std::uint8_t, 7> kKey2{0xE4, 0x17, 0x6B, 0xD2, 0x38, 0xA9, 0xF1};

// Reads four bytes starting at index at, least significant first; every caller checks beforehand
// that at + 3 lies inside b.
std::uint32_t Le32(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16
           | std::uint32_t(b[at + 3]) << 24;
}

// Appends v least significant byte first, so 0x12345678 goes out as 78 56 34 12.
void PutLe32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Continues a reflected CRC-16 (polynomial 0xA001) one bit at a time from the given crc, so one
// check can span several blocks by feeding each result back in.
std::uint16_t CrcFrom(std::uint16_t crc, const Bytes& bytes)
{
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// Reply layout is 0xFF 0xFF, the sender's ID low byte first, a length byte counting the command
// plus the data, then the command and data; BootFrameSize expects such a frame to be length + 7
// bytes long.
Bytes Reply(int id, std::uint8_t command, const Bytes& data)
{
    Bytes r{0xFF, 0xFF, static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8),
            static_cast<std::uint8_t>(data.size() + 1), command};
    r.insert(r.end(), data.begin(), data.end());
    AppendCrc(r);
    return r;
}

// A fixed 16-byte field: text longer than 16 bytes is cut, shorter text is padded with zero bytes.
Bytes Text16(const std::string& text)
{
    Bytes out(16, 0);
    std::copy_n(text.begin(), std::min<std::size_t>(16, text.size()), out.begin());
    return out;
}

// The new image names its own version in its meta block: the loader's application reports it
// once the image runs.
void TakeVersionFromImage(BootLoaderState& s)
{
    const Bytes image = s.Image();
    const auto at = std::search(image.begin(), image.end(), kKey1.begin(), kKey1.end());
    // Needs the key's 7 bytes plus 11 meta bytes after the first match, and a processor in 0..9
    // chosen by command 0x11; otherwise the software version stays as it was.
    if (at == image.end() || image.end() - at < 7 + 11 || s.selectedProcessor < 0 || s.selectedProcessor > 9)
        return;
    const auto meta = at + 7;
    // Meta bytes 10 and 9 become the version that command 0x04 reports for that processor.
    s.software[static_cast<std::size_t>(s.selectedProcessor)] = {meta[10], meta[9]};
}

} // namespace

// Block addresses are not used, so any gap between blocks vanishes from the joined image.
Bytes BootLoaderState::Image() const
{
    Bytes out;
    for (const auto& [address, data] : blocks)
        out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A whole request has exactly length byte + 7 bytes, so a length byte of 2 needs a 9-byte frame;
// the minimum of 8 bytes is a command with no data.
bool IsBootLoaderFrame(const Bytes& frame)
{
    return frame.size() >= 8 && frame[2] == 0xFF && frame[3] == 0xFF
        && frame.size() == static_cast<std::size_t>(frame[4]) + 7;
}

// Needs only the first five bytes, so a stream can be measured before the frame is complete;
// returns 0 while fewer than five bytes are present or the two 0xFF bytes are absent.
std::size_t BootFrameSize(const Bytes& bytes)
{
    if (bytes.size() < 5 || bytes[2] != 0xFF || bytes[3] != 0xFF)
        return 0;
    return std::size_t(bytes[4]) + 7;
}

namespace {

Bytes Respond(int id, std::uint32_t productId, BootLoaderState& s, const Bytes& request, Bytes* unsolicited)
{
    if (!IsBootLoaderFrame(request))
        return {};
    const int destination = request[0] | request[1] << 8;
    const bool broadcast = destination == kBootBroadcast;
    // A broadcast reaches only a loader that is already in boot mode.
    if (destination != id && !(broadcast && s.inBoot))
        return {};
    const std::uint8_t command = request[5];
    // The data lies between the command byte and the two trailing check bytes.
    const Bytes data(request.begin() + 6, request.end() - 2);
    if (s.silentAfterBlocks > 0 && s.blocksReceived >= s.silentAfterBlocks)
        return {};
    if (s.silentCommands.count(command))
        return {};
    if (s.errorCommands.count(command))
        return Reply(id, static_cast<std::uint8_t>(command | 0x80), {});
    // The data byte is read as 0 when absent and capped at 9, which keeps the hardware and
    // software indices in 0..9.
    const auto processorOf = [&](std::size_t at) { return std::min<std::size_t>(data.size() > at ? data[at] : 0, 9); };

    switch (command) {
    case 0x00: {
        Bytes d;
        PutLe32(d, productId);
        return Reply(id, command, d);
    }
    case 0x01:
        return Reply(id, command, Text16(s.serial));
    case 0x02:
        return Reply(id, command, Text16(s.model));
    case 0x03:
    case 0x04: {
        const std::size_t p = processorOf(0);
        const BootVersion v = command == 0x03 ? s.hardware[p] : s.software[p];
        return Reply(id, command, {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(v.minor),
                                   static_cast<std::uint8_t>(v.major)});
    }
    case 0x05:
    case 0x06: {
        // 0x05 only checks the first key; 0x06 checks the second and is the only command here that
        // sets inBoot.
        const auto& key = command == 0x05 ? kKey1 : kKey2;
        if (data.size() != key.size() || !std::equal(key.begin(), key.end(), data.begin()))
            return Reply(id, static_cast<std::uint8_t>(command | 0x80), {});
        if (command == 0x06)
            s.inBoot = true;
        return Reply(id, command, {});
    }
    case 0x16:
        if (s.version < 3)
            return {};   // an old loader does not know the request
        return Reply(id, command, {static_cast<std::uint8_t>(s.version), 0, 0, 0, 0});
    default:
        break;
    }
    if (!s.inBoot)
        return {};
    switch (command) {
    case 0x10:
    case 0x20: {
        // The address is in the first four data bytes, and 0x20 skips four more header bytes. A
        // second write to the same address replaces the block, and no reply is sent.
        const std::size_t head = command == 0x10 ? 4 : 8;
        if (data.size() < head)
            return {};
        const std::uint32_t address = Le32(data, 0);
        s.blocks[address] = Bytes(data.begin() + static_cast<std::ptrdiff_t>(head), data.end());
        ++s.blocksReceived;
        // With retryAfterBlock 3, retryTimes 2 and retryGap 4: block 3 produces a 0x90 and moves
        // the trigger to block 7; block 7 produces another, retryTimes reaches 0 and a trigger of
        // 0 disables further requests.
        if (unsolicited && s.retryAfterBlock != 0 && s.blocksReceived == s.retryAfterBlock) {
            ++s.retryRequestsSent;
            s.retryAfterBlock = --s.retryTimes > 0 ? s.blocksReceived + std::max(s.retryGap, 1) : 0;
            Bytes d;
            PutLe32(d, s.retryAddress);
            *unsolicited = Reply(id, 0x90, d);
        }
        return {};
    }
    case 0x11:
        s.selectedProcessor = static_cast<int>(processorOf(0));
        return Reply(id, command, {0x00});
    case 0x12:
        if (data.size() < 5)
            return Reply(id, 0x92, {});
        // Data byte 0 is not read. Opening a bank discards the stored blocks and their count, so
        // the next CRC covers only blocks written after it.
        s.bankStart = Le32(data, 1);
        s.blocks.clear();
        s.blocksReceived = 0;
        return Reply(id, command, [&] {
            Bytes d{0x01};
            PutLe32(d, s.bankStart);
            return d;
        }());
    case 0x13: {
        if (data.size() < 5)
            return Reply(id, 0x93, {});
        s.closedLength = Le32(data, 1);
        // Raw images live above 0x80000000; their check exchanges the CRC's bytes between rows.
        std::uint16_t crc = 0xFFFF;
        for (const auto& [address, block] : s.blocks)
            crc = s.bankStart >= 0x80000000u ? CrcFrom(static_cast<std::uint16_t>((crc >> 8) | (crc << 8)), block)
                                             : CrcFrom(crc, block);
        return Reply(id, command, {0x00, static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8)});
    }
    case 0x14:
        // Leaving boot mode makes later in-boot commands go unanswered until command 0x06 is sent
        // again.
        s.inBoot = false;
        ++s.finishes;
        TakeVersionFromImage(s);
        return Reply(id, command, {0x01});
    default:
        return Reply(id, static_cast<std::uint8_t>(command | 0x80), {});
    }
}

} // namespace

Bytes BootLoaderAnswer(int id, std::uint32_t productId, BootLoaderState& s, const Bytes& request, Bytes* unsolicited)
{
    Bytes reply = Respond(id, productId, s, request, unsolicited);
    // Byte 5 is the command as replied, with 0x80 set on errors, so spoilCrcOf must name that
    // form. Unsolicited retry requests are never spoiled.
    if (!reply.empty() && s.spoilCrcOf == reply[5] && s.spoilCrcTimes > 0) {
        --s.spoilCrcTimes;
        reply.back() ^= 0xFF;
    }
    return reply;
}

} // namespace invsim
