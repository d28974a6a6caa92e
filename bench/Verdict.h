// What a benchmark decides: its bounds on medians and its checks of what was measured (every
// reply accepted, the counts right). Finish() prints the verdict as the last line and gives the
// exit status: 0 only when every bound held and every check passed. The last line also says,
// for every bound against the waits a measured thing is made of, what was measured, those waits
// and how far over them it came, and how late the machine woke a sleeping thread meanwhile.
#pragma once

#include "support/Clocks.h"
#include "vcl/Services.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// How late the machine wakes a sleeping thread, sampled on a thread of its own for as long as it
// lives: every wait of the program ends at least that late, so a machine that stalls its threads
// (a loaded or shared one) shows here rather than as a stretch of the program's own.
class WakeUps {
public:
    WakeUps()
        : thread_([this] {
              using namespace std::chrono;
              auto next = steady_clock::now();
              while (!stop_) {
                  next += milliseconds(10);
                  std::this_thread::sleep_until(next);
                  const double late = duration<double, std::milli>(steady_clock::now() - next).count();
                  std::lock_guard<std::mutex> lock(mutex_);
                  late_.push_back(late);
                  next = std::max(next, steady_clock::now());
              }
          })
    {
    }
    ~WakeUps()
    {
        stop_ = true;
        thread_.join();
    }
    WakeUps(const WakeUps&) = delete;
    WakeUps& operator=(const WakeUps&) = delete;

    // "woken 0.66 ms late on average (median 0.11 ms, 3.8 % over 2 ms)"
    std::string Said() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (late_.empty())
            return "no wake-ups sampled";
        double sum = 0;
        std::size_t over = 0;
        for (double l : late_) {
            sum += l;
            over += l > 2;
        }
        char said[160];
        std::snprintf(said, sizeof said, "the machine woke a thread %.2f ms late on average (median %.2f ms, %.1f %% over 2 ms)",
                      sum / static_cast<double>(late_.size()), testsupport::Median(late_),
                      100.0 * static_cast<double>(over) / static_cast<double>(late_.size()));
        return said;
    }

private:
    mutable std::mutex mutex_;
    std::vector<double> late_;
    std::atomic<bool> stop_{false};
    std::thread thread_;   // last: started once the rest is made
};

class Verdict {
public:
    explicit Verdict(std::string name) : name_(std::move(name)) {}

    // From now on, samples how late the machine wakes a thread (WakeUps), for the last line.
    void SampleWakeUps() { wakeUps_ = std::make_unique<WakeUps>(); }

    // A check of what was measured; a failed one makes the run fail.
    bool Check(bool ok, const std::string& what)
    {
        if (!ok)
            failed_.push_back(what);
        return ok;
    }

    // The median of the figures must not exceed the limit; fewer than minSamples figures is a
    // failure of its own (a median of a handful says nothing).
    bool AtMost(const std::string& what, const std::vector<double>& figures, std::size_t minSamples, double limit,
                const char* unit)
    {
        const double median = testsupport::Median(figures);
        const bool enough = figures.size() >= minSamples;
        const bool held = enough && median <= limit;
        std::printf("  bound %s: median %.2f %s over %zu samples, limit %.2f %s: %s\n", what.c_str(), median, unit,
                    figures.size(), limit, unit,
                    !enough ? "TOO FEW SAMPLES" : held ? "held" : "NOT HELD");
        ++bounds_;
        if (!enough)
            failed_.push_back(what + ": " + std::to_string(figures.size()) + " samples, at least " +
                              std::to_string(minSamples) + " needed");
        else if (!held)
            failed_.push_back(what + " not held");
        return held;
    }

