/*
 * Simulates a radio adapter on a pseudo-terminal. The serving thread collects what the program
 * writes, cuts it into commands at a short silence or at each "rf ", and hands each to Command.
 * Command answers at once and, for a frame the addressed inverter can hear, queues that inverter's
 * "radio_rx" line. Queued lines wait in three queues under mutex_: answer_ holds the current
 * window's pieces with their due times, copies_ holds repeats sorted by time, and air_ holds late
 * answers counted in frames. DeliverDue writes what is due while reception is on, Serve sizes its
 * poll timeout from NextDueUs, and other threads change settings through the locked setters.
 */
#include "tools/invsim/RadioAdapter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace invsim {

namespace {

// Accepts only one to ten decimal digits, so the value stays below 10^10 and cannot overflow long
// long; e.g. "868000000" gives 868000000, while "+5", " 5" and the empty text fail.
bool Digits(const std::string& s, long long& v)
{
    if (s.empty() || s.size() > 10)
        return false;
    v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    return true;
}

// Value of one hex digit in either case, -1 for anything else; the frame parser stops at the first
// -1.
int Hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Band an inverter will move to; a frame naming a frequency outside it leaves the inverter where
// it listens.
constexpr std::int64_t kMinHz = 862000000;
constexpr std::int64_t kMaxHz = 932000000;

} // namespace

RadioAdapter::RadioAdapter() : PtyDevice(B38400)
{
}

RadioAdapter::~RadioAdapter()
{
    // Stop runs here, while the adapter's own members still exist for the serving thread.
    Stop();
}

void RadioAdapter::AddInverter(int id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces any station already under this id, so a re-added inverter starts over with fresh
    // registers, 900 MHz, signal -61/8 and no faults.
    Station st{Inverter(id, 38400), kRadioDefaultHz, -61, 8, {}, {}};
    // The input register the program's radio scan reads.
    st.inverter.SetInput(kRadioScanRegister, 0);
    stations_.insert_or_assign(id, st);
}

// Runs f under the non-recursive lock, creating the station when missing, so f must not call the
// adapter's locking methods.
void RadioAdapter::With(int id, const std::function<void(Inverter&)>& f)
{
    std::lock_guard<std::mutex> lock(mutex_);
    f(StationOf(id).inverter);
}

// Caller holds mutex_; a missing id gets the same defaults AddInverter uses, but without the scan
// register set.
RadioAdapter::Station& RadioAdapter::StationOf(int id)
{
    auto it = stations_.find(id);
    if (it == stations_.end())
        it = stations_.emplace(id, Station{Inverter(id, 38400), kRadioDefaultHz, -61, 8, {}, {}}).first;
    return it->second;
}

void RadioAdapter::SetListenHz(int id, std::int32_t hz)
{
    std::lock_guard<std::mutex> lock(mutex_);
    StationOf(id).listenHz = hz;
}

// Does not create a station: an unknown id reads 0.
std::int32_t RadioAdapter::ListenHz(int id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = stations_.find(id);
    return it == stations_.end() ? 0 : it->second.listenHz;
}

void RadioAdapter::SetSignal(int id, int rssi, int snr)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Station& st = StationOf(id);
    st.rssi = rssi;
    st.snr = snr;
}

void RadioAdapter::AddFault(int id, const Fault& fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A glitch belongs to the adapter, not the station, so it follows every inverter's answers; a
    // negative param means byte 0x00.
    if (fault.kind == FaultKind::Glitch)
        SetGlitch(fault.param < 0 ? 0 : fault.param);
    else
        StationOf(id).faults.push_back(fault);
}

void RadioAdapter::ClearFaults(int id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    StationOf(id).faults.clear();
}

void RadioAdapter::SetReplyDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replyDelayMs_ = ms;
}

void RadioAdapter::SetTuneAnswers(bool ok)
{
    std::lock_guard<std::mutex> lock(mutex_);
    tuneOk_ = ok;
}

std::int32_t RadioAdapter::TunedHz() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return tunedHz_;
}

std::vector<std::string> RadioAdapter::CommandTexts() const
{
    std::vector<std::string> texts;
    for (const auto& c : traffic_.Records())
        texts.push_back(c.text);
    return texts;
}

