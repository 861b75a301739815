#pragma once

#include "automation/AutomationTypes.h"

namespace dravello {

// Automation needs no per-thread initialisation here; the calls exist so that the export
// code keeps the shape it has against a system whose automation does.
inline HResult CoInitialize(void* /*reserved*/) {
    return 0;
}
inline void CoUninitialize() {}

}  // namespace dravello
