// Firmware over the RS-485 bus: the inverter table, the survey, the boot-loader handshakes, block
// programming with retry requests, and the procedures that string them together. Every frame goes
// through the device link's serial port; the waits block, as the boot loaders' timing expects,
// and only the pacing of the blocks keeps the window running.
#include "upgrade/Upgrade.h"

#include "link/CommLog.h"
#include "link/Crc.h"
#include "link/Modbus.h"
#include "link/Rs232.h"
#include "vcl/Services.h"

#include <algorithm>

namespace {

// Command bytes, put in byte 5 of every frame. A refusal echoes the command with 0x80 added (0x00
// comes back as 0x80), and the retry requests carry the block commands as 0x90 and 0xA0.
constexpr std::uint8_t kReadProductId = 0x00;
constexpr std::uint8_t kReadSerialNumber = 0x01;
constexpr std::uint8_t kReadModelName = 0x02;
constexpr std::uint8_t kReadHardwareVersion = 0x03;
constexpr std::uint8_t kReadSoftwareVersion = 0x04;
constexpr std::uint8_t kEnterBootMode1 = 0x05;
constexpr std::uint8_t kEnterBootMode2 = 0x06;
constexpr std::uint8_t kWriteBlock10 = 0x10;
constexpr std::uint8_t kSelectProcessor = 0x11;
constexpr std::uint8_t kSelectBank = 0x12;
constexpr std::uint8_t kCloseBank = 0x13;
constexpr std::uint8_t kFinishUpgrade = 0x14;
constexpr std::uint8_t kReadBootVersion = 0x16;
constexpr std::uint8_t kWriteBlock20 = 0x20;

// Blocks the calling thread for the whole wait; the window is not pumped meanwhile.
void Sleep(int ms) { vcl::Time().Sleep(ms); }

// Least significant byte first: 0x12345678 is appended as 78 56 34 12.
void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The inverse of PutLe32. The caller must make sure four bytes lie at p within what was read.
std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Upper case, padded with leading zeros to the given width and never cut: Hex(0xAB, 4) gives
// "00AB".
QString Hex(std::uint32_t v, int digits) { return QString::number(v, 16).toUpper().rightJustified(digits, QLatin1Char('0')); }

QString Id(int i) { return QStringLiteral("   ID") + QString::number(i); }

// "1.05": major, then the minor's tens and units.
QString VersionText(const FwVersion& v)
{
    return QString::number(v.Major) + QLatin1Char('.') + QString::number(v.Minor / 10) + QString::number(v.Minor % 10);
}

// CRC-16/Modbus over the first `over` bytes, compared with the two bytes after them, low byte
// first. The frame must hold over + 2 bytes.
bool CrcAt(const std::uint8_t* frame, int over)
{
    const std::uint16_t crc = Crc16Modbus(frame, static_cast<std::size_t>(over));
    return frame[over] == (crc & 0xFF) && frame[over + 1] == (crc >> 8);
}

// A text of the boot loader: its bytes up to the first NUL, control bytes left out.
QString DeviceText(const std::uint8_t* bytes, int n)
{
    // Bytes from 0x80 up are kept as Latin-1 characters; only bytes below 0x20 and 0x7F are
    // dropped.
    QString out;
    for (int k = 0; k < n && bytes[k] != 0; ++k)
        if (bytes[k] >= 0x20 && bytes[k] != 0x7F)
            out += QChar::fromLatin1(static_cast<char>(bytes[k]));
    return out;
}

} // namespace

// Layout: destination (low byte first), FF FF, length byte, command, data, CRC (low byte first).
// Destination 5, command 0x16 and no data give 05 00 FF FF 01 16 plus two CRC bytes, 8 bytes in
// all.
std::vector<std::uint8_t> BootFrame(std::uint16_t destination, std::uint8_t command,
                                    const std::vector<std::uint8_t>& data, int lengthByte)
{
    std::vector<std::uint8_t> f(data.size() + 8);
    f[0] = static_cast<std::uint8_t>(destination);
    f[1] = static_cast<std::uint8_t>(destination >> 8);
    f[2] = 0xFF;
    f[3] = 0xFF;
    // By default the length counts the command byte plus the data bytes. The block frames pass
    // their own value through lengthByte.
    f[4] = static_cast<std::uint8_t>(lengthByte >= 0 ? lengthByte : int(data.size()) + 1);
    f[5] = command;
    std::copy(data.begin(), data.end(), f.begin() + 6);
    // Cuts the two spare bytes so that the CRC covers only the header and data; push_back then
    // appends the CRC behind them.
    f.resize(data.size() + 6);
    const std::uint16_t crc = Crc16Modbus(f.data(), f.size());
    f.push_back(static_cast<std::uint8_t>(crc));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return f;
}

// Built once on first use and kept for the program's life. Each entry pairs a file ID with the
// inverter IDs it accepts.
const std::vector<ProductIdEquivalence>& ProductIdTable()
{
    // Placeholder entries: the shape of the product data (nine file IDs, their accepted inverter
    // IDs), with identifiers that no shipped inverter reports.
    static const std::vector<ProductIdEquivalence> table = {
        {0xFFFF0001u, {0xFFFF1001u, 0xFFFF1002u, 0xFFFF1003u, 0xFFFF1004u}},
        {0xFFFF0002u, {0xFFFF1005u, 0xFFFF0003u}},
        {0xFFFF0003u, {0xFFFF0002u}},
        {0xFFFF0004u, {0xFFFF1004u}},
        {0xFFFF0005u, {0xFFFF1004u}},
        {0xFFFF0006u, {0xFFFF1004u}},
        {0xFFFF0007u, {0xFFFF0001u}},
        {0xFFFF0008u, {0xFFFF1006u}},
        {0xFFFF0009u, {0xFFFF1007u}},
    };
    return table;
}

// Equal IDs always fit. Otherwise only the first entry with this file ID is consulted, and a file
// ID missing from the table fits no other inverter ID.
bool ProductIdFits(std::uint32_t fileId, std::uint32_t inverterId, const std::vector<ProductIdEquivalence>& table)
{
    if (fileId == inverterId)
        return true;
    for (const ProductIdEquivalence& e : table)
        if (e.FileId == fileId)
            return std::find(e.InverterIds.begin(), e.InverterIds.end(), inverterId) != e.InverterIds.end();
    return false;
}

// --- small shared operations -------------------------------------------------------------------

LogPane& upgradeTool::Log() { return View->UpgradePane(); }

// Only builds the frame: it goes into the link's transmit buffer and FrameLength records how much
// WriteFrame must send. Sending is left to the caller, so one frame can be sent again on each try.
void upgradeTool::Frame(std::uint16_t destination, std::uint8_t command, const std::vector<std::uint8_t>& data)
{
    const std::vector<std::uint8_t> f = BootFrame(destination, command, data);
    std::copy(f.begin(), f.end(), Link->Com.TxBuffer);
    FrameLength = static_cast<std::int32_t>(f.size());
}

// One read of the port before a step's handshakes; a nonzero result ends that step with 1.
int upgradeTool::DrainPort() { return Link->ReadFrame(); }

// Returns 1 only when writing or reading the port fails. Whether the bytes read are the right
// reply is left to the caller's search.
int upgradeTool::WriteReadDump(int waitBefore, int waitAfter)
{
    if (waitBefore > 0)
        Sleep(waitBefore);
    if (Link->WriteFrame(FrameLength) != 0)
        return 1;
    Sleep(waitAfter);
    if (Link->ReadFrame() != 0)
        return 1;
    AppendRxHexLine(Log(), Link->Com.RxBuffer, Link->Com.RxCount);
    return 0;
}

