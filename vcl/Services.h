// The kit's replaceable services. The program uses the real ones; tests install their own
// (scaled time, scripted dialogs) so that nothing blocks on a modal box or waits in real time.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace vcl {

// Time: every wait of the program goes through here, on a monotonic clock. Every wait is held to
// a deadline taken at its start, so that the machine's late wake-ups and the pumps between the
// steps of a pumped wait never add up to a longer wait.
class TimeService {
public:
    virtual ~TimeService() = default;
    // Milliseconds on a monotonic clock (arbitrary origin).
    virtual std::int64_t NowMs();
    // The same clock in microseconds: the clock the waits are held on.
    virtual std::int64_t NowUs();
    // A blocking pause that pumps no window messages; it ends ms after it began.
    virtual void Sleep(int ms);
    // One step of about 10 ms of a pumped wait; pumps nothing itself. A step of a held wait
    // (WaitStep) ends at its mark instead.
    virtual void WaitTenMs();
    // Lets the window library process all pending events (clicks, timers).
    virtual void Pump();

    // Step `step` (1, 2, ... `steps`) of a pumped wait that began at `startUs` (NowUs at its
    // start): one WaitTenMs, ending at the wait's step-th 10 ms mark, or at once when a pump has
    // already taken the time past it. So a wait of n steps ends n * 10 ms after its start, late by one
    // wake-up of the thread rather than by one a step, whatever its pumps took before, and still
    // runs every one of its steps (a test's clock counts the program's time and settles on them).
    void WaitStep(std::int64_t startUs, int step, int steps);
    // One sleep of a pause of `ms` that began at `startUs` and lets the window run between its
    // sleeps: at most `stepMs`, and to the pause's end when that comes sooner, so that the pause
    // ends at its deadline, not up to a step after it. Returns whether the pause goes on after
    // this sleep (false also when it had already ended).
    bool PauseStep(std::int64_t startUs, int ms, int stepMs);

protected:
    // How many microseconds of this clock `ms` of the program's waits last (fewer on a quick one).
    virtual std::int64_t LengthUs(std::int64_t ms) const { return ms * 1000; }
    // Sleeps until NowUs() has reached `us`; returns at once when it has.
    virtual void SleepUntilUs(std::int64_t us);
    // Inside SleepUntilUs: the deadline of the wait this sleep is part of (a blocking pause, a
    // pumped wait, a paced pause, a step of its own), on NowUs; -1 outside a sleep. A sleep begun
    // before it that wakes after it ends its wait that much late by the machine's doing: a late
    // wake-up before the deadline is taken back by the wait's next mark.
    static std::int64_t WaitEndUs();
};

// Real time scaled by a factor (0.1 = ten times faster); for tests.
class ScaledTimeService : public TimeService {
public:
    explicit ScaledTimeService(double factor) : factor_(factor) {}
    double factor() const { return factor_; }
protected:
    std::int64_t LengthUs(std::int64_t ms) const override;
private:
    double factor_;
};

TimeService& Time();
// Installs a service (not owned); nullptr restores the real one.
void SetTimeService(TimeService* service);

// Processes all pending window events (the class library's ProcessMessages).
void ProcessMessages();

// Message-box flags and results, with the values of the class library.
enum : int {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
    MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Dialogs: message boxes, the text prompt and the open dialog.
class DialogService {
public:
    virtual ~DialogService() = default;
    // Shows a modal message box; returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(const QString& text, const QString& caption, int flags);
    // The modal prompt: the typed text on OK, "Cancel" when closed in any other way.
    // An initial value of exactly "Password" masks the typed characters.
    virtual QString InputBox(const QString& caption, const QString& prompt, const QString& value);
    // The open dialog: the chosen path, or an empty text when cancelled.
    virtual QString OpenFile(const QString& title, const QString& filter, const QString& folder);
};

DialogService& Dialogs();
// Installs a service (not owned); nullptr restores the real one.
void SetDialogService(DialogService* service);

// The prompt dialog itself (what the real service shows): value holds the initial text on entry
// and the answer on return: the edit's text on OK, "Cancel" when closed in any other way. An
// initial text of exactly "Password" masks the typing with "*". Always returns true.
bool InputQuery(const QString& caption, const QString& prompt, QString& value);

// Shortcuts through the dialog service.
int MessageBox(const QString& text, const QString& caption = QString(), int flags = MB_OK);
QString InputBox(const QString& caption, const QString& prompt, const QString& value);

} // namespace vcl
