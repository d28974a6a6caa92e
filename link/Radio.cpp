// The sub-1 GHz radio adapter: a serial device driven by short "rf ..." text commands written
// without a terminator. A Modbus request travels as the hex text of a 13-byte radio frame in
// "rf tx "; the inverter's reply comes back in a "radio_rx" line with the reply frame in hex,
// the RSSI and the SNR.
#include "link/Modbus.h"

#include "common/Myfunc.h"
#include "common/Waits.h"
#include "link/CommLog.h"
#include "link/Crc.h"
#include "link/LinkHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kRxOn = "rf rx_con on";
constexpr const char* kRxOff = "rf rx_con off";
// The adapter's fixed settings, sent after tuning to the fallback frequency.
constexpr const char* kSettings[] = {"rf rx_con off", "rf set_sync 51", "rf set_sf 9", "rf set_bw 250", "rf set_pwr 15"};

constexpr int kFreqMinTenths = 8620;     // 862.0 MHz
constexpr int kFreqMaxTenths = 9320;     // 932.0 MHz
constexpr int kFreqFallbackTenths = 9000;

int WriteCommand(Tcomm& com, const std::string& text)
{
    return com.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of a hex payload; false for an odd length or a character that is no hex digit.
bool HexPayload(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return true;
}

} // namespace

void Modbus::BuildRadioFrame(int reg, int countOrValue, std::uint8_t fc)
{
    PutRequestHead(reg, countOrValue, fc);
    const std::uint32_t freq = static_cast<std::uint32_t>(RadioFreq);
    std::uint8_t* f = Com.TxBuffer;
    f[6] = static_cast<std::uint8_t>(freq >> 24);
    f[7] = static_cast<std::uint8_t>(freq >> 16);
    f[8] = static_cast<std::uint8_t>(freq >> 8);
    f[9] = static_cast<std::uint8_t>(freq);
    f[10] = 0xFF;
    const std::uint16_t crc = Crc16Modbus(f, 11);
    f[11] = static_cast<std::uint8_t>(crc & 0xFF);
    f[12] = static_cast<std::uint8_t>(crc >> 8);

    static const char digits[] = "0123456789ABCDEF";
    std::string text = "rf tx ";
    for (int i = 0; i < 13; ++i) {
        text += digits[f[i] >> 4];
        text += digits[f[i] & 0x0F];
    }
    Com.TxText = text;
}

int Modbus::TransactRadio()
{
    radio_.window.clear();
    DelayPumped(200);
    if (Com.WriteText() != 0)
        return 1;
    LogTx();
    DelayPumped(50);
    Com.ReadAvailable();   // the adapter's acknowledgement: logged, not judged
    LogRxText();
    // Reception is off until this request's window opens: an answer read here came after the
    // window before had closed, which may so have taken another request's answer.
    if (HoldsDeviceRadioLine(headSent_, Com.RxBuffer, Com.RxCount))
        StrayBytesFound();
    handedOver_.pending = false;
    NoteHeadSent();

    ++TxCounter;
    Host().SetStatusPanel(3, QString::number(TxCounter));
    ClearReply();

    WriteCommand(Com, kRxOn);
    DelayPumped(50);
    if (Com.ReadAvailable() != 0)
        return 1;
    LogRxText();

    DelayPumped(900);
    if (Com.ReadAvailable() != 0)
        return 1;
    if (Com.RxCount > 0) {
        LogRxText();
        ParseRadioReply();
        LogReply();
    }

    WriteCommand(Com, kRxOff);
    DelayPumped(50);
    if (Com.ReadAvailable() != 0)
        return 1;
    LogRxText();
    const bool after = HoldsDeviceRadioLine(headSent_, Com.RxBuffer, Com.RxCount);
    JudgeRadioWindow();
    // An answer still came after the window's reply was read: that reply is not taken.
    if (after && ReplyOk == 1)
        NotTakenForWhatFollowed(Com.TxBuffer[0]);
    return 0;
}

