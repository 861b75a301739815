/*
 * Puts the calling thread at idle priority and tells whether it has that priority.
 */
#include "platform/ThreadPriority.h"

#include <windows.h>

namespace dravello {

void LowerThreadToIdle() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
}

bool ThreadIsIdle() {
    return GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_IDLE;
}

}  // namespace dravello
