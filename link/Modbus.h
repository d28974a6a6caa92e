// The device link: one Modbus RTU master object for the whole program. It builds each request,
// hands it to the serial port, the Wi-Fi module or the radio adapter, keeps the last reply with
// its verdict, counts failures, reopens a silent port and marks the window's values stale.
#pragma once

#include "link/LinkHost.h"
#include "link/Mysock.h"
#include "link/Rs232.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>


enum LinkTypes : int { LinkNone = 0, LinkRs485 = 1, LinkWifi = 2, LinkSub1g = 3 };

// The operations that hold the link from their first request to their last. While one holds it,
// a user action that would start other link work or change the target is refused.
enum class LinkWork : int {
    None = 0,
    Commands,       // a command sequence of the executor
    Transfer,       // an energy history read or write
    ClockSync,      // setting the inverters' clocks
    DumpUpload,     // a register dump or a settings upload
    Survey,         // an image load with its survey of the bus
    Programming,    // a firmware programming run
    LastPoll,       // the polling loop's last transaction before the upgrade page
    Scan,           // the slave-ID scan
};

// What the operation is called in the messages about it ("the energy transfer"), in the
// language of the host's window.
QString LinkWorkName(LinkWork work, const LinkHost& host = DefaultLinkHost());

// Why nothing more is sent on the link.
enum class LinkStop : int {
    None = 0,
    LinkLost,       // a request failed on the link itself while an operation held it
    LinkClosed,     // the user clicked Close
    WindowClosed,   // the main window closed
};

// The stop's cause as the messages and logs name it ("Link closed"); empty for none.
QString LinkStopName(LinkStop why, const LinkHost& host = DefaultLinkHost());

// What the user is told when the operation that held the link was stopped before its end.
QString StoppedWorkMessage(LinkStop why, LinkWork work, const LinkHost& host = DefaultLinkHost());

class Modbus {
public:
    static constexpr int kReplySize = 8192;
    static constexpr int kIdCount = 256;   // every 8-bit slave ID indexes the ID tables

    explicit Modbus(LinkHost* host = nullptr);
    Modbus(const Modbus&) = delete;
    Modbus& operator=(const Modbus&) = delete;

    // The window that owns the link (status bar, stale marking, log, messages).
    void SetHost(LinkHost* host);
    LinkHost& Host() const;

    Tcomm Com;                                  // the serial port; its TxBuffer holds the request frame
    std::uint8_t Reply[kReplySize]{};           // the last received frame
    std::uint8_t SlaveId = 0;                   // the inverter the user chose; 255 on Wi-Fi
    // When 0..255, the address of the requests in place of SlaveId: the power meter's ID during
    // its read, or the inverter an operation started with. SlaveId keeps the user's choice, so
    // the checks of a click are made against the chosen inverter, not the meter. -1: none.
    int AddressOverride = -1;
    // The address the next request goes to.
    std::uint8_t WireId() const { return static_cast<std::uint8_t>(AddressOverride >= 0 ? AddressOverride : SlaveId); }
    // Command mailbox: written by the settings handlers, executed and cleared by the poll loop.
    std::int32_t CommandAddress = 0;
    std::int16_t CommandValue = 0;
    std::int16_t CommandValue2 = 0;
    std::int32_t CommandCode = 0;
    // Results of the last slave-ID scan, indexed by the ID.
    std::int32_t IdFound[kIdCount]{};
    std::int32_t IdBaudCode[kIdCount]{};
    std::int32_t IdProductId[kIdCount]{};
    std::int32_t IdMode[kIdCount]{};
    std::int32_t IdSpare[kIdCount]{};
    std::uint8_t ReplyOk = 0;                   // 1 when the last reply passed the reply check
    std::int32_t ScanLast = 32;
    std::int32_t ScanFirst = 0;
    std::int32_t TxCounter = 0;                 // requests sent since the link was opened
    std::int32_t FailStreak = 0;                // transactions in a row that brought no data
    std::int32_t CrcErrors = 0;                 // replies that brought no data (check, exception)
    std::int32_t NoReplyCount = 0;              // transactions that received nothing
    // Transactions the device left unanswered: nothing came, or nothing usable (spoilt, another
    // device's, another function's). An exception is an answer. Never reset: callers compare.
    std::int32_t UnansweredCount = 0;
    std::int32_t ConnectErrors = 0;             // TCP send failures
    // What the last exchange's reply was: data, the device's exception, nothing, or a reply not
    // taken and why (spoilt, another device's, of another function or length, taken as such but
    // followed by more of the device, or the device out of step and its replies not taken).
    enum class ReplyVerdict { Data, Refused, NoAnswer, Spoilt, OtherDevice, OtherShape, FollowedByMore, OutOfStep };
    ReplyVerdict LastReplyVerdict() const;
    // Bytes dropped as line noise after replies: nothing a device could have sent (not its
    // address and the request's function), such as the byte an adapter puts on the line when
    // its driver turns around. Never reset.
    std::int32_t NoiseBytes = 0;
    KivClient Tcp;                              // the Wi-Fi module's client (its own link connection)
    std::int32_t LinkType = LinkNone;
    QString PortName;                           // device path of the serial link, for the reopen
    std::int32_t CalibrationPoints[18][6]{};
    std::int32_t CalibrationIndex = 0;
    std::int32_t TxLength = 0;                  // bytes of the request frame: 8 Modbus, 9 STX
    std::int32_t ReplyLength = 0;               // valid bytes in Reply; 0 = no reply
    std::int32_t DayEnergy[732]{};
    std::int32_t MonthEnergy[240]{};
    std::int32_t EnergyExtra[11]{};
    std::int32_t RadioFreq = 900000000;
    std::int32_t RadioFreqCurrent = 0;
    std::int32_t RadioFreqDefault = 900000000;

