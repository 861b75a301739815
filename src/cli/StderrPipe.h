#pragma once

namespace dravello {

// Sends the process's standard error (file descriptor 2) into a new pipe, neither of whose
// ends a child process inherits: `readFd` is its read end, `terminalFd` a copy of the
// original standard error. False, with nothing changed, when that cannot be done.
bool RedirectStderrToPipe(int* readFd, int* terminalFd);

}  // namespace dravello
