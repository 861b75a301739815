/*
 * Saves the old standard error before the pipe takes its place, so that a failed step only has to
 * close what was opened.
 */
#include "cli/StderrPipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace dravello {

bool RedirectStderrToPipe(int* readFd, int* terminalFd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const int terminal = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (terminal < 0 || ::dup2(fds[1], STDERR_FILENO) < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        if (terminal >= 0) ::close(terminal);
        return false;
    }
    ::close(fds[1]);
    *readFd = fds[0];
    *terminalFd = terminal;
    return true;
}

}  // namespace dravello