// Slides over the bytes read, from at onward. Lead 0 needs FF FF; any other lead needs 0xFF in
// either byte. Byte 2 must be the source and byte 4 the length, and the CRC must hold over crcOver
// bytes. Command 0 takes any command. On a match, at is set to the frame's offset. For a Select
// Processor reply (length 2, CRC over 7) a candidate needs 9 bytes.
int upgradeTool::FindReply(int lead, int source, int length, std::uint8_t command, int crcOver, int& at) const
{
    const std::uint8_t* rx = Link->Com.RxBuffer;
    for (int k = at; k + crcOver + 2 <= Link->Com.RxCount; ++k) {
        const std::uint8_t* f = rx + k;
        const bool leadOk = lead == 0 ? (f[0] == 0xFF && f[1] == 0xFF) : (f[0] == 0xFF || f[1] == 0xFF);
        if (!leadOk || f[2] != static_cast<std::uint8_t>(source) || f[4] != length || !CrcAt(f, crcOver))
            continue;
        if (command != 0 && f[5] != command)
            continue;
        at = k;
        return 0;
    }
    return 1;
}

void upgradeTool::SetProgrammingRate()
{
    // A meta baud rate with no code (negative) leaves the link at its current rate.
    const int code = CodeOfBaud(FileInfo.MetaBaudRate);
    if (code >= 0)
        Link->SetBaudCode(code);
}

void upgradeTool::SetDevCell(int i, int col, const QString& text)
{
    // Row 0 is the header and a row of 0 means ShowDeviceGrid never placed the inverter, so such
    // inverters get no cell written.
    if (CellGrid* grid = View->DeviceGrid(); grid && InvGridRow[static_cast<std::size_t>(i)] > 0)
        grid->SetCell(col, InvGridRow[static_cast<std::size_t>(i)], text);
}

// The inverter table follows what the steps did, so that the grid the run ends with shows it:
// an inverter whose processor was selected is in its boot loader with no software; one that
// finished runs the image's version (the raw image's run knows no version: none is shown).
void upgradeTool::MarkInBootLoader(int i, int processor)
{
    const auto k = static_cast<std::size_t>(i);
    InvMode[k] = 0;
    InvKnown[k] |= KnownMode;
    // The processor is clamped to the 10 slots 0 to 9. The version is cleared yet marked known, so
    // a rebuilt grid shows it as 0.00.
    InvSwVersion[k][static_cast<std::size_t>(std::clamp(processor, 0, 9))] = {};
    InvVersionKnown[k][static_cast<std::size_t>(std::clamp(processor, 0, 9))] |= KnownSw;
    SetDevCell(i, 10, QStringLiteral("0.00"));
    SetDevCell(i, 4, QStringLiteral("Boot"));
}

void upgradeTool::MarkProgrammed(int i)
{
    const auto k = static_cast<std::size_t>(i);
    // Deselected, so Eligible and the procedures that follow in the same run pass over it.
    InvSelected[k] = 0;
    InvMode[k] = 1;
    InvKnown[k] |= KnownMode;
    const auto p = static_cast<std::size_t>(std::clamp(FileInfo.Processor, 0, 9));
    // For the raw image the version is cleared and marked unknown, so a rebuilt grid shows an
    // empty SW cell where this call writes "Done".
    if (rawImageParameters_) {
        InvSwVersion[k][p] = {};
        InvVersionKnown[k][p] &= static_cast<std::uint8_t>(~KnownSw);
    } else {
        InvSwVersion[k][p] = {FileInfo.SwMajor, FileInfo.SwMinor};
        InvVersionKnown[k][p] |= KnownSw;
    }
    SetDevCell(i, 10, QStringLiteral("Done"));
    SetDevCell(i, 4, QStringLiteral("Normal"));
}

bool upgradeTool::Eligible(int i, bool testStepOk) const
{
    const auto k = static_cast<std::size_t>(i);
    // Broadcast steps take only a selected inverter whose survey address equals its index and
    // whose boot loader is version 3 or later. When testStepOk is true, the previous step must
    // also have succeeded for it.
    return InvSelected[k] == 1 && InvAddress[k] == i && (!testStepOk || InvStepOk[k] == 1) && InvBootVersion[k] >= 3;
}

bool upgradeTool::AnySelected() const
{
    // Indexes 1 to 253 are the bus addresses; slot 0 of the tables is never used.
    for (int i = 1; i <= 253; ++i)
        if (InvSelected[static_cast<std::size_t>(i)] == 1)
            return true;
    return false;
}

bool upgradeTool::SelectedStepFailed() const
{
    for (int i = 1; i <= 253; ++i)
        if (InvSelected[static_cast<std::size_t>(i)] == 1 && InvStepOk[static_cast<std::size_t>(i)] == 0)
            return true;
    return false;
}

int upgradeTool::InitInverterTable()
{
    for (int i = 1; i <= 253; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Copies what the link's search found: the low byte of the found ID, its baud code and its
        // mode. Without a link, every address is 0 and no inverter matches its index.
        InvAddress[k] = Link ? static_cast<std::uint8_t>(Link->IdFound[k] & 0xFF) : 0;
        InvBaudIndex[k] = Link ? Link->IdBaudCode[k] : 0;
        InvMode[k] = Link ? Link->IdMode[k] : 0;
        InvGridRow[k] = 0;
        InvSelected[k] = 0;
        // Starts as succeeded, so the first step can run; boot version 2 holds until
        // ReadBootVersions reads a reply.
        InvStepOk[k] = 1;
        InvBootVersion[k] = 2;
        InvKnown[k] = 0;
        InvVersionKnown[k].fill(0);
    }
    return 0;
}

// Tries the built frame up to `tries` times. Each try waits 30 ms, discards input, writes, waits
// 50·k ms more on a retry plus 120 ms, then reads and logs. With tries 5, the third try (k = 2)
// reads 250 ms after it started. Success needs the read's last two bytes to be a valid CRC of
// everything before them. A port failure and running out of tries both return 1.
int upgradeTool::SendReceive(int tries, int waitMs)
{
    Tcomm& port = Link->Com;
    for (int k = 0; k < tries; ++k) {
        Sleep(30);
        // Whatever waits on the line now answers no request of this exchange (a stray byte, a
        // reply that came after its wait): left in, it would be read as this one's answer.
        port.DiscardInput();
        if (Link->WriteFrame(FrameLength) != 0)
            return 1;
        if (k > 0)
            Sleep(50 * k);
        Sleep(120);
        if (Link->ReadFrame() != 0)
            return 1;
        AppendRxHexLine(Log(), port.RxBuffer, port.RxCount);
        // Too few bytes for any reply: the next try starts without the waitMs pause.
        if (port.RxCount < 6)
            continue;
        View->Pump();
        if (CrcAt(port.RxBuffer, port.RxCount - 2))
            return 0;
        Sleep(waitMs);
    }
    return 1;
}

// Broadcast; no reply is awaited here, because lost blocks come back as retry requests. The length
// byte count + 5 covers the command, 4 address bytes and the data. NextAddress is not sent in this
// mode. data must hold count bytes.
int upgradeTool::SendBlock10(std::uint32_t address, std::uint32_t, const std::uint8_t* data, int count)
{
    std::vector<std::uint8_t> body;
    PutLe32(body, address);
    body.insert(body.end(), data, data + count);
    const std::vector<std::uint8_t> f = BootFrame(BroadcastAddress, kWriteBlock10, body, count + 5);
    std::copy(f.begin(), f.end(), Link->Com.TxBuffer);
    FrameLength = static_cast<std::int32_t>(f.size());
    return Link->WriteFrame(FrameLength);
}