int Modbus::ParseRadioReply()
{
    // The adapter ends its lines with CR LF: they separate tokens as blanks do, so that the
    // last figure of a line reads as the number it is and not as 0.
    std::string text(reinterpret_cast<const char*>(Com.RxBuffer), static_cast<std::size_t>(Com.RxCount));
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t' || c == '\0')
            c = ' ';
    std::vector<WebReqStr> tokens;
    SplitText(text, ' ', tokens);
    // A run of separators (a blank before a line end) separates once.
    std::erase_if(tokens, [](const WebReqStr& t) { return t.Text.empty(); });

    // The window may hold more than one line: a late or repeated answer to an earlier request,
    // another inverter's. The line kept is the first one that answers this request (a later line
    // never replaces it; JudgeRadioWindow decides whether it is taken); failing that, the last
    // one with a good CRC, which is then refused. A payload that fails its CRC carries no
    // data; when nothing better came it is kept as the (refused) reply, so that it counts as the
    // error it is and not as silence.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t first = kNone, taken = kNone;
    bool fits = false;
    std::vector<std::uint8_t> reply, spoilt;
    for (std::size_t at = 0; at < tokens.size(); ++at) {
        if (!ContainsText(tokens[at].Text, "radio_rx"))
            continue;
        if (first == kNone)
            first = at;
        std::vector<std::uint8_t> bytes;
        if (at + 1 >= tokens.size() || !HexPayload(tokens[at + 1].Text, bytes) || bytes.empty() ||
            bytes.size() > static_cast<std::size_t>(kReplySize))
            continue;
        // A reply with line noise behind it (the adapter's line holds both) is the reply.
        TrimNoise(Com.TxBuffer[0], bytes);
        if (CheckCrc(bytes.data(), static_cast<int>(bytes.size())) != 1) {
            spoilt = std::move(bytes);
            continue;
        }
        radio_.window.push_back(bytes);
        const bool answers = FitsRequest(bytes.data(), static_cast<int>(bytes.size()));
        if (!fits) {
            taken = at;
            fits = answers;
            reply = std::move(bytes);
        }
    }
    if (taken != kNone) {
        ReplyLength = static_cast<std::int32_t>(reply.size());
        std::memcpy(Reply, reply.data(), reply.size());
        ReplyOk = fits ? 1 : 0;
    } else if (!spoilt.empty()) {
        ReplyLength = static_cast<std::int32_t>(spoilt.size());
        std::memcpy(Reply, spoilt.data(), spoilt.size());
        ReplyOk = 0;
    }
    const std::size_t at = taken != kNone ? taken : first;
    if (at == kNone)
        return 0;
    if (at + 2 < tokens.size())
        Host().SetStatusPanel(9, QStringLiteral("RSSI: %1").arg(StrToIntSafe(QString::fromStdString(tokens[at + 2].Text))));
    if (at + 3 < tokens.size())
        Host().SetStatusPanel(10, QStringLiteral("SNR: %1").arg(StrToIntSafe(QString::fromStdString(tokens[at + 3].Text))));
    return 0;
}

int Modbus::TuneRadio(std::int32_t frequency)
{
    if (RadioFreqCurrent == frequency)
        return 0;
    WriteCommand(Com, "rf set_freq " + std::to_string(frequency));
    DelayPumped(100);
    Com.ReadAvailable();
    LogRxText();
    const std::string answer(reinterpret_cast<const char*>(Com.RxBuffer), static_cast<std::size_t>(Com.RxCount));
    if (!ContainsText(answer, "Ok"))
        return 1;
    RadioFreqCurrent = frequency;
    return 0;
}

int Modbus::SetRadioFreq(int tenths)
{
    if (tenths < kFreqMinTenths || tenths > kFreqMaxTenths) {
        Host().ShowMessage(Host().Tr(QStringLiteral("illegal freq, default setting")));
        tenths = kFreqFallbackTenths;
    }
    RadioFreq = tenths * 100000;
    return 0;
}

int Modbus::RadioConfigure()
{
    TuneRadio(RadioFreqDefault);
    for (const char* command : kSettings) {
        WriteCommand(Com, command);
        // The settings are logged whether or not the debug panel is open.
        AppendCommLine(QString::fromLatin1(command));
        DelayPumped(100);
        Com.ReadAvailable();
        LogRxText();
    }
    return 0;
}

