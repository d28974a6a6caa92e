// Pumped waits: ms / 10 steps, each a 10 ms wait followed by one pump, held to a deadline taken
// at the wait's start.
#include "common/Waits.h"
#include "support/HookedTime.h"
#include "vcl/Services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records the order of waits and pumps without waiting.
class RecordingTime : public vcl::TimeService {
public:
    std::string log;
    void WaitTenMs() override { log += 'w'; }
    void Pump() override { log += 'p'; }
};

TEST(DelayPumped, StepsOfTenMilliseconds)
{
    RecordingTime time;
    vcl::SetTimeService(&time);
    struct Case { int ms; const char* log; };
    const Case cases[] = {{0, ""}, {5, ""}, {9, ""}, {10, "wp"}, {30, "wpwpwp"}, {39, "wpwpwp"}, {-20, ""}};
    for (const Case& c : cases) {
        time.log.clear();
        EXPECT_EQ(DelayPumped(c.ms), 0);
        EXPECT_EQ(time.log, c.log) << c.ms;
    }
    time.log.clear();
    EXPECT_EQ(WaitTenMs(), 1);
    EXPECT_EQ(time.log, "w");
    vcl::SetTimeService(nullptr);
}

// A clock of the test's own, under the hooked clock's step counting and settling: its time goes
// on only as a wait sleeps, each wake-up `lateUs` after the time asked for (as on a loaded
// machine), and as a pump works (`pumpUs` each, or whatever `onPump` does).
template <class Base>
class FakeClock : public Base {
public:
    using Base::Base;
    std::int64_t nowUs = 5'000'000;
    // For each sleep, the deadline of the wait it is part of (WaitEndUs).
    std::vector<std::int64_t> waitEnds;
    std::int64_t lateUs = 0;
    std::int64_t pumpUs = 0;
    int pumps = 0;
    std::function<void()> onPump;
    std::int64_t NowUs() override { return nowUs; }
    // The deadline of the wait a sleep on this thread is part of (-1 outside a sleep).
    static std::int64_t WaitEndNow() { return Base::WaitEndUs(); }
    void Pump() override
    {
        ++pumps;
        nowUs += pumpUs;
        if (onPump)
            onPump();
    }

protected:
    void SleepUntilUs(std::int64_t us) override
    {
        waitEnds.push_back(Base::WaitEndUs());
        if (nowUs < us)
            nowUs = us + lateUs;
    }
};

// The fake clock under the hooked clock, which counts the program's time; counts the settles.
template <class Base>
struct Counted : testsupport::Hooked<FakeClock<Base>> {
    template <class... Args>
    explicit Counted(Args... args) : testsupport::Hooked<FakeClock<Base>>(args...)
    {
        this->settle = [this] { ++settled; };
    }
    int settled = 0;
};