int upgradeTool::SendBlock20(std::uint32_t address, std::uint32_t nextAddress, const std::uint8_t* data, int count)
{
    std::vector<std::uint8_t> body;
    PutLe32(body, address);
    PutLe32(body, nextAddress);
    body.insert(body.end(), data, data + count);
    // count + 9: the command, address, next address and data.
    const std::vector<std::uint8_t> f = BootFrame(BroadcastAddress, kWriteBlock20, body, count + 9);
    std::copy(f.begin(), f.end(), Link->Com.TxBuffer);
    FrameLength = static_cast<std::int32_t>(f.size());
    return Link->WriteFrame(FrameLength);
}

int upgradeTool::ToggleSelection(int row)
{
    // Finds the inverter placed on this grid row by ShowDeviceGrid. Rows 0 and below are ignored.
    const int p = std::clamp(FileInfo.Processor, 0, 9);
    for (int i = 1; i <= 253; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (InvGridRow[k] != row || row <= 0)
            continue;
        // A software major of 255 on the image's processor leaves the selection as it is. The loop
        // still stops at the first match, toggled or not.
        if (InvSwVersion[k][static_cast<std::size_t>(p)].Major != 255)
            InvSelected[k] = InvSelected[k] ? 0 : 1;
        break;
    }
    return 0;
}

// --- the survey ------------------------------------------------------------------------------

int upgradeTool::ReadBootVersions()
{
    // The device grid shrinks to its header until ShowDeviceGrid rebuilds it.
    if (CellGrid* grid = View->DeviceGrid())
        grid->SetRowCount(1);
    View->SetProgress(0);
    View->Pump();
    const std::uint8_t* rx = Link->Com.RxBuffer;
    // First pass: each found inverter is asked, at its own rate, for its boot-loader version. An
    // inverter that gives no checked reply keeps version 2.
    for (int i = 1; i <= 253; ++i) {
        if (InvAddress[static_cast<std::size_t>(i)] != i)
            continue;
        Link->SetBaudCode(InvBaudIndex[static_cast<std::size_t>(i)]);
        Frame(static_cast<std::uint16_t>(i), kReadBootVersion, {});
        // Only a reply that passed its check says which loader answers.
        if (SendReceive(2, 200) == 0 && Link->Com.RxCount >= 7 && rx[0] == 0xFF && rx[1] == 0xFF && rx[2] == i && rx[4] == 6
            && rx[5] == kReadBootVersion)
            InvBootVersion[static_cast<std::size_t>(i)] = rx[6];
    }
    // Second pass: a Modbus read of register 802 with function 3 tells a running application from
    // a boot loader. A failed request ends the whole survey with 1.
    for (int i = 1; i <= 253; ++i) {
        if (InvAddress[static_cast<std::size_t>(i)] != i)
            continue;
        Link->SetBaudCode(InvBaudIndex[static_cast<std::size_t>(i)]);
        Link->SlaveId = static_cast<std::uint8_t>(i);
        // An answer to a register read means the application runs; silence, only the boot loader.
        // The mode decides how the inverter is programmed: one missed reply does not make it
        // "Boot", the register is asked for again first.
        bool running = false;
        for (int attempt = 0; attempt < 2 && !running; ++attempt) {
            if (Link->Request(802, 1, 3) != 0)
                return 1;
            running = Link->Reply[1] == 3 && Link->ReplyOk == 1;
        }
        InvMode[static_cast<std::size_t>(i)] = running ? 1 : 0;
        // Both flags are set whether or not the boot-version reply came, so an inverter that gave
        // no reply shows the default as "V02".
        InvKnown[static_cast<std::size_t>(i)] |= KnownMode | KnownBoot;
    }
    return 0;
}

int upgradeTool::GetDeviceInfo()
{
    if (CellGrid* grid = View->DeviceGrid())
        grid->SetRowCount(1);
    View->SetProgress(0);
    View->Pump();
    // Only the slot of the loaded image's processor is read and reset; the other slots keep their
    // values.
    const int p = std::clamp(FileInfo.Processor, 0, 9);
    const std::uint8_t* rx = Link->Com.RxBuffer;
    // A reference, so it follows RxCount after every read.
    const int& n = Link->Com.RxCount;
    // What an earlier survey learnt is forgotten first: an inverter this survey does not reach
    // shows as unknown and fits no image, instead of passing for what it was.
    for (int i = 1; i <= 253; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (InvAddress[k] != i)
            continue;
        InvProductId[k] = 0;
        InvSerial[k].clear();
        InvModel[k].clear();
        InvHwVersion[k][static_cast<std::size_t>(p)] = {};
        InvSwVersion[k][static_cast<std::size_t>(p)] = {};
        InvKnown[k] &= static_cast<std::uint8_t>(~(KnownProductId | KnownSerial | KnownModel));
        InvVersionKnown[k][static_cast<std::size_t>(p)] = 0;
    }
    for (int i = 1; i <= 253; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (InvAddress[k] == i) {
            // After Close or a lost link no inverter is asked (or said to be): the inverters left
            // count as work left undone.
            if (Link->StopsWork())
                return 1;
            Link->SetBaudCode(InvBaudIndex[k]);
            AppendLogLineNow(Log(), QStringLiteral("ID") + QString::number(i) + QStringLiteral(": Getting Information"));
            // A reply counts only when it comes from inverter i with the FF FF lead.
            auto ours = [&] { return n >= 6 && rx[0] == 0xFF && rx[1] == 0xFF && rx[2] == i; };
            Frame(static_cast<std::uint16_t>(i), kReadProductId, {});
            // No checked reply within five tries ends the survey with 1, as a port failure does:
            // the inverters after this one are not asked.
            if (SendReceive(5, 200) != 0)
                return 1;
            auto known = [&](std::uint8_t bit) { InvKnown[k] |= bit; };
            // Length 5 is the command plus a 4-byte ID, which needs 12 bytes with the header and
            // CRC. A refusal (length 1, 0x80) stores ID 0 and still marks it known.
            if (ours() && rx[4] == 5 && rx[5] == kReadProductId && n >= 12) {
                InvProductId[k] = static_cast<std::int32_t>(Le32(rx + 6));
                known(KnownProductId);
            } else if (ours() && rx[4] == 1 && rx[5] == 0x80) {
                InvProductId[k] = 0;
                known(KnownProductId);
            }

            Frame(static_cast<std::uint16_t>(i), kReadSerialNumber, {});
            if (SendReceive(5, 200) != 0)
                return 1;
            // Length 17 is the command plus 16 text bytes. A refusal shows 16 'x' characters.
            if (ours() && rx[4] == 17 && rx[5] == kReadSerialNumber && n >= 24) {
                InvSerial[k] = DeviceText(rx + 6, 16);
                known(KnownSerial);
            } else if (ours() && rx[4] == 1 && rx[5] == 0x81) {
                InvSerial[k] = QString(16, QLatin1Char('x'));
                known(KnownSerial);
            }

            Frame(static_cast<std::uint16_t>(i), kReadModelName, {});
            if (SendReceive(5, 200) != 0)
                return 1;
            if (ours() && rx[4] == 17 && rx[5] == kReadModelName && n >= 24) {
                // The model reply carries 16 text bytes, of which only the first 10 are kept.
                InvModel[k] = DeviceText(rx + 6, 10);
                known(KnownModel);
            } else if (ours() && rx[4] == 1 && rx[5] == 0x82) {
                InvModel[k] = QString(10, QLatin1Char('x'));
                known(KnownModel);
            }

            auto& hw = InvHwVersion[k][static_cast<std::size_t>(p)];
            Frame(static_cast<std::uint16_t>(i), kReadHardwareVersion, {static_cast<std::uint8_t>(p)});
            if (SendReceive(5, 200) != 0)
                return 1;
            auto& versions = InvVersionKnown[k][static_cast<std::size_t>(p)];
            // The reply must echo the processor in byte 6. Byte 7 is the minor and byte 8 the
            // major: 05 01 reads as 1.05. A refusal stores {120, 120}, shown as "120.120".
            if (ours() && rx[4] == 4 && rx[5] == kReadHardwareVersion && rx[6] == p && n >= 11) {
                hw = {rx[8], rx[7]};
                versions |= KnownHw;
            } else if (ours() && rx[4] == 1 && rx[5] == 0x83 && rx[6] == p) {
                hw = {120, 120};
                versions |= KnownHw;
            }

            auto& sw = InvSwVersion[k][static_cast<std::size_t>(p)];
            // Preset, so that a refusal, which is marked known but brings no value, shows as 0.00.
            sw = {0, 0};
            Frame(static_cast<std::uint16_t>(i), kReadSoftwareVersion, {static_cast<std::uint8_t>(p)});
            if (SendReceive(5, 200) != 0)
                return 1;
            if (ours() && rx[4] == 4 && rx[5] == kReadSoftwareVersion && rx[6] == p && n >= 11) {
                sw = {rx[8], rx[7]};
                versions |= KnownSw;
            } else if (ours() && rx[4] == 1 && rx[5] == 0x84 && rx[6] == p) {
                versions |= KnownSw;   // no software: 0.00
            }
        }
        if (InvAddress[k] == i)
            View->Pump();
    }
    return 0;
}

