/*
 * Ends the process at once with an exit code, after flushing the C output streams.
 */
#include "platform/ProcessEnd.h"

#include <cstdio>
#include <cstdlib>

#include <windows.h>

namespace dravello {

void EndProcess(int code) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    std::_Exit(code);
}

}  // namespace dravello
