/*
 * Starting needs no work here; ending goes through std::exit() and its handlers.
 */
#include "platform/ProcessLife.h"

#include <cstdlib>

namespace dravello {

void BeginProcess() {}

void EndProcess(int code) {
    std::exit(code);
}

}  // namespace dravello