// Rebuilds the device grid in address order and assigns InvGridRow, which ToggleSelection and
// SetDevCell rely on. Column 0 holds the row number, and columns 1 and 3 are left empty.
int upgradeTool::ShowDeviceGrid()
{
    CellGrid* grid = View->DeviceGrid();
    if (!grid)
        return 0;
    static const struct {
        int col, width;
        const char* header;
    } kColumns[] = {{1, 30, ""},           {2, 30, "ID"},          {4, 50, "Mode"},
                    {5, 90, "Model Name"}, {6, 105, "Serial Number"}, {7, 70, "Product ID"},
                    {8, 45, "Boot SW"},    {9, 40, "HW"},          {10, 40, "SW"}};
    grid->BeginUpdate();
    for (const auto& c : kColumns) {
        grid->SetColWidth(c.col, c.width);
        grid->SetCell(c.col, 0, QString::fromLatin1(c.header));
    }
    // Version columns show the slot of the loaded image's processor.
    const auto p = static_cast<std::size_t>(std::clamp(FileInfo.Processor, 0, 9));
    int row = 1;
    grid->SetRowCount(1);
    for (int i = 1; i <= 253; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (InvAddress[k] != i)
            continue;
        InvGridRow[k] = row;
        grid->SetCell(0, row, QString::number(row));
        grid->SetCell(1, row, QString());
        grid->SetCell(2, row, QStringLiteral(" ") + QString::number(i));
        grid->SetCell(3, row, QString());
        // A value nothing read shows as an empty cell, not as a mode or a version 0.00.
        const auto shown = [&](bool known, const QString& text) { return known ? text : QString(); };
        const std::uint8_t knownInfo = InvKnown[k];
        const std::uint8_t knownVersions = InvVersionKnown[k][p];
        grid->SetCell(4, row, shown(knownInfo & KnownMode, InvMode[k] != 0 ? QStringLiteral("Normal") : QStringLiteral("Boot")));
        grid->SetCell(5, row, shown(knownInfo & KnownModel, InvModel[k]));
        grid->SetCell(6, row, shown(knownInfo & KnownSerial, InvSerial[k]));
        grid->SetCell(7, row, shown(knownInfo & KnownProductId, QString::number(InvProductId[k])));
        grid->SetCell(8, row, shown(knownInfo & KnownBoot,
                                    QStringLiteral("V") + Hex(static_cast<std::uint32_t>(InvBootVersion[k]) & 0xFF, 2)));
        grid->SetCell(9, row, shown(knownVersions & KnownHw, VersionText(InvHwVersion[k][p])));
        grid->SetCell(10, row, shown(knownVersions & KnownSw, VersionText(InvSwVersion[k][p])));
        ++row;
        // The row count grows with each row written, so it always covers the rows filled so far.
        grid->SetRowCount(row);
    }
    grid->EndUpdate();
    return 0;
}

// --- the boot-loader steps -------------------------------------------------------------------

int upgradeTool::CheckDevice(const HexInfo& image, int i)
{
    // The hardware version in the image processor's slot must equal the image's version, major
    // first, then minor. An inverter the survey did not reach is compared with the cleared values
    // it was left with. An image at 1.05 against an inverter at 1.04 fails at the minor and logs a
    // red line.
    const auto k = static_cast<std::size_t>(i);
    const FwVersion hw = InvHwVersion[k][static_cast<std::size_t>(std::clamp(image.Processor, 0, 9))];
    if (hw.Major != image.HwMajor) {
        AppendLogLineRed(Log(), QStringLiteral("ID") + QString::number(i) + QStringLiteral(": HW Version No Match"));
        return 1;
    }
    if (hw.Minor != image.HwMinor) {
        AppendLogLineRed(Log(), QStringLiteral("ID") + QString::number(i) + QStringLiteral(": HW Version  No Match"));
        return 1;
    }
    // The image's product ID text is converted through FwStrToInt before the table lookup.
    const auto file = static_cast<std::uint32_t>(FwStrToInt(image.ProductIdText));
    if (ProductIdFits(file, static_cast<std::uint32_t>(InvProductId[k])))
        return 0;
    AppendLogLineRed(Log(), QStringLiteral("ID") + QString::number(i) + QStringLiteral(": PID No Match "));
    return 1;
}

namespace {

// 0 accepted, 1 no or a wrong reply, 2 the port failed.
int EnterBootMode(upgradeTool& tool, Modbus& link, int i, std::uint8_t command, bool bothLead, const QString& mode)
{
    // The frame is addressed to the surveyed address and carries the key bytes chosen by the
    // command.
    const auto& key = command == kEnterBootMode1 ? BootKey1 : BootKey2;
    const int address = tool.InvAddress[static_cast<std::size_t>(i)];
    const std::vector<std::uint8_t> f =
        BootFrame(static_cast<std::uint16_t>(address), command, {key.begin(), key.end()});
    std::copy(f.begin(), f.end(), link.Com.TxBuffer);
    tool.FrameLength = static_cast<std::int32_t>(f.size());
    // One write and one read, with no retry; EnterBootloaderTries does the repeating.
    Sleep(20);
    if (link.WriteFrame(tool.FrameLength) != 0)
        return 2;
    Sleep(120);
    if (link.ReadFrame() != 0)
        return 2;
    LogPane& log = tool.View->UpgradePane();
    AppendRxHexLine(log, link.Com.RxBuffer, link.Com.RxCount);
    const std::uint8_t* rx = link.Com.RxBuffer;
    // A candidate needs 8 bytes, a lead that follows bothLead, the 16-bit address in bytes 2 and
    // 3, and a CRC over 6 bytes. The first candidate decides: length 1 with the command echoed is
    // OK; anything else is logged as an error. No candidate at all returns 1 with no log line.
    for (int k = 0; k + 8 <= link.Com.RxCount; ++k) {
        const std::uint8_t* r = rx + k;
        const bool lead = bothLead ? (r[0] == 0xFF && r[1] == 0xFF) : (r[0] == 0xFF || r[1] == 0xFF);
        if (!lead || (r[2] | r[3] << 8) != address || !CrcAt(r, 6))
            continue;
        if (r[4] == 1 && r[5] == command) {
            AppendLogLineNow(log, Id(i) + QStringLiteral(": Enter bootloader ") + mode + QStringLiteral(" - OK"));
            return 0;
        }
        AppendLogLineRed(log, Id(i) + QStringLiteral(": Enter bootloader ") + mode + QStringLiteral(" - ERROR"));
        return 1;
    }
    return 1;
}

} // namespace

