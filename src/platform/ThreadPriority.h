#pragma once

namespace dravello {

// Lowers the calling thread to the idle priority: it then gets processor time only when no
// thread of normal priority is ready to run (Linux: SCHED_IDLE; Windows: THREAD_PRIORITY_IDLE).
void LowerThreadToIdle();
// Whether the calling thread runs at the idle priority.
bool ThreadIsIdle();

}  // namespace dravello