void RadioAdapter::Command(const std::string& text)
{
    using namespace std::chrono;
    // Every command is recorded before it is answered, including those that end in an error line.
    traffic_.Add(RadioCommand{duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count(), text});

    // Each command gets exactly one answer line, written after the lock is released.
    std::string answer = "Ok\r\n";
    bool hangup = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // arg matches a fixed prefix followed only by digits: "rf set_sf 9" sets v to 9, while "rf
        // set_sf 9 " or "rf set_sf x" falls through to the unknown-command answer.
        const auto arg = [&](const char* prefix, long long& v) {
            const std::size_t n = std::strlen(prefix);
            return text.compare(0, n, prefix) == 0 && Digits(text.substr(n), v);
        };
        long long v = 0;
        if (text == "rf rx_con on") {
            rxOn_ = true;
            // Copies that went out while reception was off were heard by nobody.
            while (!copies_.empty() && copies_.front().dueUs <= Now())
                copies_.pop_front();
            if (!answer_.empty()) {
                // Shifts every held piece by one amount, so the first comes out replyDelayMs_ from
                // now and split pieces keep their spacing; e.g. delay 300 ms and a first piece due
                // 100 ms ago gives later = 400000 µs. A piece already due later is never pulled
                // earlier.
                const std::int64_t later = Now() + 1000LL * replyDelayMs_ - answer_.front().dueUs;
                for (Piece& piece : answer_)
                    piece.dueUs += std::max<std::int64_t>(0, later);
            }
        } else if (text == "rf rx_con off") {
            // Dropped pieces still count as gone out, so a repeat copy is still scheduled and may
            // be heard later.
            rxOn_ = false;
            for (const Piece& piece : answer_)
                Sent(piece);
            answer_.clear();
        } else if (arg("rf set_freq ", v)) {
            // The adapter accepts 800 to 1000 MHz, wider than the band inverters move to; a
            // refused or disabled tune leaves tunedHz_ unchanged.
            if (!tuneOk_ || v < 800000000 || v > 1000000000)
                answer = "Error: set_freq\r\n";
            else
                tunedHz_ = static_cast<std::int32_t>(v);
        } else if (arg("rf set_sync ", v)) {
            sync_ = static_cast<int>(v);
        } else if (arg("rf set_sf ", v)) {
            sf_ = static_cast<int>(v);
        } else if (arg("rf set_bw ", v)) {
            bw_ = static_cast<int>(v);
        } else if (arg("rf set_pwr ", v)) {
            pwr_ = static_cast<int>(v);
        } else if (text.compare(0, 6, "rf tx ") == 0 && text.size() == 6 + 26) {
            Bytes frame;
            for (std::size_t i = 6; i < text.size(); i += 2) {
                const int hi = Hex(text[i]), lo = Hex(text[i + 1]);
                if (hi < 0 || lo < 0)
                    break;
                frame.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
            }
            // Bytes 0-5 are the Modbus request without its CRC, 6-9 the next frequency big-endian,
            // 10 the 0xFF marker and 11-12 a CRC that CrcOk checks; a bad hex digit ends the loop
            // early and fails the size check.
            if (frame.size() != 13 || frame[10] != 0xFF || !CrcOk(frame)) {
                answer = "Error: tx frame\r\n";
            } else {
                // A new frame ends the previous window: pieces not yet delivered are dropped,
                // their copies still scheduled.
                for (const Piece& piece : answer_)
                    Sent(piece);
                answer_.clear();
                // A new window on the air: the answers still on their way come one window
                // nearer, and those due now come out first, in the order they were sent, when
                // the adapter is tuned to the frequency they were sent on (else nobody hears them).
                for (Delayed& d : air_)
                    --d.windows;
                // Release stops at the first entry still counting down; each released line is due
                // after half the reply delay, e.g. 150 ms for the default 300.
                while (!air_.empty() && air_.front().windows <= 0) {
                    if (air_.front().hz == tunedHz_)
                        answer_.push_back({air_.front().line, Now() + 500LL * replyDelayMs_});
                    air_.pop_front();
                }
                // The inverter is picked by the frame's first byte, its Modbus slave id.
                auto it = stations_.find(frame[0]);
                // Only these settings reach the inverters; the power-up values (sync 0, sf 7, bw
                // 125) never do, and the power setting is stored without effect.
                const bool onAir = sync_ == 51 && sf_ == 9 && bw_ == 250;
                if (onAir && it != stations_.end() && it->second.listenHz == tunedHz_) {
                    Station& st = it->second;
                    // The request is rebuilt from the first six bytes with its own CRC, so the
                    // inverter gets an ordinary 8-byte Modbus request.
                    Bytes request(frame.begin(), frame.begin() + 6);
                    AppendCrc(request);
                    const std::optional<Fault> fault = TakeFault(st.faults, request);
                    if (!(fault && fault->kind == FaultKind::Silence)) {
                        // A hang-up is the adapter's line going down after the frame went out
                        // on the air: the inverter still hears and answers it.
                        hangup = fault && fault->kind == FaultKind::Hangup;
                        // Under a hang-up the fault is not passed on, so the inverter answers
                        // normally.
                        Bytes reply = AnswerUnderFault(st.inverter, request, hangup ? std::nullopt : fault);
                        // Under the previous fault it answers with its answer to the request
                        // before (every time: always one answer behind, in each window).
                        if (fault && fault->kind == FaultKind::Previous && !st.lastAnswer.empty())
                            std::swap(reply, st.lastAnswer);
                        else if (!reply.empty())
                            st.lastAnswer = reply;
                        // The inverter answers on the frequency it heard, then moves to the
                        // frequency the frame names.
                        const std::int64_t next = static_cast<std::int64_t>(frame[6]) << 24 | frame[7] << 16 | frame[8] << 8 | frame[9];
                        if (next >= kMinHz && next <= kMaxHz)
                            st.listenHz = static_cast<std::int32_t>(next);
                        int extraMs = 0;
                        // A delay fault adds its param in milliseconds to the reply delay.
                        if (fault && fault->kind == FaultKind::Delay)
                            extraMs = fault->param;
                        Bytes heard = reply;
                        // The noise byte goes after the answer's bytes in the hex text, so the
                        // program sees one byte more than the answer.
                        if (glitch_ >= 0 && !heard.empty())
                            heard.push_back(static_cast<std::uint8_t>(glitch_.load()));
                        const std::string line = "radio_rx " + HexText(heard) + " " + std::to_string(st.rssi) +
                                                 " " + std::to_string(st.snr) + "\r\n";
                        const std::int64_t due = Now() + 1000LL * (replyDelayMs_ + extraMs);
                        // An inverter answers in the order it was asked: an answer never
                        // overtakes one of the same inverter still on its way.
                        int behind = 0;
                        // behind is the most windows any of this inverter's delayed answers still
                        // waits; e.g. a late fault with param 2 queues windows 2, the next frame
                        // to that inverter decrements it to 1, so the new answer also waits 1
                        // window and is released right after it.
                        for (const Delayed& d : air_)
                            if (d.id == frame[0])
                                behind = std::max(behind, d.windows);
                        const auto later = [&](int windows) {
                            // A late fault with a negative param waits one window.
                            air_.push_back({line, tunedHz_, frame[0], std::max(behind, windows < 0 ? 1 : windows)});
                        };
                        const bool late = fault && fault->kind == FaultKind::Late;
                        // Under a hang-up nothing is queued for this frame: only the Ok goes out
                        // before the line closes.
                        if (late || (behind > 0 && !hangup)) {
                            later(late ? fault->param : behind);
                            hangup = false;
                        } else if (!hangup) {
                            // Split cuts the line at param characters (20 when negative), the
                            // second piece param2 ms (20 when negative) after the first; a cut at
                            // or past the end leaves one piece.
                            std::size_t split = line.size();
                            if (fault && fault->kind == FaultKind::Split)
                                split = std::min<std::size_t>(line.size(), fault->param < 0 ? 20 : static_cast<std::size_t>(fault->param));
                            answer_.push_back({line.substr(0, split), due});
                            if (split < line.size())
                                answer_.push_back({line.substr(split), due + 1000LL * (fault->param2 < 0 ? 20 : fault->param2)});
                            // Only the last piece repeats, on the frequency tuned now; its copy is
                            // scheduled once the piece goes out, in Sent.
                            if (fault && fault->kind == FaultKind::Repeat) {
                                answer_.back().repeatMs = fault->param < 0 ? 1500 : fault->param;
                                answer_.back().hz = tunedHz_;
                            }
                        }
                    }
                }
            }
        } else {
            answer = "Error: unknown command\r\n";
        }
    }
    // The line closes only after the answer is written, so the program still reads the Ok of the
    // frame that hung up.
    Write(answer);
    if (hangup)
        pty_.Close();
}

