/*
 * Puts the calling thread under SCHED_IDLE and tells whether it is.
 */
#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

namespace dravello {

void LowerThreadToIdle() {
    const sched_param none{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
}

bool ThreadIsIdle() {
    // On Linux, 0 means the calling thread.
    return sched_getscheduler(0) == SCHED_IDLE;
}

}  // namespace dravello