    // The register operation of the whole program: register number (1-based), count of a read
    // or value of a write (0xFF00 / 0x0000 for a coil), function code 1, 3, 4, 5 or 6.
    // Returns 1 only when the link itself failed; the caller then accepts data only when
    // Reply[1] is its function code and ReplyOk is 1. A call made while another is in progress
    // (from a handler that runs inside the other's waits) is refused: 0 with no reply. After
    // StopAll nothing is sent: 1, as for a failed link.
    int Request(int reg, int countOrValue, std::uint8_t fc);
    // Whether the last Request was refused because another was in progress: its empty reply
    // says nothing about the inverter.
    bool LastRequestRefused() const { return lastRefused_; }

    // ---- The operation that holds the link ----
    // Takes the link for an operation until the matching Release. An operation started inside
    // another (a transfer run by the executor's command) is counted; the outer one stays the
    // holder. When the window closed during the hold, the last Release says what was left undone.
    void Hold(LinkWork work);
    void Release();
    LinkWork Holder() const { return holder_; }
    bool Held() const { return holder_ != LinkWork::None; }
    // Close (of the link or the window), or a link lost under an operation: every later request
    // fails as a link failure without being sent, so the operation that holds the link ends at
    // its next request. Stays set until a new link is opened; a closed window outranks the rest.
    void StopAll(LinkStop why = LinkStop::WindowClosed);
    void ClearStop();
    bool Stopped() const { return stop_ != LinkStop::None; }
    LinkStop StopCause() const { return stop_; }
    // Asked before anything is sent: true after the stop (and counted as work left undone).
    bool StopsWork();
    // Requests refused since the stop while an operation held the link.
    int StoppedRequests() const { return stoppedRequests_; }
    // A request failed on the link itself: 1, and the operation that holds the link is stopped.
    int LinkFailedUnderWork();
    // For an operation that ends with a window of its own: what Release would say about the
    // stop, said now by the caller (empty when the link was not stopped under the operation).
    // Release then says nothing more.
    QString TakeStoppedMessage();
    // The STX request of one product line (Stx.cpp): command and sub-command to SlaveId. 1 on a
    // link failure; the caller accepts the reply only when Reply[1] is 0x06 and ReplyOk is 1.
    // The radio link sends nothing (no reply).
    int RequestStx(std::uint8_t command, std::uint8_t subCommand);
    // Whether the request in Com.TxBuffer is an STX request: its reply is then judged as an STX
    // frame (0x02, length byte, CRC-16/ARC, 0x03), not by the Modbus CRC.
    bool StxRequestSent() const;
    // The length an STX reply announces (its length byte plus seven), 0 before it is known.
    static int StxReplyLength(const std::uint8_t* bytes, int n);
    // 1 when the n bytes are exactly one STX reply with a good CRC-16/ARC and end byte.
    static int CheckStx(const std::uint8_t* bytes, int n);
    // Writes a frame its caller built in Com.TxBuffer (the boot loader's) onto the serial port.
    // 1 when the write failed (the link is then lost for the operation that holds it), and after
    // StopAll, when nothing is written.
    // On RS-485 a copy of the frame at the head of what comes back is the adapter's echo.
    int WriteFrame(int length);
    // Reads what waits on the serial port into Com.RxBuffer (a boot loader's reply). 1 when the
    // read failed: the link is then lost for the operation that holds it, as after a failed write.
    int ReadFrame() { return Com.ReadAvailable() != 0 ? LinkFailedUnderWork() : 0; }
    // Sends the frame in Com.TxBuffer on the current link and judges the reply. 1 on a link failure.
    int Transact();
    // One request and reply on the serial port. 1 on a link failure.
    int TransactSerial();
    // After an STX request: reads on until the reply's announced length is there (at most ten
    // polls of 40 ms). 1 on a failed port.
    int ReadStxTail();
    // CRC-16/MODBUS check of the first ReplyLength bytes of Reply (fewer than 4 bytes fail).
    int CheckReplyCrc() const;
    // Whether the last reply carries data for the request: accepted, and neither an exception
    // nor another function's reply. Any other reply counts as none: towards the streak that
    // marks the values stale, and in the status bar.
    bool ReplyBringsData() const;
    // The same check on any buffer (n <= 3 fails).
    static int CheckCrc(const std::uint8_t* bytes, int n);
    // What a request frame is answered by.
    enum class Frame { Modbus, BootLoader };
    // The one decision whether n received bytes answer the request `asked` (its first six bytes
    // are looked at), CRC included:
    // - Modbus: from the slave asked (unless anyAddress: the Wi-Fi module is the only peer),
    //   with its function code or that code's exception, a read as long as its count asks
    //   (FC3/FC4 carry 2 x count data bytes, FC1 its byte count), a write as its echo;
    // - boot loader: the lead bytes 0xFF 0xFF, from the device asked (unless anyAddress), as long
    //   as its length byte says (the progress reply of command 0x90 carries one byte more).
    // The command and data of a boot-loader reply are left to its reader.
    static bool ReplyFits(const std::uint8_t* asked, Frame kind, const std::uint8_t* bytes, int n, bool anyAddress);
    // Opens the serial port by name; "COM Open" and LinkType 1 on success. 1 when it cannot open.
    int OpenCom(const QString& name);
    // Bit rate 4800 << code (code 0 to 3) on the serial port, shown in status panel 1. Returns 0.
    int SetBaudCode(int code);
    // Counters as a fresh link session starts them.
    void ResetLinkCounters();
    // ---- Late replies: the settle and the fence (LateReplies.cpp, docs/late-replies.md) ----
    // After a serial exchange whose reply did not come (or was refused), its reply may still be
    // on its way: before the next request the line is left to fall quiet, and what comes is
    // dropped. The reply is awaited this long after the missed exchange's own wait, or as long
    // as that device has lately been heard to answer late, up to kLearnedSettleMaxMs.
    static constexpr int kLateReplyMs = 1200;
    static constexpr int kLearnedSettleMaxMs = 4000;
    // A line that keeps talking is given up on after this long (the next request goes out).
    static constexpr int kSettleMaxMs = 3000;
    // How long a device already found silent is listened to for its fence's answer at each
    // request (the scan's probe wait).
    static constexpr int kResyncWaitMs = 200;
    // A fence: a read of registers a device is known to hold, with a function and a count that
    // no reader of the program uses, so that no other request can bring its answer. After an
    // exchange with a device whose reply did not come in its wait, or came unusable, nothing from
    // that device is taken until it has answered a fence sent after that exchange; the device
    // answers in order, so that answer comes after every answer still on its way, and what is
    // heard before it is dropped. Each device has two, of different counts, sent in turn; an
    // answer heard is taken for the oldest fence of its count still unanswered, so a fence's
    // late answer never passes for a later fence's.
    struct Fence {
        int reg;            // first register (1-based)
        int count;
        std::uint8_t fc;
    };
    // An inverter: input registers 40963.. (the identity block, 33 words, which every inverter
    // holds and the version group reads), 9 or 10 of them: no reader reads 9 or 10 input
    // registers. The power meter (holding 3072..3078, input 258..259, read 7 and 2 at a time):
    // input 258 alone, or holding 3072 alone.
    static constexpr Fence kInverterFences[2] = {{40963, 9, 4}, {40963, 10, 4}};
    static constexpr Fence kMeterFences[2] = {{258, 1, 4}, {3072, 1, 3}};
    // The meter reader names the address it reads the power meter at: that device's fences are
    // the meter's (every other address has an inverter's).
    void NamePowerMeter(int id) { meterId_ = id; }
    // A device seen to refuse its fence's registers with an exception gets the same read of
    // input registers it was seen to answer (the start of a read of at least ten of them).
    Fence FenceOf(int id, int which) const;
    // Whether the bytes are exactly the answer of device id to the fence (its whole read, of
    // the fence's count, with a good CRC; never an exception); anyAddress: from whichever address
    // (the Wi-Fi module is the only peer).
    static bool AnswersFence(const Fence& fence, int id, const std::uint8_t* bytes, int n, bool anyAddress);
    // Builds the fence's request to id in Com.TxBuffer (TxLength := 8).
    void BuildFenceFrame(const Fence& fence, std::uint8_t id);
    // Whether a device must answer a fence before a reply of it is taken.
    bool OutOfStep(int id) const { return id >= 0 && id < kIdCount && step_[static_cast<std::size_t>(id)].outOfStep; }
    // How long the line is left to settle after a miss of that device.
    int SettleMs(int id) const { return id >= 0 && id < kIdCount ? step_[static_cast<std::size_t>(id)].settleMs : kLateReplyMs; }
    // While a device is out of step, its newest fence is listened for at each request, and the
    // next is sent: at once when nothing at all has been heard from it (it may have been off),
    // when something else was heard from it since (it may have missed the fence while it
    // talked), or after kFenceGiveUpMs of listening otherwise (its answer may still come after
    // those it is giving now). A device heard this many
    // times without answering is told in the window (status panel 0 and a line in the log).
    static constexpr int kFenceGiveUpMs = 8000;
    static constexpr int kOutOfStepToldAfter = 3;
    // A fence unanswered after this much listening to its device is taken as lost: its answer
    // is looked for no more (a later answer of its count would be taken for a newer fence's).
    static constexpr int kFenceForgetMs = 600000;
    // After this many answers in time in a row the settle of a device is back at kLateReplyMs.
    static constexpr int kInTimeToForget = 10;
    // Forgets what the link knew of late replies (a new line: nothing on its way).
    void ForgetLateReplies();
    // Whether n received bytes hold, anywhere, a whole answer to the request whose first
    // askedLength bytes are given (a Modbus request, an STX request, or the boot loader's
    // product-ID request), by the one rule of ReplyFits.
    static bool HoldsAnswer(const std::uint8_t* asked, int askedLength, const std::uint8_t* bytes, int n,
                            bool anyAddress = false);
    // Right after a register or coil write (the last Request) whose echo did not come in its
    // wait: whether the inverter took it late. The line is left to settle now and, when the
    // device stays out of step, its fence is sent and awaited now (on Wi-Fi, on the open
    // connection), so that the write's echo, should it come late, is heard before anything
    // else goes out; only a line byte for byte the request's echo counts. False for any other
    // last request, on the radio, and when nothing of it was heard. A failed port stops the
    // operation that holds the link, as a failed request does. The last reply stays as it was.
    bool HeardLateEcho();
    // On an RS-485 line that echoes, a single write whose wait held nothing but one copy of
    // itself proves nothing: the copy is the adapter's echo (the inverter said nothing, or not
    // yet), or the inverter's answer when the adapter let this write pass unechoed. The word is
    // then read back at once (function 3, or 1 for a coil): when it shows the value written, the
    // write's reply is its copy, taken; otherwise it is left without a reply. What the last
    // Request's read-back found:
    // - Shows: the word holds the value written (the reply is the write's copy);
    // - Differs: the inverter answered the read-back with another value or an exception (a
    //   command word may read back otherwise): the write is not confirmed, never taken;
    // - Missed: the read-back brought nothing usable: its device is out of step as after any
    //   miss, and HeardLateEcho looks for the write's answer there and in the settle.
    enum class ReadBack { None, Shows, Differs, Missed };
    ReadBack LastReadBack() const { return readBack_.result; }
    // While the inverter's clock is being set: the registers of its seconds, the high word then
    // the low word ({0, 0} otherwise). The clock ticks on between the write of one of them and
    // its read-back, so that read-back shows the write when it is no further on than the clock
    // can have ticked since the write went out.
    int ClockRegisters[2] = {0, 0};
    // ---- A run's rows confirmed (InStep.cpp) ----
    // The number of the last request that went out on the link (data requests and fences alike).
    std::uint64_t RequestNumber() const { return seq_; }
    // The number of the newest request of device id that missed (no usable reply in its wait),
    // or before which bytes nobody asked for were dropped from the line (of any device): a reply
    // taken from it before that may have been another request's, and a fence answered after it
    // no longer shows it (0: none since the link was opened).
    std::uint64_t DisturbedAt(int id) const
    {
        const std::uint64_t own = id >= 0 && id < kIdCount ? step_[static_cast<std::size_t>(id)].disturbedSeq : 0;
        return std::max(own, strayBeforeSeq_);
    }
    // The number of the last exchange made for a caller (a Request or RequestStx that went to a
    // device), counted from 1.
    std::uint64_t ExchangeNumber() const { return exchange_; }
    // Whether the reply of that exchange was withdrawn after it was handed over: bytes nobody
    // asked for were found on the link after it and before the next request went out, so what it
    // brought may have been another request's answer (its own then came after it). Its device
    // then answers a fence before anything more of it is taken. A reply followed by such bytes
    // before the exchange ends is not taken at all (the caller sees no reply).
    bool Withdrawn(std::uint64_t exchange) const
    {
        return std::find(withdrawn_.begin(), withdrawn_.end(), exchange) != withdrawn_.end();
    }
    // Whether any exchange numbered first to last was withdrawn (the last kWithdrawnKept are known).
    bool WithdrawnBetween(std::uint64_t first, std::uint64_t last) const
    {
        return std::any_of(withdrawn_.begin(), withdrawn_.end(), [=](std::uint64_t n) { return n >= first && n <= last; });
    }
    static constexpr std::size_t kWithdrawnKept = 64;
    // Sends device id a fence now and says whether it answered in the fence's own wait with
    // nothing before the answer: then nothing asked of it before was still on its way, and every
    // reply taken from it since DisturbedAt was its own request's. A device out of step is fenced
    // the same way. False when a settle is still due (nothing is sent), or the link stopped; a
    // fence that goes unanswered leaves the device out of step, and one answered after anything
    // else counts as a disturbance. The radio link, which tells answers by their order, has no
    // fence: true.
    bool ConfirmInStep(int id);
    // ---- end late replies ----