void RadioAdapter::Sent(const Piece& piece)
{
    // Only pieces with a repeat schedule a copy, and the copy carries repeatMs -1, so an answer is
    // repeated once.
    if (piece.repeatMs < 0)
        return;
    Piece copy{piece.text, piece.dueUs + 1000LL * piece.repeatMs, -1, piece.hz};
    // upper_bound keeps copies_ sorted by due time, putting an equal time after those already
    // queued, so equal copies go out in the order scheduled.
    const auto at = std::upper_bound(copies_.begin(), copies_.end(), copy.dueUs,
                                     [](std::int64_t t, const Piece& p) { return t < p.dueUs; });
    copies_.insert(at, std::move(copy));
}

std::int64_t RadioAdapter::NextDueUs() const
{
    std::int64_t next = kNever;
    if (!answer_.empty())
        next = answer_.front().dueUs;
    if (!copies_.empty())
        next = std::min(next, copies_.front().dueUs);
    return next;
}

void RadioAdapter::DeliverDue()
{
    std::vector<std::string> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The answers and the copies, in the order they go out on the air.
        while (rxOn_ && Now() >= NextDueUs()) {
            // On equal times the answer goes first; a copy is written only when the adapter is
            // tuned to its frequency, else it is discarded.
            const bool copy = !copies_.empty() && (answer_.empty() || copies_.front().dueUs < answer_.front().dueUs);
            if (copy) {
                if (copies_.front().hz == tunedHz_)
                    due.push_back(std::move(copies_.front().text));
                copies_.pop_front();
                continue;
            }
            // A delivered answer schedules its own copy.
            Sent(answer_.front());
            due.push_back(std::move(answer_.front().text));
            answer_.pop_front();
        }
        if (due.empty())
            return;
        SetBusy(true);   // no longer overdue, not yet on the line
    }
    // The lock is not held while writing to the line.
    for (const std::string& piece : due)
        Write(piece);
}

