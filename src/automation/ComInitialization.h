#pragma once

#include "automation/AutomationTypes.h"

namespace dravello {

// Enters and leaves the thread's automation apartment (single-threaded) around a series of
// automation calls. On Windows these are the system's own; Linux's servers live in this
// program and need no per-thread set-up, so there they do nothing.
HResult CoInitialize(void* reserved);
void CoUninitialize();

}  // namespace dravello