int upgradeTool::SendEnterBootMode1(int i)
{
    return EnterBootMode(*this, *Link, i, kEnterBootMode1, true, QStringLiteral("mode1"));
}

int upgradeTool::SendEnterBootMode2(int i)
{
    return EnterBootMode(*this, *Link, i, kEnterBootMode2, false, QStringLiteral("mode2"));
}

int upgradeTool::EnterBootloaderTries(int i)
{
    const auto k = static_cast<std::size_t>(i);
    // Up to five tries. Step OK is cleared before each try, so it stays 0 unless mode 2 is
    // accepted. A failed mode 1 moves to the next try at once; a failed mode 2 waits 2 s first.
    for (int t = 0; t < 5; ++t) {
        // Every other try at 9600 bit/s: a boot loader left running listens there.
        Link->SetBaudCode(t % 2 == 0 ? InvBaudIndex[k] : 1);
        InvStepOk[k] = 0;
        const int first = SendEnterBootMode1(i);
        // A port failure (2) ends the tries at once.
        if (first == 2)
            return 2;
        if (first != 0)
            continue;
        const int second = SendEnterBootMode2(i);
        if (second == 2)
            return 2;
        if (second == 0) {
            InvStepOk[k] = 1;
            InvMode[k] = 0;   // its application has stopped: only the boot loader answers now
            return 0;
        }
        Sleep(2000);
    }
    return 1;
}

int upgradeTool::Step2EnterBootloader(int i)
{
    // A port failure and five refused tries both become 1 here.
    return EnterBootloaderTries(i) == 0 ? 0 : 1;
}

int upgradeTool::Step2EnterBootloaderAll()
{
    if (DrainPort() != 0)
        return 1;
    for (int i = 1; i <= 253; ++i) {
        // Step OK is not tested: this is the first step on the bus, and EnterBootloaderTries sets
        // it afresh.
        if (!Eligible(i, false))
            continue;
        View->Pump();
        // An inverter that does not enter stays unmarked; only a failed link ends the step.
        if (EnterBootloaderTries(i) == 2)
            return 1;
    }
    return 0;
}

// One handshake with inverter i: up to five tries of the frame already built. accepted(at)
// searches the bytes read (and logs what its reply says); 0 accepted, 1 five failed tries, 2
// the port failed.
template <typename Try>
int upgradeTool::Handshake(int i, int waitBefore, int waitAfter, int failPause, Try accepted, const QString& okLine,
                           const QString& errorLine, bool errorRed)
{
    // Every try resends the frame already in the transmit buffer, so the caller must build it
    // first. Step OK follows each try's outcome, and Eligible and ParseRetryRequests read it
    // afterwards. With the Select Bank timings (20 ms, 2000 ms, 5000 ms pause) one failed try
    // costs about 7 s.
    const auto k = static_cast<std::size_t>(i);
    for (int t = 0; t < 5; ++t) {
        if (WriteReadDump(waitBefore, waitAfter) != 0)
            return 2;
        if (accepted()) {
            InvStepOk[k] = 1;
            if (!okLine.isEmpty())
                AppendLogLineNow(Log(), okLine);
            return 0;
        }
        InvStepOk[k] = 0;
        if (errorRed)
            AppendLogLineRed(Log(), errorLine);
        else
            AppendLogLineNow(Log(), errorLine);
        if (failPause > 0)
            Sleep(failPause);
    }
    return 1;
}

int upgradeTool::Step3SelectProcessor(int i, int processor)
{
    if (DrainPort() != 0)
        return 1;
    // Sent to the broadcast address; the reply is expected from the inverter's surveyed address,
    // with length 2 (command plus processor) and a CRC over 7 bytes.
    Frame(BroadcastAddress, kSelectProcessor, {static_cast<std::uint8_t>(processor)});
    const QString head = QStringLiteral("   ID:") + QString::number(i) + QStringLiteral(" Select Processor ")
                         + QString::number(processor);
    const int source = InvAddress[static_cast<std::size_t>(i)];
    const int r = Handshake(
        i, 20, 200, 2000, [&] { int at = 0; return FindReply(0, source, 2, kSelectProcessor, 7, at) == 0; },
        head + QStringLiteral(" OK"), head + QStringLiteral(" Error"), true);
    // On success the table shows the inverter as in its boot loader with no software.
    if (r == 0)
        MarkInBootLoader(i, processor);
    return r == 0 ? 0 : 1;
}

int upgradeTool::Step3SelectProcessorAll(int processor)
{
    if (DrainPort() != 0)
        return 1;
    for (int i = 1; i <= 253; ++i) {
        if (!Eligible(i, true))
            continue;
        // Each inverter is addressed on its own here. A refused inverter keeps step OK at 0 and so
        // drops out of the later steps; only a port failure (2) ends the step.
        Frame(static_cast<std::uint16_t>(InvAddress[static_cast<std::size_t>(i)]), kSelectProcessor,
              {static_cast<std::uint8_t>(processor)});
        const QString head = QStringLiteral("   ID:") + QString::number(i) + QStringLiteral(" Select Processor ")
                             + QString::number(processor);
        const int r = Handshake(
            i, 20, 200, 2000, [&] { int at = 0; return FindReply(0, i, 2, kSelectProcessor, 7, at) == 0; },
            head + QStringLiteral(" OK"), head + QStringLiteral(" Error"), true);
        if (r == 2)
            return 1;
        if (r == 0)
            MarkInBootLoader(i, processor);
    }
    return 0;
}

namespace {

// 0x00 then the start address, low byte first: 0x80000000 gives 00 00 00 00 80, and the length
// byte 6.
std::vector<std::uint8_t> BankData(std::uint32_t start)
{
    std::vector<std::uint8_t> d{0x00};
    PutLe32(d, start);
    return d;
}

} // namespace

int upgradeTool::Step4SelectBank(int i, std::uint32_t start)
{
    if (DrainPort() != 0)
        return 1;
    Frame(BroadcastAddress, kSelectBank, BankData(start));
    const int source = InvAddress[static_cast<std::size_t>(i)];
    auto accepted = [&] {
        int at = 0;
        // Reply: length 6 (command, bank byte, 4-byte start address) with a CRC over 11 bytes. The
        // bank and start address the device reports are logged.
        if (FindReply(0, source, 6, kSelectBank, 11, at) != 0)
            return false;
        const std::uint8_t* r = Link->Com.RxBuffer + at;
        AppendLogLineNow(Log(), QStringLiteral("   Bank select: ") + QString::number(r[6]));
        AppendLogLineNow(Log(), QStringLiteral("   This Device Starts address: 0x") + Hex(Le32(r + 7), 8));
        return true;
    };
    return Handshake(i, 20, 2000, 5000, accepted, Id(i) + QStringLiteral(": Bank select OK"),
                     Id(i) + QStringLiteral(": Bank select Error"), true) == 0 ? 0 : 1;
}

int upgradeTool::Step4SelectBankAll(std::uint32_t start)
{
    if (DrainPort() != 0)
        return 1;
    for (int i = 1; i <= 253; ++i) {
        if (!Eligible(i, true))
            continue;
        Frame(static_cast<std::uint16_t>(InvAddress[static_cast<std::size_t>(i)]), kSelectBank, BankData(start));
        auto accepted = [&] {
            int at = 0;
            if (FindReply(0, i, 6, kSelectBank, 11, at) != 0)
                return false;
            const std::uint8_t* r = Link->Com.RxBuffer + at;
            AppendLogLineNow(Log(), QStringLiteral("   Bank select: ") + QString::number(r[6]));
            AppendLogLineNow(Log(), QStringLiteral("   This Device Starts address: 0x") + Hex(Le32(r + 7), 8));
            return true;
        };
        // No wait before sending here, unlike the single-inverter step's 20 ms.
        if (Handshake(i, 0, 2000, 5000, accepted, Id(i) + QStringLiteral(": Bank select OK"),
                      Id(i) + QStringLiteral(": Bank select Error"), true) == 2)
            return 1;
    }
    return 0;
}