    // Communication-log lines (only while the debug panel is open).
    int LogTx();
    int LogRxHex();
    int LogRxText();
    int LogReply();

    // Builds the 8-byte RTU request in Com.TxBuffer (TxLength := 8).
    void BuildRtuFrame(int reg, int countOrValue, std::uint8_t fc);

    // ---- Wi-Fi module and radio adapter (Mysock.cpp, Radio.cpp) ----
    // One request and reply over the Wi-Fi module's TCP connection (made when there is none).
    // 0, also for a failed send or receive (counted and logged); -1 when the socket cannot be
    // built ("Error - Build Socket"); 1 when the module, having closed or reset the connection
    // itself, refuses the new one. Both are link failures.
    int TransactTcp();
    // Builds the 13-byte radio frame in Com.TxBuffer (request, RadioFreq, 0xFF, CRC) and its
    // "rf tx " command text in Com.TxText. TxLength keeps its value.
    void BuildRadioFrame(int reg, int countOrValue, std::uint8_t fc);
    // One request and reply through the radio adapter (about 1.25 s). 1 on a link failure.
    int TransactRadio();
    // One radio exchange of the request in Com.TxBuffer: when no line of the request's shape is
    // heard, asked once more on the other of the working and the fallback frequency. heard: a
    // line of the request's shape came (its own answer or maybe an earlier request's). 1 on a
    // link failure.
    int ExchangeRadio(bool& heard);
    // The radio branch of Transact: the adapter reconfigured after a long silence, then the
    // request asked until a line is heard that can only be its own answer (a few times at most;
    // an inverter that answers in time is asked once). 1 on a link failure.
    int TransactRadioInOrder();
    // The input register every inverter on the air holds: the scan's probe reads it.
    static constexpr int kRadioProbeRegister = 40963;
    // Takes the reply out of the adapter's "radio_rx" line in Com.RxBuffer; RSSI and SNR go to
    // status panels 9 and 10. Returns 0.
    int ParseRadioReply();
    // Tunes the adapter ("rf set_freq"); nothing is sent when it is already there. 0 tuned,
    // 1 when the adapter did not answer "Ok" (RadioFreqCurrent unchanged).
    int TuneRadio(std::int32_t frequency);
    // RadioFreq from MHz x 10 (8620 to 9320); any other value gives the message
    // "illegal freq, default setting" and 900.0 MHz. Returns 0.
    int SetRadioFreq(int tenths);
    // Tunes the adapter to RadioFreqDefault and sends its fixed settings. Returns 0.
    int RadioConfigure();
    // ---- end Wi-Fi module and radio adapter ----