    // The figures against the waits each is made of (figure i against waits i, in the same
    // unit), less how late the machine woke the thread at the ends of those waits (late i; see
    // WaitsMade): the median of how far each came over its waits by the program's own doing must
    // not exceed `percent`. The medians, the stretch as measured and the machine's share of it go
    // into the last line.
    bool OverWaits(const std::string& what, const std::vector<double>& figures, const std::vector<double>& waits,
                   const std::vector<double>& late, std::size_t minSamples, double percent, const char* unit = "ms")
    {
        std::vector<double> over, own;
        for (std::size_t i = 0; i < figures.size() && i < waits.size() && i < late.size(); ++i)
            if (waits[i] > 0) {
                over.push_back(100.0 * (figures[i] - waits[i]) / waits[i]);
                own.push_back(100.0 * (figures[i] - late[i] - waits[i]) / waits[i]);
            }
        const double median = testsupport::Median(figures), made = testsupport::Median(waits);
        const double stretch = testsupport::Median(over), ownStretch = testsupport::Median(own);
        const double machine = testsupport::Median(late);
        const bool enough = own.size() >= minSamples && own.size() == figures.size();
        const bool held = enough && ownStretch <= percent;
        std::printf("  bound %s: median %.2f %s against waits of %.2f %s over %zu samples, %.2f %% over; the machine "
                    "woke the thread %.2f %s late at their ends (median): the program's own %.2f %% over, limit "
                    "%.1f %%: %s\n",
                    what.c_str(), median, unit, made, unit, figures.size(), stretch, machine, unit, ownStretch, percent,
                    !enough ? "TOO FEW SAMPLES" : held ? "held" : "NOT HELD");
        char said[400];
        std::snprintf(said, sizeof said,
                      "%s %.1f %s vs waits %.1f %s, %.2f %% over, the machine's late wake-ups %.1f %s: the program's "
                      "own %.2f %% (limit %.0f %%)",
                      what.c_str(), median, unit, made, unit, stretch, machine, unit, ownStretch, percent);
        stretches_.push_back(said);
        ++bounds_;
        if (!enough)
            failed_.push_back(what + ": " + std::to_string(own.size()) + " samples with their waits, at least " +
                              std::to_string(minSamples) + " needed");
        else if (!held)
            failed_.push_back(what + " not held");
        return held;
    }

    int Finish() const
    {
        std::string stretches;
        for (const std::string& s : stretches_)
            stretches += "; " + s;
        if (wakeUps_)
            stretches += "; " + wakeUps_->Said();
        if (failed_.empty()) {
            std::printf("%s: PASS, %d bounds held%s\n", name_.c_str(), bounds_, stretches.c_str());
            return 0;
        }
        std::string why;
        for (const std::string& f : failed_)
            why += (why.empty() ? "" : "; ") + f;
        std::printf("%s: FAIL, %s%s\n", name_.c_str(), why.c_str(), stretches.c_str());
        return 1;
    }

private:
    std::string name_;
    int bounds_ = 0;
    std::vector<std::string> failed_;
    std::vector<std::string> stretches_;
    std::unique_ptr<WakeUps> wakeUps_;
};

// The real clock, adding up the waits the program makes on it (every 10 ms step of a pumped wait
// and every blocking pause, at the length asked for): what a benchmark measures is set against
// the waits it is made of, whatever a busy machine made the peer's replies miss. It also adds up
// how late past each wait's deadline the machine woke the thread from a sleep begun before it:
// that much later the wait ended, and no program can take it back (a late wake-up before the
// deadline is taken back by the wait's next mark, and is not counted).
class WaitsMade : public vcl::TimeService {
public:
    WaitsMade() { vcl::SetTimeService(this); }
    ~WaitsMade() override { vcl::SetTimeService(nullptr); }
    WaitsMade(const WaitsMade&) = delete;
    WaitsMade& operator=(const WaitsMade&) = delete;

    void Sleep(int ms) override
    {
        TimeService::Sleep(ms);
        if (ms > 0)
            us_ += 1000LL * ms;
    }
    void WaitTenMs() override
    {
        TimeService::WaitTenMs();
        us_ += 10000;
    }
    // The waits made so far, in milliseconds.
    double Ms() const { return static_cast<double>(us_) / 1000.0; }
    // How late the machine woke the thread at the ends of those waits, in milliseconds.
    double LateMs() const { return static_cast<double>(lateUs_) / 1000.0; }

protected:
    void SleepUntilUs(std::int64_t us) override
    {
        const std::int64_t end = WaitEndUs(), asleep = NowUs();
        TimeService::SleepUntilUs(us);
        if (end >= 0 && asleep < end)
            lateUs_ += std::max<std::int64_t>(0, NowUs() - end);
    }

private:
    std::int64_t us_ = 0;
    std::int64_t lateUs_ = 0;
};

} // namespace bench
