#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

namespace dravello {

void LowerThreadToIdle() {
    const sched_param none{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
}

}  // namespace dravello