    // ---- Slave-ID probe and scan (Probe.cpp) ----
    // Clears the ID tables and probes ScanFirst..ScanLast (held to 1..254) on the current link:
    // RS-485 at 9600, 19200 and 38400 bit/s, the radio link at its one rate. Returns 0; 1 when
    // ScanStop ended it before its last probe (the tables then hold again what they held before).
    int ScanIds();
    // Set when the program ends: a scan under way stops at its next probe, and none runs. It
    // stays set until cleared.
    std::uint8_t ScanStop = 0;
    // IdFound and IdBaudCode of an ID as the last finished scan left them: during a scan, as
    // they were before it (what may be remembered); 0 outside the tables.
    std::int32_t KnownIdFound(int id) const;
    std::int32_t KnownIdBaudCode(int id) const;
    // Probes one slave ID; records it with the rate code when it answered. 0 answered, 1 not.
    int ProbeId(int id, int code);
    // The boot loader's product-ID request to id in Com.TxBuffer (TxLength := 8): the scan's
    // probe, which every inverter the scan finds answers, running or in boot mode.
    void BuildProductIdFrame(std::uint8_t id);
    // ---- end slave-ID probe and scan ----

private:
    // Whether a request may not be sent now: re-entered inside another (result 0, no reply) or
    // after the stop (result 1, a link failure).
    bool Refuses(int& result);
    // The six bytes every request starts with, into Com.TxBuffer: slave ID, function code,
    // register number minus one and count (or value), both big-endian.
    void PutRequestHead(int reg, int countOrValue, std::uint8_t fc);
    void ClearReply();
    // The reply cleared, then holding these bytes (a miss put back after a read asked again
    // could not be sent), not yet judged.
    void PutBackReply(const std::vector<std::uint8_t>& bytes);
    void AppendCommLine(const QString& line);
    // Whether n bytes with a good CRC answer the Modbus request in Com.TxBuffer: from the slave it
    // was sent to (on Wi-Fi, whose module is the only peer, from any address but the power
    // meter's for the inverter, and only from the meter's for the meter), with its function
    // code or that code's exception, and as long as a read of its count is (FC3/FC4 carry
    // 2 x count data bytes, FC1 its byte count).
    bool FitsRequest(const std::uint8_t* bytes, int n) const;
    // ReplyOk := 0 for an accepted reply that does not answer the request (FitsRequest).
    void CheckReplyFits();
    // Whether the request in Com.TxBuffer is a Modbus one (an STX request has its own check).
    bool ModbusRequestSent() const;
    // One request and reply on the serial port, without the settling. 1 on a link failure.
    int ExchangeSerial();
    // After a request went out on RS-485: its copy at the head of its wait is the adapter's echo.
    void AwaitOwnCopy();
    // After a write's wait began with its exact copy on a line not known to echo: an answer to
    // the write that follows the copy (awaited as long as a wait when the copy came alone) shows
    // the adapter's echo, and is the reply; otherwise the copy is. 1 on a failed port.
    int ReadPastDoubtfulCopy(int expected);
    // After the pause before every serial request (nothing goes out once the link is stopped),
    // drops what waits on the line and writes the request in Com.TxBuffer. 1 on a link failure.
    int SendSerial();
    // What a wait on the serial line heard: the bytes (at most kHeardMax, the latest kept), when
    // the answer looked for was first there (-1: never), and how long the wait lasted.
    struct Heard {
        static constexpr std::size_t kHeardMax = 4096;
        std::vector<std::uint8_t> bytes;
        int answerAtMs = -1;
        int alsoAtMs = -1;   // when the answer to `also` was first there
        int waitedMs = 0;
    };
    // Whether n bytes hold, anywhere, the answer looked for.
    using Holds = std::function<bool(const std::uint8_t* bytes, int n)>;
    // Waits in polls of 40 ms, taking what arrives off the line and looking in it for the answer
    // `answer` holds (none when empty). A settle (untilAnswer false) ends when what came has been
    // followed by a quiet poll or, when nothing came, when budgetMs have passed; a fence's wait
    // (untilAnswer true) ends at the answer, or once budgetMs have passed with the line quiet.
    // Never past a line that keeps talking. 1 on a failed port. Also notes when `also` was first
    // there.
    int ListenSerial(int budgetMs, const Holds& answer, bool untilAnswer, Heard& heard, const Holds& also = {});
    // What a device's replies may be: in step (taken), or out of step until it answers a fence.
    struct Step {
        // A data request of it (sent as number missedSeq) missed: until its answer is heard, or a
        // fence sent after it is answered, nothing of it is taken.
        bool outOfStep = false;
        std::uint64_t missedSeq = 0;
        // Its fences whose answers were not heard, oldest first: when sent (the link's request
        // number), which of its two, and how long it was listened to since.
        struct Sent {
            std::uint64_t seq;
            int which;
            int ageMs;
        };
        std::vector<Sent> fences;
        int next = 0;               // the fence sent next
        bool quiet = true;          // nothing was heard since its newest fence went out
        bool heard = false;         // something was heard since it went out of step
        int unanswered = 0;         // fences sent in a row after it was heard without answering
        bool silent = false;        // its last settle heard nothing: silent, not late; settled briefly
        bool everAnswered = false;  // it has answered a request in time on this link
        bool askedAgainInVain = false;  // a missed read asked again missed as well, and nothing was
                                        // answered since (then a missed read is not asked again)
        int settleMs = kLateReplyMs;
        int inTime = 0;             // exchanges answered in their wait in a row
        bool told = false;          // the window was told that it keeps out of step
        bool late = false;          // a line of its missed read's shape was heard in the settle:
                                    // its fence's answer may come as late
        bool fenceRefused = false;  // it answered its fence's read with an exception
        int inputStart = 0;         // the first register of a read of ten or more input
                                    // registers it answered (0: none seen)
        std::uint64_t disturbedSeq = 0;  // its newest request that missed (its number)
    };
    // Whether a read of the device that missed is asked again: it answered in time on this link,
    // or a scan found it (an inverter not shown may not have answered yet, and is as usable).
    bool AsksAgain(std::uint8_t id) const { return step_[id].everAnswered || KnownIdFound(id) == id; }
    // The device a request in Com.TxBuffer goes to (an STX request names it in its third byte).
    std::uint8_t RequestedDevice() const;
    // The serial link's settle after a miss (before the next request, or before a missed read is
    // asked again). firstSilence: the missed device was heard to be silent only now. 1 on a link
    // failure.
    int SettleSerial(bool& firstSilence);
    // Device id, out of step, is sent a fence (or, while its newest is awaited, listened to for
    // its answer) before the request in Com.TxBuffer, which is kept. 1 on a link failure; the
    // device is in step again when a fence sent after its miss was answered. When it is not,
    // Reply holds what was heard (refused) or nothing.
    int FenceSerial(std::uint8_t id, bool firstSilence);
    // One exchange of the request in Com.TxBuffer with the device, out of step or not: its fence
    // first when it must answer one (the request is not sent when it does not). 1 on a link
    // failure; sent: whether the request went out.
    int ExchangeInStep(std::uint8_t id, bool firstSilence, bool& sent);
    // When n bytes hold the exception device id gives to a read of fence `which`'s function, the
    // device refuses those registers: its fence is moved to registers it answers.
    void NoteFenceRefused(std::uint8_t id, int which, const std::uint8_t* bytes, int n, bool anyAddress);
    // A request (a data request, or fence `which`) went out to the device.
    void Sent(std::uint8_t id, int which = -1);
    // After an exchange that brought no good reply: the device is out of step.
    void OutOfStepAfterMiss(std::uint8_t id);
    // The same on the serial link, where what the missed answer looks like is kept for the settle.
    void NoteMissed(std::uint8_t id);
    // A fence of device id went unanswered: its answer may still come while the line settles
    // before the next request, and is looked for as every fence is.
    void SettleAfterUnansweredFence(std::uint8_t id);
    // An answer to fence `which` of device id was heard: it answers the oldest such fence still
    // unanswered, and every request before that one is answered or lost. True when the device
    // is in step now.
    bool HeardFence(std::uint8_t id, int which);
    // Scans bytes from `from` for whole fence answers of device id, taking each (HeardFence) and
    // moving `from` past what can be no answer's start. True when the device is in step now.
    bool ScanFences(std::uint8_t id, const std::uint8_t* bytes, int n, int& from, bool anyAddress);
    // The device was listened to this long: its unanswered fences age, and the lost ones go.
    void Listened(std::uint8_t id, int ms);
    // The device answered a fence (or the one request it had on its way): its replies are taken.
    void BackInStep(std::uint8_t id);
    // The device answered the request in its wait.
    void AnsweredInTime(std::uint8_t id);
    // A late answer of the device was heard this long after its request's wait ended: the
    // settle of its next miss waits at least that long.
    void LearnLateness(std::uint8_t id, int lateMs);
    // Whether the device, out of step, is to be sent a fence now (rather than listened to for
    // its newest); tells the window when it keeps talking without answering one.
    bool FenceDue(std::uint8_t id);
    // The window is told that device id keeps out of step (again at each unanswered fence).
    void TellOutOfStep(std::uint8_t id);
    // Wi-Fi: sends a fence on the connection and waits up to the reply wait for the answer of a
    // fence sent after the miss, dropping what comes before it. 1 when it could not be sent
    // (sendFailed), 0 otherwise; the device is in step when it was answered.
    int FenceTcp(std::uint8_t id, bool& sendFailed);
    // Wi-Fi, right after a write that missed: its fence, on a connection made afresh when the
    // wait closed the one it went out on, whose wait may hear the write's late echo (a module
    // hands what comes late to the connection open then) ahead of the fence's answer.
    void FenceTcpForEcho(std::uint8_t id);
    // One Wi-Fi exchange of the request in Com.TxBuffer with device id (TransactTcp's one leg):
    // its fence first when the device is out of step or the connection was remade. sent: whether
    // the request went out. Results as TransactTcp.
    int ExchangeTcp(std::uint8_t id, bool& sent);
    // A Modbus read (coils, holding or input registers): asked again once after a miss.
    static bool IsRead(const std::uint8_t* asked, int askedLength);
    // Keeps the request in Com.TxBuffer while a fence takes its place.
    struct KeepRequest {
        Modbus& m;
        std::uint8_t bytes[16];
        int length;
        explicit KeepRequest(Modbus& link);
        ~KeepRequest();
        KeepRequest(const KeepRequest&) = delete;
        KeepRequest& operator=(const KeepRequest&) = delete;
    };
    // Counts the exchange; countTotals false when the transport counted NoReplyCount and
    // CrcErrors itself (the Wi-Fi exchange, so that each failure counts once).
    void CountResult(bool countTotals = true);

