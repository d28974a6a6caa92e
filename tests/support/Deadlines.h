// The deadlines a test waits on, all from here. Each one only bounds a failure: a program that
// works reaches the awaited state long before it, however busy the machine, and only a fault
// takes the whole wait. None is shorter in the sanitizer build, which is slower at everything.
#pragma once

#include <algorithm>

namespace testsupport {

// How many times slower the sanitizer build runs the program, the simulator and the tests than
// the normal build (the operations waited for spend most of their time in the link's real-time waits, which
// the sanitizers do not stretch; what they do stretch, they stretch about threefold): every deadline that
// grows with the work it waits for is scaled by it here, and nowhere else.
#ifdef SUNVANE_SANITIZED_TESTS
constexpr int kBuildSlowdown = 2;
#else
constexpr int kBuildSlowdown = 1;
#endif

// Any wait for a state: of a program (through its driver or a hooked clock), of a simulated
// device, of a file. A busy machine may run a program many times slower than usual.
constexpr int kWaitMs = 30000;

// A process starting or ending, by itself or when told to: a sanitizer build on a busy 2-core
// machine takes tens of seconds to start or to end (its leak check alone).
constexpr int kEndMs = 60000;

// How long a clock's settle step waits for a simulated device to answer what the program sent
// before the program is let go on without it (the device is stuck: a fault of the test's own).
constexpr int kSettleMs = kWaitMs;

// The longest one exchange of an operation takes on the serial line in real time, unloaded: a
// request and a reply of up to 64 words at 9600 bit/s (about 150 ms on the line), the program's
// wait for a late or missing reply, and a page or write word before the next read.
constexpr int kSerialExchangeMs = 500;

// The same with a device that answers late or not at all: the program's wait, the pause in which it
// listens for the late answer, and the fence that brings the device back in step.
constexpr int kLateExchangeMs = 1000;

// How many times an operation's own length its wait allows: a busy machine (CTest's other jobs,
// other programs) stretches each exchange, but by far less than this.
constexpr int kOperationMargin = 3;

// A wait that spans a whole operation of `exchanges` exchanges, each taking at most `exchangeMs`
// when the machine is idle (an energy history read, a dump, a survey, a programming run): the
// operation's own length with the margin above, in the build's speed, and never shorter than any
// other wait for a state.
constexpr int OperationMs(int exchanges, int exchangeMs = kSerialExchangeMs)
{
    return std::max(kEndMs, exchanges * exchangeMs * kOperationMargin * kBuildSlowdown);
}

// A programming run of a sample image over RS-485 (about a minute on an idle machine, most of it
// the boot loader's paced blocks, which no sanitizer slows down).
constexpr int kProgrammingRunMs = 5 * kWaitMs;

// The energy history read: twelve day pages and five month pages (a page word and a window read
// each, every read tried twice at most), their page resets and the extra values.
constexpr int kEnergyReadExchanges = 2 * (2 * (12 + 5) + 2 + 2);

} // namespace testsupport
