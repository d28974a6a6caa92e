// A simulated device kept on the clock of a program that runs in its own process (see
// SUNVANE_SETTLE in vcl/RemoteDriver.h): every wait of the program ends only once the test's
// settle step has returned (invsim::Bus::WaitIdle: the device has answered what the program
// sent), so that a machine too busy to run the device in time stretches the program's waits
// instead of cutting a reply off. In-process tests do the same with the hooked clocks' `settle`.
//
//   testsupport::SettleScope settled([this] { bus.WaitIdle(testsupport::kSettleMs); });   // a fixture's member
//   testsupport::RemoteProgram run(home, runtime);                       // settled while the scope lives
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace testsupport {

// Serves the program's settle socket at path: one connection per program started (a program
// that starts its successor hands the variable on), each wait answered once settle returns.
class SettleServer {
public:
    SettleServer(const QString& path, std::function<void()> settle);
    ~SettleServer();
    SettleServer(const SettleServer&) = delete;
    SettleServer& operator=(const SettleServer&) = delete;

    bool Listening() const { return listener_ >= 0; }
    QString Path() const { return path_; }
    // The program's own time: the waits it reported, added up (a device may count its delays on it).
    std::int64_t ProgramUs() const { return programUs_.load(); }

private:
    void Serve();

    QString path_;
    std::function<void()> settle_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<std::int64_t> programUs_{0};
    std::thread thread_;
};

// While one lives, every RemoteProgram made settles its waits on this step.
class SettleScope {
public:
    explicit SettleScope(std::function<void()> settle);
    ~SettleScope();
    SettleScope(const SettleScope&) = delete;
    SettleScope& operator=(const SettleScope&) = delete;
    // The step of the scope that lives now (empty: none).
    static std::function<void()> Current();

private:
    std::function<void()> settle_;
    SettleScope* previous_;
};

} // namespace testsupport