namespace {

// Searches the bytes read for inverter i's bank-close reply; every well-formed candidate's CRC is
// logged, and only a 0x13 reply with the PC's CRC is taken.
bool CloseBankAccepted(upgradeTool& tool, const Modbus& link, int i, std::uint16_t pcCrc)
{
    const std::uint8_t* rx = link.Com.RxBuffer;
    // A candidate needs 11 bytes: either lead byte 0xFF, source i, length 4 (command, one byte,
    // 16-bit CRC in bytes 7 and 8) and a CRC over 9 bytes. Its CRC is logged even when the command
    // is not 0x13.
    for (int k = 0; k + 11 <= link.Com.RxCount; ++k) {
        const std::uint8_t* r = rx + k;
        if (!(r[0] == 0xFF || r[1] == 0xFF) || r[2] != static_cast<std::uint8_t>(i) || r[4] != 4 || !CrcAt(r, 9))
            continue;
        const std::uint16_t crc = static_cast<std::uint16_t>(r[7] | r[8] << 8);
        AppendLogLineNow(tool.View->UpgradePane(), Id(i) + QStringLiteral(": INV_CheckSUM - 0x") + Hex(crc, 4));
        if (r[5] == kCloseBank && crc == pcCrc)
            return true;
    }
    return false;
}

// 0x00 then the total length, low byte first.
std::vector<std::uint8_t> CloseData(std::int32_t total)
{
    std::vector<std::uint8_t> d{0x00};
    PutLe32(d, static_cast<std::uint32_t>(total));
    return d;
}

} // namespace

int upgradeTool::Step6CloseBank(int i, const HexInfo& image)
{
    if (DrainPort() != 0)
        return 1;
    // The single-inverter run programs with 0x10 blocks and so compares with the 0x10 CRC; the
    // broadcast step compares with the 0x20 CRC.
    const auto pcCrc = static_cast<std::uint16_t>(image.Crc10);
    AppendLogLineNow(Log(), QStringLiteral("   PC_CheckSUM - 0x") + Hex(pcCrc, 4));
    // TotalSent is the length ProgramBlocks set at its end, the image's expected length for that
    // mode.
    Frame(BroadcastAddress, kCloseBank, CloseData(TotalSent));
    return Handshake(i, 20, 500, 0, [&] { return CloseBankAccepted(*this, *Link, i, pcCrc); },
                     Id(i) + QStringLiteral(": Check SUM CRC & Bank Close OK"),
                     Id(i) + QStringLiteral(": Check SUM CRC& Bank Close Error"), true) == 0 ? 0 : 1;
}

int upgradeTool::Step6CloseBankAll(const HexInfo& image)
{
    if (DrainPort() != 0)
        return 1;
    const auto pcCrc = static_cast<std::uint16_t>(image.Crc20);
    AppendLogLineNow(Log(), QStringLiteral("   PC_CheckSUM - 0x") + Hex(pcCrc, 4));
    for (int i = 1; i <= 253; ++i) {
        if (!Eligible(i, true))
            continue;
        Frame(static_cast<std::uint16_t>(InvAddress[static_cast<std::size_t>(i)]), kCloseBank, CloseData(TotalSent));
        if (Handshake(i, 20, 500, 0, [&] { return CloseBankAccepted(*this, *Link, i, pcCrc); },
                      Id(i) + QStringLiteral(": Check SUM CRC& Bank Close OK"),
                      Id(i) + QStringLiteral(": Check SUM CRC& Bank Close Error"), true) == 2)
            return 1;
    }
    return 0;
}

int upgradeTool::Step7Done(int i, const HexInfo&)
{
    if (DrainPort() != 0)
        return 1;
    Frame(BroadcastAddress, kFinishUpgrade, {0x00});
    const int r = Handshake(
        i, 20, 200, 0,
        [&] {
            int at = 0;
            // Either lead byte 0xFF is accepted. The reply byte after the command, the bank, is
            // logged in place of an OK line, which is why okLine is empty.
            if (FindReply(1, i, 2, kFinishUpgrade, 7, at) != 0)
                return false;
            AppendLogLineNow(Log(), Id(i) + QStringLiteral(": Done - Bank = ") + QString::number(Link->Com.RxBuffer[at + 6]));
            return true;
        },
        QString(), Id(i) + QStringLiteral(": Done - ERROR"), false);
    // Only now does the table show the inverter as programmed and deselected.
    if (r == 0)
        MarkProgrammed(i);
    return r == 0 ? 0 : 1;
}

int upgradeTool::Step7DoneAll(const HexInfo&)
{
    if (DrainPort() != 0)
        return 1;
    for (int i = 1; i <= 253; ++i) {
        if (!Eligible(i, true))
            continue;
        Frame(static_cast<std::uint16_t>(InvAddress[static_cast<std::size_t>(i)]), kFinishUpgrade, {0x00});
        const int r = Handshake(
            i, 20, 200, 0,
            [&] {
                int at = 0;
                if (FindReply(1, i, 2, kFinishUpgrade, 7, at) != 0)
                    return false;
                AppendLogLineNow(Log(),
                                 Id(i) + QStringLiteral(": Done - Bank = ") + QString::number(Link->Com.RxBuffer[at + 6]));
                return true;
            },
            QString(), Id(i) + QStringLiteral(": Done - ERROR"), false);
        if (r == 2)
            return 1;
        if (r == 0)
            MarkProgrammed(i);
    }
    return 0;
}

// --- block programming -----------------------------------------------------------------------

int upgradeTool::ParseRetryRequests(int mode)
{
    // What was read is logged first, before any request in it is judged.
    Tcomm& port = Link->Com;
    AppendRxHexLine(Log(), port.RxBuffer, port.RxCount);
    const std::uint8_t* rx = port.RxBuffer;
    // A request takes 12 bytes: FF FF, a source address from 1 to 253, length 5, command 0x90 or
    // 0xA0, a 4-byte address and a CRC over 10 bytes. The source must be selected and have passed
    // the last step.
    for (int k = 0; k + 12 <= port.RxCount; ++k) {
        const std::uint8_t* r = rx + k;
        const int s = r[2];
        if (r[0] != 0xFF || r[1] != 0xFF || s < 1 || s > 253)
            continue;
        const auto sk = static_cast<std::size_t>(s);
        if (InvSelected[sk] == 0 || InvStepOk[sk] == 0)
            continue;
        // Mode 1 (the single run) takes requests only from CurrentAddress; any other mode takes
        // them only from version 3 or later loaders.
        if (mode == 1 ? s != CurrentAddress : InvBootVersion[sk] < 3)
            continue;
        if (r[4] != 5 || (r[5] != 0x90 && r[5] != 0xA0) || !CrcAt(r, 10))
            continue;
        LastRetryAddress = Le32(r + 6);
        // Address 0 is passed over, but LastRetryAddress keeps it.
        if (LastRetryAddress == 0)
            continue;
        AppendLogLineNow(Log(), Id(s) + QStringLiteral(": Retry Address: 0x") + Hex(LastRetryAddress, 8));
        // Each inverter gets up to 20 rewinds per run. Beyond that the request is logged but gives
        // 0, so sending goes on. The first request taken ends the search, so later requests in the
        // same read are not handled.
        if (++InvRetryCount[sk] <= 20)
            return FindHexGridRow(LastRetryAddress, View->HexGrid());
        return 0;
    }
    return 0;
}