    // The ID tables as a scan found them when it started (alive while it runs).
    struct ScanTables {
        std::int32_t found[kIdCount];
        std::int32_t baudCode[kIdCount];
        std::int32_t productId[kIdCount];
        std::int32_t mode[kIdCount];
        std::int32_t spare[kIdCount];
    };
    const ScanTables* beforeScan_ = nullptr;

    LinkHost* host_ = nullptr;
    bool busy_ = false;             // a request is in progress
    bool lastRefused_ = false;      // the last Request was refused for re-entry
    LinkWork holder_ = LinkWork::None;
    int holdDepth_ = 0;
    LinkStop stop_ = LinkStop::None;
    bool unreachableSaid_ = false;  // the Wi-Fi module's address was said to be out of reach
    int stoppedRequests_ = 0;
    bool stopSaid_ = false;         // the holder said the stop itself (TakeStoppedMessage)
    bool refusedInside_ = false;    // a nested request was refused during the current one
    // The last serial exchange brought no reply it could account for: its reply may still come.
    bool settleDue_ = false;
    // The request of the missed exchange (its first bytes), whose late answer the settle looks
    // for, its device, and whether the exchange held nothing from that device (then its answer
    // was the only one of it on its way). A missed fence is looked for as every fence is.
    std::uint8_t missedHead_[9]{};
    int missedLength_ = 0;
    std::uint8_t missedId_ = 0;
    bool missedData_ = false;
    bool missedClean_ = false;
    bool missedHeard_ = false;      // its answer was heard since
    // A line of the missed read's shape was heard in the settle, after an exchange that held
    // nothing of the device: the same read (these first six bytes) may go out once more before
    // the device answers a fence, since its answer can only hold that read's registers.
    bool againPermitted_ = false;
    std::uint8_t againHead_[6]{};
    // The write whose late echo HeardLateEcho looks for (its 8 bytes), while it looks.
    struct LateEcho {
        std::uint8_t bytes[8]{};
        bool looking = false;
        bool heard = false;
        std::vector<std::uint8_t> tail;   // the last bytes heard, for an echo split between waits
    };
    LateEcho lateEcho_;
    // The last Request's read-back of its write (ReadWriteBack), and what its wait heard when
    // it missed (the write's own late answer may be there).
    struct ReadBackState {
        ReadBack result = ReadBack::None;
        std::uint8_t write[8]{};
        std::vector<std::uint8_t> heard;
    };
    ReadBackState readBack_;
    // When the last exchange's request went out (the time service's clock).
    std::int64_t exchangeSentUs_ = 0;
    // Whether the exchange just made was a single write whose wait held only its copy, set aside
    // as the echo of a line known to echo.
    bool LoneCopyOfWrite() const;
    // Reads back the word of the write in Com.TxBuffer (kept there) from device id, in step,
    // and leaves the write's reply as LastReadBack says. 1 on a link failure.
    int ReadWriteBack(std::uint8_t id);
    // Wi-Fi: the request number of the last exchange whose request went out and missed.
    std::uint64_t tcpMissedSeq_ = 0;
    // Notes the write's echo when it is in these bytes (byte for byte).
    void LookForLateEcho(const std::uint8_t* bytes, int n);
    // Listened since the missed exchange's wait ended, up to the settle's end.
    int sinceMissMs_ = 0;
    // Every device by its address; requests sent are numbered.
    std::array<Step, kIdCount> step_{};
    std::uint64_t seq_ = 0;
    // Bytes nobody asked for were dropped from the line before this request went out (a reply
    // that came after its wait, or a copy): whatever was taken since the last fence may be off.
    std::uint64_t strayBeforeSeq_ = 0;
    // Exchanges made for callers, and the last one whose reply was handed over taken: while no
    // request has gone out since (pending), bytes found on the link withdraw it.
    std::uint64_t exchange_ = 0;
    struct HandedOver {
        std::uint64_t number = 0;
        std::uint8_t id = 0;
        bool pending = false;
    };
    HandedOver handedOver_;
    std::vector<std::uint64_t> withdrawn_;   // the exchanges withdrawn, newest last
    // Bytes found waiting as the request being sent went out withdrew an exchange of its device.
    bool strayBeforeSend_ = false;
    // The pause before the next serial request was made already.
    bool pausedBeforeSend_ = false;
    // Bytes nobody asked for were found on the link before a request went out: the exchange
    // handed over last, when nothing went out since, is withdrawn and its device is out of step.
    // True when one was withdrawn.
    bool StrayBytesFound();
    // The reply of the exchange just made, taken in its wait, was followed by more bytes before
    // the exchange ended: it is not taken, and its device is out of step (as after a miss).
    void NotTakenForWhatFollowed(std::uint8_t id);
    int meterId_ = -1;
    // Wi-Fi: the module ends its connection after an answer (seen once): a request that follows
    // an answered fence goes out on a connection of its own.
    bool wifiClosesAfterAnswer_ = false;
    // Wi-Fi: the last exchange on the open connection brought its answer (or its fence's).
    bool wifiAnsweredOnConnection_ = false;