// ---- Late answers on the air ----
//
// An inverter answers the requests in the order it heard them, on the frequency it heard each
// on, and the adapter hears only in the window of the request being made (from "rf rx_con on" to
// "rf rx_con off") on the frequency it is tuned to. An answer that misses its window comes, if at
// all, in a later window ahead of that window's own answer, and is heard only when the adapter is
// then tuned to the frequency it was sent on. An inverter may also send an answer a second time
// (a retransmission), so that the copy comes in the next window, before or after that window's
// own answer. A read's answer carries no register number: the answer to an earlier read of the
// same count looks exactly like the current one's, and no wait tells a late answer from the
// current one (docs/late-replies.md has the table of what comes in which window). What tells
// them apart is the order:
// - every request whose own answer was not heard is owed;
// - a line is taken as the answer to the current request only when no owed request sent on the
//   same frequency could be answered by it (its slave, function and length; a write's echo names
//   its register), other than an earlier asking of the same request, whose answer carries the
//   same value;
// - a line that can answer only owed request k settles k and every request before it; a line
//   that can answer only the current request settles everything before it;
// - two different lines that could each be the current request's answer leave it unsure (one
//   of them is a copy of an earlier answer, and nothing tells which): it is asked again. A later
//   line never replaces an earlier one; the same line twice is no conflict;
// - before a request whose answer an owed request's could look like, a read of another shape is
//   made (the probe register every inverter holds): its answer settles everything before it, so
//   the request's own answer can be told. When its line cannot be told, the request is asked
//   again (a few times at most), and a read once more when it goes unanswered right after the
//   inverter answered (most likely late rather than gone).
// An inverter that answers in time owes nothing and pays nothing. What no rule can tell: a device
// that answers a request with the previous request's answer (a repeated line in a window whose
// own answer never comes). Owed requests are kept up to kMaxOwed; more are forgotten oldest
// first (an inverter silent for a long while).

namespace {

constexpr std::size_t kMaxOwed = 16;
constexpr int kAskings = 3;   // times a request is asked while its answer cannot be told

// Whether the line answers the request head: its CRC, slave, function (or exception) and length,
// and for a write the echo of the register and value written.
bool Answers(const std::array<std::uint8_t, 6>& asked, const std::vector<std::uint8_t>& line)
{
    const int n = static_cast<int>(line.size());
    if (!Modbus::ReplyFits(asked.data(), Modbus::Frame::Modbus, line.data(), n, false))
        return false;
    const bool echo = (asked[1] == 5 || asked[1] == 6) && line[1] == asked[1];
    return !echo || (n >= 6 && std::equal(asked.begin(), asked.end(), line.begin()));
}

// Whether the answers to two requests can look alike: one slave, one function, and the same
// count of a read or the same write.
bool Alike(const std::array<std::uint8_t, 6>& a, const std::array<std::uint8_t, 6>& b)
{
    if (a[0] != b[0] || a[1] != b[1])
        return false;
    if (a[1] == 5 || a[1] == 6)
        return a == b;
    return a[4] == b[4] && a[5] == b[5];
}

} // namespace

void Modbus::JudgeRadioWindow()
{
    RadioHead asked{};
    std::copy_n(Com.TxBuffer, asked.size(), asked.begin());
    const std::int32_t hz = RadioFreqCurrent;
    auto& owed = radio_.owed;
    const std::vector<std::uint8_t>* taken = nullptr;
    const std::vector<std::uint8_t>* unsure = nullptr;
    bool answered = false;   // this asking's own answer was heard
    bool conflict = false;   // two different lines could each be this asking's answer
    radio_.fits = false;
    for (const auto& line : radio_.window) {
        // The first owed request it may answer, and whether it may answer another request.
        std::size_t first = owed.size();
        bool other = false;
        for (std::size_t i = 0; i < owed.size(); ++i) {
            if (owed[i].hz == hz && Answers(owed[i].head, line)) {
                first = std::min(first, i);
                other = other || owed[i].head != asked;
            }
        }
        const bool owedOnly = first == owed.size();
        // In order: whatever was asked before the first request it may answer is settled.
        if (!owedOnly)
            owed.erase(owed.begin(), owed.begin() + static_cast<std::ptrdiff_t>(first) + 1);
        if (!Answers(asked, line))
            continue;
        radio_.fits = true;
        if (other) {
            unsure = &line;
            continue;
        }
        if (taken && *taken != line) {
            // Two different lines, either of which may be this request's answer.
            conflict = true;
            continue;
        }
        if (!taken)
            taken = &line;
        if (owedOnly) {
            answered = true;
            owed.clear();   // the inverter has answered everything asked before
        }
    }
    if (!answered) {
        owed.push_back({asked, hz});
        if (owed.size() > kMaxOwed)
            owed.erase(owed.begin());
    }
    const std::vector<std::uint8_t>* kept = taken ? taken : unsure;
    if (kept) {
        ReplyLength = static_cast<std::int32_t>(kept->size());
        std::memcpy(Reply, kept->data(), kept->size());
    }
    // Only a line that can be nothing but this request's answer passes.
    ReplyOk = taken && !conflict ? 1 : 0;
}

