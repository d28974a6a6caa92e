#include "vcl/Services.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vcl {

namespace {
// Where the step of a held wait now running on this thread ends; -1: a plain step, 10 ms from its
// start. The thread's own, so that a wrapping clock that hands the step on to another service
// hands its mark on with it.
thread_local std::int64_t t_stepEndUs = -1;
// Where the wait that step belongs to ends (a plain step is a wait of its own).
thread_local std::int64_t t_stepWaitEndUs = -1;
// Where the wait of the sleep now running on this thread ends (WaitEndUs); -1: none.
thread_local std::int64_t t_sleepWaitEndUs = -1;

// Sets the deadline of the wait that the sleeps made in its scope belong to.
class SleepOfWait {
public:
    explicit SleepOfWait(std::int64_t endUs) : outer_(t_sleepWaitEndUs) { t_sleepWaitEndUs = endUs; }
    ~SleepOfWait() { t_sleepWaitEndUs = outer_; }
    SleepOfWait(const SleepOfWait&) = delete;
    SleepOfWait& operator=(const SleepOfWait&) = delete;

private:
    std::int64_t outer_;
};
} // namespace

std::int64_t TimeService::NowMs()
{
    return NowUs() / 1000;
}

std::int64_t TimeService::NowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void TimeService::SleepUntilUs(std::int64_t us)
{
    // Again after an early return (a signal): the wait ends at its deadline, not before.
    for (std::int64_t now = NowUs(); now < us; now = NowUs())
        std::this_thread::sleep_for(std::chrono::microseconds(us - now));
}

void TimeService::Sleep(int ms)
{
    if (ms <= 0)
        return;
    const std::int64_t end = NowUs() + LengthUs(ms);
    const SleepOfWait wait(end);
    SleepUntilUs(end);
}

void TimeService::WaitTenMs()
{
    // A monotonic clock: a wrap of the wall clock's seconds never shortens the step. The mark
    // is this step's only: a wait made after it (by a test's settle) is a plain step again.
    const std::int64_t mark = t_stepEndUs;
    t_stepEndUs = -1;
    const std::int64_t end = mark >= 0 ? mark : NowUs() + LengthUs(10);
    const SleepOfWait wait(mark >= 0 && t_stepWaitEndUs >= 0 ? t_stepWaitEndUs : end);
    t_stepWaitEndUs = -1;
    SleepUntilUs(end);
}

std::int64_t TimeService::WaitEndUs()
{
    return t_sleepWaitEndUs;
}

void TimeService::WaitStep(std::int64_t startUs, int step, int steps)
{
    // The mark reaches the service's own WaitTenMs, or a test's override of it, through the
    // thread: a test's clock that counts or settles the steps keeps doing so. A step that a
    // handler's own wait runs inside (from a pump) has its own mark and puts this one back.
    const std::int64_t outer = t_stepEndUs;
    const std::int64_t outerWaitEnd = t_stepWaitEndUs;
    t_stepEndUs = startUs + LengthUs(10LL * step);
    t_stepWaitEndUs = startUs + LengthUs(10LL * steps);
    try {
        WaitTenMs();
    } catch (...) {
        t_stepEndUs = outer;
        t_stepWaitEndUs = outerWaitEnd;
        throw;
    }
    t_stepEndUs = outer;
    t_stepWaitEndUs = outerWaitEnd;
}

bool TimeService::PauseStep(std::int64_t startUs, int ms, int stepMs)
{
    const std::int64_t end = startUs + LengthUs(ms);
    const std::int64_t now = NowUs();
    if (now >= end)
        return false;
    const std::int64_t to = std::min(end, now + LengthUs(stepMs));
    const SleepOfWait wait(end);
    SleepUntilUs(to);
    return to < end;
}

void TimeService::Pump()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::int64_t ScaledTimeService::LengthUs(std::int64_t ms) const
{
    return static_cast<std::int64_t>(static_cast<double>(ms) * 1000 * factor_);
}

namespace {
TimeService g_realTime;
TimeService* g_time = &g_realTime;
DialogService g_realDialogs;
DialogService* g_dialogs = &g_realDialogs;
} // namespace

TimeService& Time() { return *g_time; }
void SetTimeService(TimeService* service) { g_time = service ? service : &g_realTime; }
void ProcessMessages() { g_time->Pump(); }

int DialogService::MessageBox(const QString& text, const QString& caption, int flags)
{
    QMessageBox box;
    // Without a caption the box carries the application's title, as the class library's does.
    box.setWindowTitle(caption.isEmpty() ? QCoreApplication::applicationName() : caption);
    box.setText(text);
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (flags & 0x0F) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return (flags & 0x0F) == MB_OK ? IDOK : IDCANCEL;
    }
}

QString DialogService::InputBox(const QString& caption, const QString& prompt, const QString& value)
{
    QString answer = value;
    InputQuery(caption, prompt, answer);
    return answer;
}

QString DialogService::OpenFile(const QString& title, const QString& filter, const QString& folder)
{
    return QFileDialog::getOpenFileName(nullptr, title, folder, filter);
}

DialogService& Dialogs() { return *g_dialogs; }
void SetDialogService(DialogService* service) { g_dialogs = service ? service : &g_realDialogs; }

int MessageBox(const QString& text, const QString& caption, int flags)
{
    return g_dialogs->MessageBox(text, caption, flags);
}

QString InputBox(const QString& caption, const QString& prompt, const QString& value)
{
    return g_dialogs->InputBox(caption, prompt, value);
}

} // namespace vcl