int upgradeTool::ProgramBlocks(int mode)
{
    Tcomm& port = Link->Com;
    if (Link->ReadFrame() != 0)
        return 1;
    // Never fewer than 32 bytes per block, whatever the layout's block size.
    const int count = std::max(FileInfo.BlockSize, 32);
    // Boot version is not counted here; the count only sets the pace and refuses an empty run.
    int inverters = 0;
    for (int i = 1; i <= 253; ++i)
        if (InvSelected[static_cast<std::size_t>(i)] == 1 && InvAddress[static_cast<std::size_t>(i)] == i
            && InvStepOk[static_cast<std::size_t>(i)] == 1)
            ++inverters;
    if (inverters == 0) {
        AppendLogLineRed(Log(), QStringLiteral("   No Inverter to Program"));
        return 1;
    }
    CellGrid& grid = View->HexGrid();
    const int rows = grid.RowCount();
    const HexGridReader reader(grid);
    TotalSent = 0;
    InvRetryCount.fill(0);
    // Queued bytes that trigger a read of retry requests: 12 (one request) in mode 1, 20
    // otherwise.
    const int threshold = mode == 1 ? 12 : 20;
    const int baud = FileInfo.MetaBaudRate > 0 ? FileInfo.MetaBaudRate : 9600;
    // Milliseconds per block: count bytes at 10 bits each plus 12 bytes more, at the baud rate,
    // then the block delay, then 5 ms for one inverter or 50 for more. 128 bytes at 19200 with a
    // 200 ms delay and one inverter give 72 + 200 + 5 = 277 ms.
    const int pace = (count * 10000 + 120000) / baud + FileInfo.BlockDelay + (inverters <= 1 ? 5 : 50);
    // Row 0 is the grid's header, so the first block is on row 1.
    int row = 1;
    int sinceDrain = 0;
    GridBlock block;
    for (;;) {
        if (port.InQueue() >= threshold) {
            if (Link->ReadFrame() != 0)
                return 1;
            const int r = ParseRetryRequests(mode);
            // A negative row from FindHexGridRow means the requested address lies in no known row.
            if (r < 0) {
                AppendLogLineNow(Log(), QStringLiteral("Retry Address Error"));
                return 1;
            }
            // No rewind: the loop starts again and checks the queue before any block is sent.
            if (r == 0)
                continue;
            // Sending resumes from the requested row after a 500 ms pause.
            row = r;
            Sleep(500);
            sinceDrain = 0;
        }
        if (reader.Read(row, block, count, FileInfo.StopAddressText) != 0) {
            // The image is out: late retry requests still get their tail.
            Sleep(5000);
            if (port.InQueue() < 12)
                break;
            if (Link->ReadFrame() != 0)
                return 1;
            const int r = ParseRetryRequests(mode);
            if (r < 1)
                break;
            row = r;
            Sleep(500);
            if (reader.Read(row, block, count, FileInfo.StopAddressText) != 0)
                break;
        }
        const int sent = mode == 1 ? SendBlock10(block.Address, block.NextAddress, block.Data.data(), count)
                                   : SendBlock20(block.Address, block.NextAddress, block.Data.data(), count);
        if (sent != 0)
            return 1;
        // The frame's time on the wire plus the block delay, with the window running meanwhile.
        // Held to its deadline: the last sleep ends there rather than a whole millisecond on.
        const std::int64_t paceStart = vcl::Time().NowUs();
        // The window is pumped in 1 ms steps until `pace` ms have passed since paceStart.
        do
            View->Pump();
        while (vcl::Time().PauseStep(paceStart, pace, 1));
        // Resent blocks count again, so the total can exceed the image's length; it is held to the
        // expected length below.
        TotalSent += count;
        View->SetStatusPanel(9, QStringLiteral("Addr: 0x") + Hex(block.Address, 8) + QStringLiteral("   Len: ")
                                    + QString::number(count));
        // 48 of 100 rows gives 50% in the status panel and 49 on the bar.
        View->SetStatusPanel(8, QStringLiteral("Processing... ") + QString::number((row * 100 + 200) / rows)
                                    + QStringLiteral("%"));
        View->SetProgress((row * 100 + 100) / rows);
        View->Pump();
        ++row;
        // Rows with no row number but an address are skipped rows. 0x20 blocks carry the next
        // address past them, so mode 0 does not send them, while mode 1 sends every row.
        if (mode == 0)
            while (row < rows && grid.Cell(0, row).isEmpty() && !grid.Cell(1, row).isEmpty())
                ++row;
        // Every 9 blocks the port is read, even without retry requests.
        if (++sinceDrain >= 9) {
            if (Link->ReadFrame() != 0)
                return 1;
            sinceDrain = 0;
        }
    }
    const std::int32_t expected = mode == 1 ? FileInfo.Length10 : FileInfo.Length20;
    // Fewer bytes sent than the layout's length for this mode means blocks were lost, and the run
    // is refused.
    if (TotalSent < expected) {
        AppendLogLineNow(Log(), mode == 1 ? QStringLiteral("TX Total Length Error(0x10")
                                          : QStringLiteral("TX Total Length Error(0x20)"));
        return 1;
    }
    TotalSent = expected;
    AppendLogLineNow(Log(), QStringLiteral("   Total Hex Length: ") + QString::number(TotalSent));
    View->SetStatusPanel(8, QStringLiteral("Processing... 100%"));
    View->SetProgress(100);
    return 0;
}

// --- the procedures --------------------------------------------------------------------------

int upgradeTool::RunSingleProcedure(int i)
{
    // Used by ParseRetryRequests to take retry requests only from this inverter during mode 1.
    CurrentAddress = i;
    // The check uses this copy; the later steps read FileInfo directly.
    const HexInfo image = FileInfo;
    AppendLogLineNow(Log(), QStringLiteral("Step1 - Check Device"));
    if (CheckDevice(image, i) != 0)
        return 1;
    AppendLogLineNow(Log(), QStringLiteral("Step2 - Enter bootloader mode"));
    if (Step2EnterBootloader(i) != 0)
        return 1;
    Sleep(5000);
    // The boot loader is entered at the inverter's own rate; everything after that runs at the
    // image's meta rate.
    SetProgrammingRate();
    AppendLogLineNow(Log(), QStringLiteral("Step3 - Select Processor"));
    if (Step3SelectProcessor(i, FileInfo.Processor) != 0)
        return 1;
    Sleep(5000);
    AppendLogLineNow(Log(), QStringLiteral("Step4 - Select Bank"));
    if (Step4SelectBank(i, static_cast<std::uint32_t>(FwStrToInt(FileInfo.StartAddressText))) != 0)
        return 1;
    Sleep(5000);
    AppendLogLineNow(Log(), QStringLiteral("Step5 - Programming"));
    // Mode 1: 0x10 blocks to one inverter, with retries taken only from it.
    if (ProgramBlocks(1) != 0)
        return 1;
    Sleep(5000);
    AppendLogLineNow(Log(), QStringLiteral("Step6 - Bank Close"));
    if (Step6CloseBank(i, FileInfo) != 0)
        return 1;
    Sleep(2000);
    AppendLogLineNow(Log(), QStringLiteral("Step7 - Done"));
    return Step7Done(i, FileInfo);
}

int upgradeTool::BootProcedure()
{
    for (int i = 1; i <= 253; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Only selected inverters at their own address with a version 2 boot loader that the
        // survey found already in boot mode.
        if (InvSelected[k] != 1 || InvAddress[k] != i || InvBootVersion[k] != 2 || InvMode[k] != 0)
            continue;
        AppendLogLineNow(Log(), QStringLiteral("In Boot Procedure"));
        // The first failure ends the procedure, and the inverters after it are not tried.
        if (RunSingleProcedure(i) != 0)
            return 1;
    }
    return 0;
}

