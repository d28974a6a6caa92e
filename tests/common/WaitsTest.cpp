// Pumped waits: ms / 10 steps, each a 10 ms wait followed by one pump, held to a deadline taken
// at the wait's start.
#include "common/Waits.h"
#include "support/HookedTime.h"
#include "vcl/Services.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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
    std::int64_t lateUs = 0;
    std::int64_t pumpUs = 0;
    int pumps = 0;
    std::function<void()> onPump;
    std::int64_t NowUs() override { return nowUs; }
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
