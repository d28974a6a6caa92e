// A simulated RS-485 bus on a pseudo-terminal: one or more inverters behind one pty, served by
// a thread. Tests use it in-process; the invsim program wraps it for other processes.
#pragma once

#include "tools/invsim/Faults.h"
#include "tools/invsim/Inverter.h"
#include "tools/invsim/PtyDevice.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace invsim {

struct Frame {
    std::int64_t timeUs = 0;   // steady clock, microseconds, when the frame was complete
    int baud = 0;              // line rate the program had set when it arrived
    Bytes bytes;
};

// Start, Stop, Path and WaitIdle: PtyDevice.
class Bus : public PtyDevice<Frame> {
public:
    Bus();
    ~Bus();

    // Line rate the program set on the pty (0 when unknown).
    int LineBaud() const;

    // The inverters (slave IDs 1 to 247 answer; several may share the bus).
    void AddInverter(int id, int baud = 9600);
    // Runs f on the inverter with this ID under the bus lock (adds it at 9600 when missing).
    void With(int id, const std::function<void(Inverter&)>& f);
    // Runs f on every inverter of the bus, in ID order, under the bus lock.
    void ForEach(const std::function<void(Inverter&)>& f);
    void SetCoil(int id, int reg, bool on) { With(id, [&](Inverter& i) { i.SetCoil(reg, on); }); }
    void SetHolding(int id, int reg, std::uint16_t v) { With(id, [&](Inverter& i) { i.SetHolding(reg, v); }); }
    void SetInput(int id, int reg, std::uint16_t v) { With(id, [&](Inverter& i) { i.SetInput(reg, v); }); }
    void SetRegister(int id, int reg, std::uint16_t v) { With(id, [&](Inverter& i) { i.SetRegister(reg, v); }); }
    std::optional<std::uint16_t> Holding(int id, int reg);
    std::optional<bool> Coil(int id, int reg);

    // Puts the bytes on the line now, unasked, between two exchanges: they lie there unread when
    // the program makes its next request (a stray byte, a reply that came after its wait).
    void SendStray(const Bytes& bytes) { PutOnLine(bytes.data(), bytes.size()); }

    // Faults of one inverter's replies, applied in the order added; a device trait (idfirst,
    // noid) is what the inverter does with every request from then on.
    void AddFault(int id, const Fault& fault);
    // Clears the inverter's faults and traits.
    void ClearFaults(int id);
    // The line's adapter sends back every byte the program writes, at once, ahead of any answer
    // (also AddFault with the echo fault, whatever the ID). every > 1: only every Nth whole
    // request it hears (the Nth, 2Nth ...; counted from this call), as an adapter that switches
    // its direction by timing does now and then.
    void SetEcho(bool on, int every = 1)
    {
        echoEvery_ = every > 1 ? every : 1;
        echoCount_ = 0;
        echo_ = on;
    }

    // The line puts one byte of noise (0x00 or 0xFF, or any) on the line 0 to maxMs ms (the
    // device's clock) after every reply and every echo, as many RS-485 adapters do when a driver
    // turns around; -1: none.
    void SetGlitch(int byte, int maxMs = 5)
    {
        glitchMaxMs_ = maxMs < 0 ? 0 : maxMs;
        glitch_ = byte < 0 ? -1 : (byte & 0xFF);
    }

    // Every frame received, in order, whether or not anyone answered it.
    std::vector<Frame> Frames() const { return traffic_.Records(); }
    void ClearFrames() { traffic_.Clear(); }
    // Waits until at least n frames were received; false on time-out.
    bool WaitForFrames(std::size_t n, int timeoutMs) const { return traffic_.WaitForRecords(n, timeoutMs); }
    // Called on the serving thread for each frame received (the program's --log).
    void OnFrame(std::function<void(const Frame&)> f) { traffic_.OnRecord(std::move(f)); }
    // Bytes written to the line since the start (replies and faults).
    std::size_t BytesSent() const { return traffic_.Sent(); }
    // Waits until at least n bytes were written to the line; false on time-out.
    bool WaitForBytesSent(std::size_t n, int timeoutMs) const { return traffic_.WaitForSent(n, timeoutMs); }

private:
    // What an inverter does with every request (its device traits).
    struct Traits {
        bool idFirst = false;   // the product-ID request answered at once
        bool noId = false;      // the product-ID request never answered
    };
    void Serve() override;
    void Handle(const Bytes& frame);
    // Takes every whole request out of pending_ (a boot-loader frame by its length byte, a
    // Modbus request of 8 bytes by its CRC) and hands it to f.
    void TakeFrames(const std::function<void(const Bytes&)>& f);
    // While a reply is held back: reads what came, answers at once a product-ID request to an
    // inverter that does so (idfirst), and keeps every other request for after the reply.
    void AnswerDuringPause();
    // Whether the frame is the product-ID request to an inverter with that trait.
    bool IsProductIdTo(const Bytes& frame, bool Traits::*trait);
    bool HandleBootFrame(const Frame& frame);
    void HandleStxFrame(const Frame& frame);
    // A reply (or a copy) on the line, and the line's glitch after it.
    void Send(const Bytes& bytes)
    {
        PutOnLine(bytes.data(), bytes.size());
        Glitch();
    }
    // The line's glitch byte, when it has one, after a pause drawn between 0 and its most.
    void Glitch();

    mutable std::mutex mutex_;
    std::map<int, Inverter> inverters_;
    std::map<int, std::vector<Fault>> faults_;
    std::map<int, Traits> traits_;
    // Serving thread only: bytes not yet a whole request, and requests read while a reply was
    // held back, answered in order after it.
    Bytes pending_;
    std::deque<Bytes> deferred_;
    // An inverter under the busy fault, by its ID (under mutex_): the answer it sends again
    // in its next request's wait (stage 1), then the answer it holds back until the request after
    // that, which it ignores (stage 2).
    struct BusyAnswer {
        int stage = 0;
        Bytes copy;
        Bytes held;
    };
    std::map<int, BusyAnswer> busy_;
    // Serving thread only: each inverter's last answer, and its last of each length (the previous
    // and stale faults send them again).
    std::map<int, Bytes> lastReply_;
    std::map<int, std::map<std::size_t, Bytes>> lastOfLength_;
    std::atomic<bool> echo_{false};
    std::atomic<int> echoEvery_{1};
    std::atomic<int> echoCount_{0};   // whole requests heard since SetEcho, for echoEvery_
    std::atomic<int> glitch_{-1};
    std::atomic<int> glitchMaxMs_{5};
    unsigned glitchDraw_ = 1;         // serving thread only
};

} // namespace invsim