    // ---- radio adapter (Radio.cpp) ----
    // What the radio link knows of the answers still on the air: every request sent whose own
    // answer was not heard is owed (oldest first, with the frequency it went out on).
    using RadioHead = std::array<std::uint8_t, 6>;
    struct RadioAir {
        struct Asked {
            RadioHead head{};
            std::int32_t hz = 0;
        };
        std::vector<Asked> owed;
        std::vector<std::vector<std::uint8_t>> window;   // good-CRC lines of the window being judged
        bool fits = false;        // a line of the current request's shape was heard in the last exchange
        bool answering = false;   // the last request's answer was taken
    };
    // Judges the lines of the window just closed (TransactRadio) by what is owed: Reply and
    // ReplyOk 1 only for a line that can answer no earlier request but the current one.
    void JudgeRadioWindow();
    // Before the request in Com.TxBuffer, when an owed request's answer could look like its own:
    // one exchange of the probe read, whose answer settles everything asked before it. 1 on a
    // link failure.
    int SettleRadio();
    RadioAir radio_;
    // ---- end radio adapter ----

    // ---- line noise after replies (LineNoise.cpp) ----
    // Bytes found after a reply void it only when they can be a reply or a copy from the device
    // asked: its address and the request's function (or its exception). Anything else is line
    // noise: dropped, counted, told in the log at most once a minute per device, and the
    // device stays in step.
    enum class Following { Nothing, Noise, Device, Undecided };
    // The address and function of the request that went out last on the link (fences included).
    // (headSent_[2]: it was a Modbus request; bytes after anything else are judged as before.)
    std::uint8_t headSent_[3]{};
    void NoteHeadSent();
    // Whether the request in Com.TxBuffer is a Modbus request to one device (not a broadcast, an
    // STX request or a boot-loader frame): only after such is noise told apart.
    bool AskedModbus() const;
    // A whole reply within bytes, with at most four bytes ahead of it: its length, at at (0 when
    // none). anyFrame: any frame whose check holds, not only one that fits the request.
    int WholeReplyWithin(const std::uint8_t* bytes, int n, int& at, bool anyFrame) const;
    // Keeps only the whole reply within bytes when the rest is noise; how many bytes went.
    int CutNoise(std::uint8_t* bytes, int& n, bool anyFrame) const;
    // Whether a device's frame for a request of that head may begin at bytes (at least two).
    bool BeginsAsDevice(const std::uint8_t* head, const std::uint8_t* bytes, int n) const;
    // What bytes found after an exchange of that head are: a device's (a head of its begins in
    // the first five bytes), undecided (they end in a lone byte of its address and more may come),
    // or noise.
    Following JudgeFollowing(const std::uint8_t* head, const std::uint8_t* bytes, int n, bool moreMayCome) const;
    // Counts n bytes of line noise after device id's replies, and tells it in the log at most
    // once a minute per device.
    void DropNoise(std::uint8_t id, int n);
    // The reply in Reply, when it does not fit the request as it stands but a whole reply to it
    // lies within it with line noise ahead (at most four bytes) or behind: the reply alone is
    // kept and the rest counted as noise. True when it was so.
    bool TakeReplyOutOfNoise(std::uint8_t id);
    // The same for a payload of bytes (the radio's answer line).
    bool TrimNoise(std::uint8_t id, std::vector<std::uint8_t>& bytes);
    // Serial: bytes waiting right after a reply taken in its wait; a device's make it not taken
    // (true), noise is dropped.
    bool FollowedOnSerial(std::uint8_t id);
    // Serial: bytes waiting before a request goes out are a device's (true); noise is dropped.
    bool StrayOnSerial();
    // Wi-Fi: bytes waiting on the connection after the exchange are a device's (true); noise is
    // dropped.
    bool FollowedOnTcp(const std::uint8_t* head);
    // Wi-Fi: whether bytes drained before a request (their first ones) are line noise after the
    // exchange before.
    bool DrainedIsNoise(const std::uint8_t* bytes, int n) const;
    // Wi-Fi: the length of the reply to the request in the bytes so far, counted from its start
    // behind line noise (0 while it cannot be told yet).
    int ExpectedTcpBehindNoise(const std::uint8_t* bytes, int n) const;
    // Radio: whether the adapter's bytes hold an answer line that may be the device's (for the
    // request of that head); answer lines of noise are counted.
    bool HoldsDeviceRadioLine(const std::uint8_t* head, const std::uint8_t* bytes, int n);
    // A run's closing fence: line noise heard ahead of its answer (a byte behind the fence's echo,
    // or after the last reply) is dropped, so that the answer is still the first thing heard.
    void DropNoiseAheadOfFence(std::uint8_t id, const Fence& fence, std::vector<std::uint8_t>& heard, bool anyAddress);
    struct NoiseTold {
        std::int64_t atMs = -1;
        int untold = 0;
    };
    std::array<NoiseTold, kIdCount> noise_{};
    static constexpr std::int64_t kNoiseToldEveryMs = 60000;
    // ---- end line noise ----
};

// An operation's hold on the link for the life of the object.
class LinkHold {
public:
    LinkHold(Modbus& link, LinkWork work) : link_(link) { link_.Hold(work); }
    ~LinkHold() { link_.Release(); }
    LinkHold(const LinkHold&) = delete;
    LinkHold& operator=(const LinkHold&) = delete;

private:
    Modbus& link_;
};

// Keeps every request of an operation on the inverter it started with, whatever the selection
// does meanwhile; the address before it comes back at the end.
class LinkTargetPin {
public:
    explicit LinkTargetPin(Modbus& link) : link_(link), before_(link.AddressOverride) { link_.AddressOverride = link_.WireId(); }
    ~LinkTargetPin() { link_.AddressOverride = before_; }
    LinkTargetPin(const LinkTargetPin&) = delete;
    LinkTargetPin& operator=(const LinkTargetPin&) = delete;

private:
    Modbus& link_;
    int before_;
};