void RadioAdapter::Serve()
{
    std::string pending;
    char chunk[1024];
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (serving_.Stopping())
                return;
            // On a clock of its own the time may move at any moment: look again soon.
            if (rxOn_ && NextDueUs() != kNever)
                timeout = OwnClock() ? 1 : static_cast<int>(std::max<std::int64_t>(0, (NextDueUs() - Now() + 999) / 1000));
        }
        const int fd = pty_.Master();
        if (fd < 0)
            return;   // the line was hung up on purpose
        // Commands have no terminator: one ends at a short silence, or where the next begins.
        if (!pending.empty() && (timeout < 0 || timeout > 3))
            timeout = 3;
        pollfd p[2] = {{fd, POLLIN, 0}, {serving_.WakeFd(), POLLIN, 0}};
        const int r = ::poll(p, 2, timeout);
        if (r < 0 && errno != EINTR)
            return;
        // Index 1 is the wake descriptor; any event there ends the serving loop.
        if (p[1].revents)
            return;
        // A poll timeout with text pending is the silence that ends it: the text is cut before
        // each "rf " after its start, e.g. "rf rx_con onrf tx 01..." gives "rf rx_con on" and "rf
        // tx 01...", and text before the first "rf " stays a piece of its own.
        if (r == 0 && !pending.empty()) {
            std::vector<std::string> pieces;
            std::size_t start = 0;
            for (;;) {
                const std::size_t next = pending.find("rf ", start + 1);
                pieces.push_back(pending.substr(start, next == std::string::npos ? std::string::npos : next - start));
                if (next == std::string::npos)
                    break;
                start = next;
            }
            pending.clear();
            for (const auto& piece : pieces)
                Command(piece);
        }
        if (p[0].revents & POLLIN) {
            // Busy is raised before reading, so a waiter never sees the adapter idle while bytes
            // have left the line but are not yet pending.
            SetBusy(true);
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0)
                pending.append(chunk, static_cast<std::size_t>(n));
        } else if (p[0].revents & (POLLHUP | POLLERR)) {
            // Nobody has the line open for a moment: wait for it to come back.
            if (!PauseMs(5))
                return;
        }
        // Due answers are delivered each round, including one a command just made due.
        DeliverDue();
        // A command not yet ended by its silence keeps the adapter busy.
        if (pending.empty())
            SetBusy(false);
    }
}

bool RadioAdapter::Overdue() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Held answers do not count while reception is off.
    return rxOn_ && Now() >= NextDueUs();
}

} // namespace invsim
