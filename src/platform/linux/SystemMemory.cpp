/*
 * Multiplies pages by page size: 4194304 pages of 4096 bytes give 16384.
 */
#include "platform/SystemMemory.h"

#include <unistd.h>

namespace dravello {

qint64 PhysicalMemoryMb() {
    return qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

}  // namespace dravello
