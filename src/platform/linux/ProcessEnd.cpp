/*
 * Ends the process through std::exit(), so exit handlers and static destructors run.
 */
#include "platform/ProcessEnd.h"

#include <cstdlib>

namespace dravello {

void EndProcess(int code) {
    std::exit(code);
}

}  // namespace dravello
