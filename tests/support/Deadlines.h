// The deadlines a test waits on, all from here. Each one only bounds a failure: a program that
// works reaches the awaited state long before it, however busy the machine, and only a fault
// takes the whole wait. None is shorter in the sanitizer build, which is slower at everything.
#pragma once

namespace testsupport {

// Any wait for a state: of a program (through its driver or a hooked clock), of a simulated
// device, of a file. A busy machine may run a program many times slower than usual.
constexpr int kWaitMs = 30000;

// A process starting or ending, by itself or when told to, and a wait that spans a whole long
// operation (a survey, a programming run): a sanitizer build on a busy 2-core machine takes tens
// of seconds to start or to end (its leak check alone).
constexpr int kEndMs = 60000;

// How long a clock's settle step waits for a simulated device to answer what the program sent
// before the program is let go on without it (the device is stuck: a fault of the test's own).
constexpr int kSettleMs = kWaitMs;

} // namespace testsupport
