// Faults a simulated device puts into its replies, and the one way every device (serial bus,
// Wi-Fi module, radio adapter) applies them: which fault the next reply gets, what the inverter
// answers under it and how the answer goes out.
#pragma once

#include "tools/invsim/Inverter.h"

#include <functional>
#include <string>
#include <vector>

namespace invsim {

enum class FaultKind {
    Silence,    // no reply (the request is not heard)
    BadCrc,     // the reply with its last CRC byte spoilt
    Short,      // param data bytes (default 2) left out, CRC correct for what is sent
    Split,      // the first param bytes (default half), a pause of param2 ms (default 20), the rest
    Delay,      // the reply after param ms
    OtherId,    // the reply from slave ID param (CRC correct)
    Flood,      // param bytes (default 10000) of noise in place of the reply
    Exception,  // exception reply with code param (default 4)
    Hangup,     // the simulator closes its end of the line on this request
    Late,       // the reply after the program has stopped waiting for it (param ms past its wait;
                // on the radio: param windows later, default 1)
    OtherFunction,  // the reply with another function code param (default 4 for 3, else 3), CRC correct
    Babble,     // (tcp) noise without end in place of the reply, for param ms (default 3000)
    Repeat,     // the reply in time, and the same reply sent once more param ms after it went out (a
                // retransmission; default 1500; with param2, at random between): on the radio heard
                // wherever it then falls; on the serial bus the inverter takes its next request only
                // after the copy went out (it works on one thing at a time)
    OtherFirst, // a whole reply from slave ID param (another device's late answer) at once, in the
                // wait, and the inverter's own reply param2 ms later (default 1500)
    Twice,      // the reply after param ms (with param2, at random between; default 160) and the same
                // reply once more as long after it (an inverter that sends its answer again when it
                // hears nothing more); on the serial bus the next request is taken only after the
                // copy; a Wi-Fi module answers on meanwhile (as it does under Repeat)
    Busy,       // (serial) the reply in time, and a copy of it a few ms into the wait of the inverter's
                // next request, which it then works on until the request after that comes: that one
                // it ignores (it is busy), and its answer to the one before goes out a few ms into
                // its wait (an inverter that works on one request at a time and sends an answer twice)
    Previous,   // (serial, radio) the inverter's previous answer in place of its own (it still does
                // what it was asked): with %2, every second answer repeats the one before it; on the
                // radio each time its own answer to the request before, so that with every request
                // it is always one answer behind
    Stale,      // (serial) the inverter's last answer of the same length in place of its own (it still
                // does what it was asked): an answer out of order, which no fence in between shows
    Elsewhere,  // a read of several registers (function 3 or 4) answered with the values of the
                // registers param above the ones asked (default 100; wrapping past 65536): an
                // inverter whose block answers hold other registers' values; a read of one
                // register is answered as asked
    // What a device does with every request, not one reply's fault (AddFault sets them on the
    // device; times and every do not apply):
    IdFirst,    // (serial) the boot loader's product-ID request answered at once, ahead of a data
                // reply still on its way (a communication board that answers it by itself)
    NoId,       // (serial) the product-ID request never answered (a board without that loader)
    Bridge,     // (tcp) what the inverter says goes to the newest open connection, not to the one
                // that asked (a module that only bridges TCP to the inverter's serial port)
    OneShot,    // (tcp) the module ends each connection once it has answered on it
    Echo,       // (serial) the line's RS-485 adapter sends back every byte the program writes, at
                // once, ahead of any answer (a receiver not gated while it sends): the whole bus's;
                // "echo:N" only every Nth whole request (an adapter switching its direction by timing)
    Glitch,     // one byte of line noise (param, default 0x00) 0 to 5 ms after every reply and every
                // echo (an RS-485 adapter whose driver turns around); on the Wi-Fi module 2 to 5 ms
                // after every answer; on the radio behind every answer, in its line
};

// Whether the kind is one of what a device does with every request (IdFirst, NoId, Bridge,
// OneShot, Echo, Glitch).
bool IsDeviceTrait(FaultKind kind);

struct Fault {
    FaultKind kind = FaultKind::Silence;
    int param = -1;     // -1: the kind's default
    int param2 = -1;    // delay: above param, the reply after a time drawn at random between them
    int times = -1;     // replies it applies to; -1 = every reply from now on
    int reg = 0;        // only requests for this register (1-based, as the program counts; "@REG"); 0: any
    int every = 1;      // now and then: only every Nth request it could apply to (the Nth, 2Nth ...)
    int seen = 0;       // requests it could have applied to so far (for every)
};

// Parses "silence", "crc", "short[:N]", "split[:N[:MS]]", "delay:MS", "otherid:ID", "flood[:N]",
// "exception[:CODE]", "hangup", "late[:MS]", "otherfc[:FC]", "babble[:MS]", "repeat[:MS]", each optionally
// followed by "@REG" (only requests for that register), "%N" (only every Nth request:
// "delay:450%3") and "/TIMES" ("crc/3"); false when bad. Also "delay:MS:MAX" and
// "repeat:MS:MAX" (at random between), "twice[:MS[:MAX]]", "otherfirst:ID[:MS]", and "idfirst", "noid", "bridge",
// "oneshot", "echo[:N]", "glitch[:BYTE]" (device traits), "busy", "previous", "stale",
// "elsewhere[:N]".
bool ParseFault(const std::string& text, Fault& fault);

// The bus's faults, and "refuse[:MS]": the module drops the connection on that request and
// refuses connections for MS milliseconds (default 1000). "hangup:MS" is the same thing;
// plain "hangup" only drops the connection.
bool ParseModuleFault(const std::string& text, Fault& fault);

// How long the program waits on its serial line for the reply to a Modbus request: 4, 6 or 10
// polls of 40 ms by the length it expects.
int SerialWaitMs(const Bytes& request);

// Spoils a reply frame as a bad-CRC, short, other-ID or other-function fault asks (other faults
// leave it).
void SpoilReply(Bytes& reply, const Fault& fault);

// The fault of the next reply, taken from the front of the list (its count goes down, and it
// leaves the list when spent); nullopt when the list is empty. A delay with a range comes out
// with its time drawn.
std::optional<Fault> TakeFault(std::vector<Fault>& faults);
// The same for a Modbus request: the first fault of the list that applies to it (a fault aimed
// at a register passes over requests for other registers).
std::optional<Fault> TakeFault(std::vector<Fault>& faults, const Bytes& request);

// What the inverter sends back for a request (CRC checked, addressed to it) under a fault:
// nothing for silence and hangup (the request is not heard), the exception reply for exception,
// otherwise its own answer, spoilt as a bad-CRC, short or other-ID fault asks.
Bytes AnswerUnderFault(Inverter& inverter, const Bytes& request, const std::optional<Fault>& fault);

// Puts a reply on a byte line as the fault asks: after a delay, in two pieces with a pause, or
// noise in its place. send writes bytes; pause waits ms milliseconds and is false when the
// device is stopping. Silence and hangup send nothing (the caller hangs up).
void DeliverReply(const Bytes& reply, const std::optional<Fault>& fault,
                  const std::function<void(const Bytes&)>& send, const std::function<bool(int)>& pause);

} // namespace invsim
