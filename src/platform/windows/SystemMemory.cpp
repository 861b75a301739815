/*
 * Reports the physical memory in whole MiB, rounded down, or 0 when the query fails.
 */
#include "platform/SystemMemory.h"

#include <windows.h>

namespace dravello {

qint64 PhysicalMemoryMb() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return qint64(status.ullTotalPhys / (1024 * 1024));
}

}  // namespace dravello
