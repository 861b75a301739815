#pragma once

#include <windows.h>

namespace dravello {

// The console control handler that InterruptNotifier installs, which the system calls on a
// thread of its own for each console event. Declared for the tests, which cannot send the
// close, log-off and shut-down events themselves.
BOOL WINAPI OnConsoleEvent(DWORD event);

}  // namespace dravello