// A wait keeps its length however late the thread wakes and however long its pumps take: the
// late wake-ups and the pumps no longer add up over the steps. A pump that takes longer than a
// step takes the wait past the steps' marks, whose steps then end at once; no step and no pump
// is left out, and the program's own time (the steps counted) is the wait's length.
TEST(DelayPumped, HeldToADeadlineTakenAtItsStart)
{
    struct Case {
        const char* what;
        double factor;   // 1: real time; 0.1: a quick clock
        int ms;
        std::int64_t lateUs, pumpUs;
        std::int64_t elapsedUs;   // from the wait's start to its return
    };
    const Case cases[] = {
        {"late wake-ups and 3 ms pumps", 1, 1000, 800, 3000, 1000000 + 800 + 3000},
        {"on time, instant pumps", 1, 1000, 0, 0, 1000000},
        {"a remainder below a step", 1, 39, 500, 1000, 30000 + 500 + 1000},
        {"pumps longer than a step", 1, 100, 800, 25000, 10800 + 10 * 25000},
        {"a quick clock", 0.1, 1000, 80, 300, 100000 + 80 + 300},
        {"a quick clock's slow pumps", 0.1, 50, 0, 1500, 1000 + 5 * 1500},
        {"below one step", 1, 9, 800, 3000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Counted<vcl::ScaledTimeService> clock(c.factor);
        clock.lateUs = c.lateUs;
        clock.pumpUs = c.pumpUs;
        vcl::SetTimeService(&clock);
        const std::int64_t start = clock.nowUs;
        EXPECT_EQ(DelayPumped(c.ms), 0);
        vcl::SetTimeService(nullptr);
        EXPECT_EQ(clock.nowUs - start, c.elapsedUs);
        EXPECT_EQ(clock.settled, c.ms / 10);
        EXPECT_EQ(clock.pumps, c.ms / 10);
        EXPECT_EQ(clock.ProgramUs(), 1000LL * (c.ms / 10 * 10));
    }
}

// A handler that runs its own wait inside a pump (a click during the poll loop's wait) is held to
// its own deadline, and the wait around it to the one it took at its start.
TEST(DelayPumped, AWaitInsideAPumpKeepsBothDeadlines)
{
    Counted<vcl::TimeService> clock;
    clock.lateUs = 300;
    const std::int64_t start = clock.nowUs;
    std::int64_t innerUs = -1;
    clock.onPump = [&] {
        if (clock.pumps != 3)
            return;
        const std::int64_t t = clock.nowUs;
        DelayPumped(50);
        innerUs = clock.nowUs - t;
    };
    vcl::SetTimeService(&clock);
    DelayPumped(100);
    vcl::SetTimeService(nullptr);
    EXPECT_EQ(innerUs, 50000 + 300);
    EXPECT_EQ(clock.nowUs - start, 100000 + 300);
    EXPECT_EQ(clock.settled, 15);
    EXPECT_EQ(clock.ProgramUs(), 150000);
}

// Every sleep knows the deadline of the wait it is part of, so that how late the machine wakes the
// thread past that deadline can be told from what the program adds: the steps of a pumped wait
// (and of a wait inside one of its pumps, with its own), a plain step, a blocking pause and the
// sleeps of a paced pause.
TEST(TimeService, TellsEachSleepTheDeadlineOfItsWait)
{
    using Ends = std::vector<std::int64_t>;
    Counted<vcl::TimeService> clock;
    vcl::SetTimeService(&clock);
    const std::int64_t t0 = clock.nowUs;
    DelayPumped(30);
    EXPECT_EQ(clock.waitEnds, Ends(3, t0 + 30000));
    clock.waitEnds.clear();
    const std::int64_t t1 = clock.nowUs;
    clock.pumps = 0;
    clock.onPump = [&] {
        if (clock.pumps == 3)
            DelayPumped(50);
    };
    DelayPumped(100);
    Ends nested(3, t1 + 100000);
    nested.insert(nested.end(), 5, t1 + 80000);
    nested.insert(nested.end(), 7, t1 + 100000);
    EXPECT_EQ(clock.waitEnds, nested);
    clock.onPump = nullptr;
    clock.waitEnds.clear();
    const std::int64_t t2 = clock.nowUs;
    clock.Sleep(500);
    clock.WaitTenMs();
    const std::int64_t t3 = clock.nowUs;
    while (clock.PauseStep(t3, 5, 1)) {
    }
    vcl::SetTimeService(nullptr);
    Ends rest{t2 + 500000, t2 + 510000};
    rest.insert(rest.end(), 5, t3 + 5000);
    EXPECT_EQ(clock.waitEnds, rest);
    EXPECT_EQ(clock.WaitEndNow(), -1);
}

// A paced pause (a boot loader's block pacing) ends at its deadline, late by one wake-up rather
// than by up to a step, and lets the window run between its sleeps.
TEST(TimeService, APacedPauseEndsAtItsDeadline)
{
    struct Case {
        double factor;
        int ms, stepMs;
        std::int64_t lateUs;
        std::int64_t elapsedUs;
        int sleeps;
    };
    const Case cases[] = {
        {1, 5, 2, 300, 5000 + 300, 3},
        {1, 43, 1, 0, 43000, 43},
        {1, 5, 10, 700, 5000 + 700, 1},
        {0.1, 50, 10, 80, 5000 + 80, 5},
        {1, 0, 1, 300, 0, 0},
    };
    for (const Case& c : cases) {
        Counted<vcl::ScaledTimeService> clock(c.factor);
        clock.lateUs = c.lateUs;
        const std::int64_t start = clock.NowUs();
        int pumps = 0;
        do
            ++pumps;
        while (clock.PauseStep(start, c.ms, c.stepMs));
        EXPECT_EQ(clock.nowUs - start, c.elapsedUs) << c.factor << " " << c.ms;
        EXPECT_EQ(clock.waitEnds, std::vector<std::int64_t>(c.sleeps, start + c.elapsedUs - c.lateUs * (c.sleeps > 0)))
            << c.factor << " " << c.ms;
        EXPECT_EQ(pumps, std::max(1, c.sleeps)) << c.ms;
    }
}

// A blocking pause ends its length after it began, on the service's clock; a step outside a
// held wait is 10 ms from its start.
TEST(TimeService, PausesEndTheirLengthAfterTheyBegan)
{
    struct Case { double factor; int ms; std::int64_t elapsedUs; };
    const Case cases[] = {{1, 500, 500000 + 700}, {0.1, 500, 50000 + 700}, {1, 0, 0}, {1, -5, 0}};
    for (const Case& c : cases) {
        Counted<vcl::ScaledTimeService> clock(c.factor);
        clock.lateUs = 700;
        const std::int64_t start = clock.nowUs;
        clock.Sleep(c.ms);
        EXPECT_EQ(clock.nowUs - start, c.elapsedUs) << c.factor << " " << c.ms;
        EXPECT_EQ(clock.ProgramUs(), c.ms > 0 ? 1000LL * c.ms : 0);
    }
    Counted<vcl::TimeService> clock;
    clock.lateUs = 700;
    const std::int64_t start = clock.nowUs;
    clock.WaitTenMs();
    clock.WaitTenMs();
    EXPECT_EQ(clock.nowUs - start, 2 * 10700);
}

} // namespace
