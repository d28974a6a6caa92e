/*
 * Wraps the kit's time service in two waits: a bare 10 ms wait, and a wait that pumps window
 * messages after each step.
 */
#include "common/Waits.h"

#include "vcl/Services.h"

int WaitTenMs()
{
    vcl::Time().WaitTenMs();
    return 1;
}

int DelayPumped(int ms)
{
    const int steps = ms / 10;
    if (steps <= 0)
        return 0;
    const std::int64_t startUs = vcl::Time().NowUs();
    for (int i = 1; i <= steps; ++i) {
        vcl::Time().WaitStep(startUs, i, steps);
        vcl::ProcessMessages();
    }
    return 0;
}