int upgradeTool::V02Procedure()
{
    for (int i = 1; i <= 253; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Unlike BootProcedure, the inverter's mode is not tested.
        if (InvSelected[k] != 1 || InvAddress[k] != i || InvBootVersion[k] != 2)
            continue;
        AppendLogLineNow(Log(), QStringLiteral("In V02 Procedure"));
        if (RunSingleProcedure(i) != 0)
            return 1;
    }
    return 0;
}

namespace {

// Steps 3 to 7 of the broadcast run, for the inverters still in it.
int BroadcastSteps(upgradeTool& tool, int processor, std::uint32_t start)
{
    // Each step ends the procedure only on a port failure. An inverter that fails a step drops out
    // through step OK, and the rest go on.
    LogPane& log = tool.View->UpgradePane();
    AppendLogLineNow(log, QStringLiteral("Step3 - Select Processor"));
    if (tool.Step3SelectProcessorAll(processor) != 0)
        return 1;
    Sleep(5000);
    AppendLogLineNow(log, QStringLiteral("Step4 - Select Bank"));
    if (tool.Step4SelectBankAll(start) != 0)
        return 1;
    Sleep(5000);
    AppendLogLineNow(log, QStringLiteral("Step5 - Programming"));
    if (tool.ProgramBlocks(0) != 0)
        return 1;
    Sleep(5000);
    AppendLogLineNow(log, QStringLiteral("Step6 - Bank Close"));
    if (tool.Step6CloseBankAll(tool.FileInfo) != 0)
        return 1;
    Sleep(2000);
    AppendLogLineNow(log, QStringLiteral("Step7 - Done"));
    return tool.Step7DoneAll(tool.FileInfo);
}

} // namespace

int upgradeTool::V03Procedure()
{
    bool any = false;
    // Nothing to do, and nothing logged, unless some selected inverter has a version 3 or later
    // loader.
    for (int i = 1; i <= 253 && !any; ++i)
        any = InvSelected[static_cast<std::size_t>(i)] == 1 && InvAddress[static_cast<std::size_t>(i)] == i
              && InvBootVersion[static_cast<std::size_t>(i)] >= 3;
    if (!any)
        return 0;
    AppendLogLineNow(Log(), QStringLiteral("In V03 Procedure"));
    AppendLogLineNow(Log(), QStringLiteral("Step1 - Check Device"));
    // Every selected inverter is checked, whatever its loader version, and the first mismatch
    // stops the whole broadcast run before anything is sent.
    for (int i = 1; i <= 253; ++i)
        if (InvSelected[static_cast<std::size_t>(i)] == 1 && CheckDevice(FileInfo, i) != 0)
            return 1;
    AppendLogLineNow(Log(), QStringLiteral("Step2 - Enter bootloader mode"));
    if (Step2EnterBootloaderAll() != 0)
        return 1;
    Sleep(5000);
    SetProgrammingRate();
    return BroadcastSteps(*this, FileInfo.Processor, static_cast<std::uint32_t>(FwStrToInt(FileInfo.StartAddressText)));
}

int upgradeTool::BinProcedure()
{
    // Fixed parameters for a raw image: inverter 1 alone, taken as a version 3 loader, 128-byte
    // blocks at 19200 bit/s and processor 9. The raw-image flag makes MarkProgrammed leave the
    // software version unknown.
    rawImageParameters_ = true;
    InvSelected[1] = 1;
    InvAddress[1] = 1;
    InvBootVersion[1] = 3;
    FileInfo.BlockSize = 128;
    FileInfo.StopAddressText = QStringLiteral("0xF000000");
    FileInfo.MetaBaudRate = 19200;
    FileInfo.StartAddressText = QStringLiteral("0x80000000");
    FileInfo.Processor = 9;
    FileInfo.BlockDelay = 200;
    InvBaudIndex[1] = 2;
    // Only the bus has boot loaders to talk to frame by frame; elsewhere nothing is sent here
    // and the link's own run programs the image with the parameters set above.
    if (!Link || Link->LinkType != LinkRs485)
        return 0;
    Link->SetBaudCode(2);
    AppendLogLineNow(Log(), QStringLiteral("In BIN Procedure"));
    AppendLogLineNow(Log(), QStringLiteral("Step2 - Enter bootloader mode"));
    // No device check comes first here.
    if (Step2EnterBootloaderAll() != 0)
        return 1;
    Sleep(5000);
    // Set again because EnterBootloaderTries switches the link to code 1 on every other try.
    Link->SetBaudCode(2);
    return BroadcastSteps(*this, 9, 0x80000000u);
}

int upgradeTool::CheckSoftwareVersion(int i, int expected, int processor)
{
    // Version reply: length 4, the processor echoed, then minor and major. The expected value 105
    // needs major 1, minor 5.
    Frame(static_cast<std::uint16_t>(i), kReadSoftwareVersion, {static_cast<std::uint8_t>(processor)});
    Tcomm& port = Link->Com;
    const std::uint8_t* rx = port.RxBuffer;
    for (int t = 0; t < 20; ++t) {
        // The link cycles through baud codes 0 to 3, one per try. A failed try costs about 550 ms,
        // so twenty tries take about 11 s.
        Link->SetBaudCode(t % 4);
        Sleep(50);
        if (Link->WriteFrame(FrameLength) != 0)
            return 1;
        Sleep(200);
        if (Link->ReadFrame() != 0)
            return 1;
        AppendRxHexLine(Log(), rx, port.RxCount);
        if (port.RxCount >= 9 && rx[0] == 0xFF && rx[1] == 0xFF && rx[4] == 4 && rx[5] == kReadSoftwareVersion
            && rx[6] == processor && rx[8] * 100 + rx[7] == expected) {
            const auto p = static_cast<std::size_t>(std::clamp(processor, 0, 9));
            InvSwVersion[static_cast<std::size_t>(i)][p] = {rx[8], rx[7]};
            InvVersionKnown[static_cast<std::size_t>(i)][p] |= KnownSw;
            return 0;
        }
        Sleep(300);
        View->Pump();
    }
    AppendLogLineRed(Log(), Id(i) + QStringLiteral(": Check SV Error"));
    return 1;
}

int upgradeTool::AutoSelectInverters()
{
    const auto p = static_cast<std::size_t>(std::clamp(FileInfo.Processor, 0, 9));
    // Versions are compared as major·100 + minor, so 1.05 becomes 105.
    const int f = FileInfo.SwMajor * 100 + FileInfo.SwMinor;
    for (int i = 1; i <= 253; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Absent inverters and those whose software major reads 255 keep their selection.
        if (InvAddress[k] != i || InvSwVersion[k][p].Major == 255)
            continue;
        const int v = InvSwVersion[k][p].Major * 100 + InvSwVersion[k][p].Minor;
        // Checked for every present inverter, so each mismatch is logged in red even when it would
        // not be selected.
        const int c = CheckDevice(FileInfo, i);
        // Older software that passes the check is selected, and version 0.00 also marks it as in
        // its boot loader. With an image at 1.05: a running inverter at 1.04 is selected, one at
        // 1.05 is not, and one at 1.05 in boot mode is selected by the next branch.
        if (v < f && c == 0) {
            InvSelected[k] = 1;
            if (v == 0)
                InvMode[k] = 0;
        } else if (InvMode[k] == 0 && c == 0) {
            InvSelected[k] = 1;
        } else {
            InvSelected[k] = 0;
        }
    }
    return 0;
}