int Modbus::ExchangeRadio(bool& heard)
{
    if (TransactRadio() != 0)
        return 1;
    heard = radio_.fits;
    if (heard) {
        TuneRadio(RadioFreq);
        return 0;
    }
    // No answer: try the other of the working and the fallback frequency once. A spoilt reply
    // heard first stays the exchange's reply when the retry hears nothing.
    const std::int32_t firstLength = ReplyLength;
    std::uint8_t first[64];
    const bool keepFirst = firstLength > 0 && firstLength <= static_cast<std::int32_t>(sizeof first);
    if (keepFirst)
        std::memcpy(first, Reply, static_cast<std::size_t>(firstLength));
    TuneRadio(RadioFreqCurrent == RadioFreq ? RadioFreqDefault : RadioFreq);
    if (TransactRadio() != 0)
        return 1;
    heard = radio_.fits;
    if (heard && RadioFreqCurrent == RadioFreqDefault)
        TuneRadio(RadioFreq);
    if (ReplyLength == 0 && keepFirst) {
        std::memcpy(Reply, first, static_cast<std::size_t>(firstLength));
        ReplyLength = firstLength;
        ReplyOk = 0;
    }
    return 0;
}

int Modbus::SettleRadio()
{
    RadioHead asked{};
    std::copy_n(Com.TxBuffer, asked.size(), asked.begin());
    const bool owedAlike = std::any_of(radio_.owed.begin(), radio_.owed.end(), [&asked](const RadioAir::Asked& a) {
        return a.head != asked && Alike(a.head, asked);
    });
    // The probe read's answer has a shape of its own, unless the request is such a read.
    const RadioHead probe{asked[0], 4, static_cast<std::uint8_t>((kRadioProbeRegister - 1) >> 8),
                          static_cast<std::uint8_t>((kRadioProbeRegister - 1) & 0xFF), 0, 1};
    if (!owedAlike || Alike(probe, asked))
        return 0;
    std::uint8_t frame[13];
    std::memcpy(frame, Com.TxBuffer, sizeof frame);
    const std::string text = Com.TxText;
    BuildRadioFrame(kRadioProbeRegister, 1, 4);
    bool heard = false;
    const int failed = ExchangeRadio(heard);
    std::memcpy(Com.TxBuffer, frame, sizeof frame);
    Com.TxText = text;
    return failed;
}

int Modbus::TransactRadioInOrder()
{
    if (FailStreak % 20 == 19)
        RadioConfigure();
    // An inverter that has just answered and now says nothing is more likely late than gone: a
    // read is asked once more (a write goes out no more often than the frequency retry sends it).
    const std::uint8_t fc = Com.TxBuffer[1];
    const bool answering = radio_.answering && (fc == 1 || fc == 3 || fc == 4);
    for (int asking = 1;; ++asking) {
        bool heard = false;
        if (SettleRadio() != 0 || ExchangeRadio(heard) != 0)
            return 1;
        radio_.answering = ReplyOk == 1;
        // Asked again while a line of its shape comes that may be an earlier request's, and once
        // when an inverter that was answering says nothing at all.
        const bool silent = ReplyLength == 0;
        if (ReplyOk == 1 || asking == kAskings || (!heard && !(answering && silent && asking == 1)))
            return 0;
    }
}
