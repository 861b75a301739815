#pragma once

#include <QtGlobal>

namespace dravello {

// The physical memory of the machine, in MiB.
qint64 PhysicalMemoryMb();

}  // namespace dravello
