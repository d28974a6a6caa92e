// Message-pumping waits: the link's waits for a reply keep the window responsive.
#pragma once

// About 10 ms on the kit's time service; pumps nothing. Returns 1.
int WaitTenMs();
// ms / 10 steps of 10 ms on the kit's time service, pumping the window messages after each step
// (none below 10 ms). The wait is held to a deadline taken at its start: each step ends at the
// wait's next 10 ms mark, so that the pumps run inside the wait and the machine's late wake-ups
// do not add up; it lasts ms / 10 * 10 ms plus its last pump, or as long as its pumps take when
// they take longer (a step whose mark has passed ends at once; no step is left out).
// Handlers (clicks, timers) run inside; callers must tolerate state changing meanwhile. Returns 0.
int DelayPumped(int ms);
