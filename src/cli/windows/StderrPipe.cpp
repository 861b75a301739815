/*
 * Points descriptor 2 at a new pipe and hands the caller the read end and the old stderr, both the
 * caller's to close.
 */
#include "cli/StderrPipe.h"

#include <fcntl.h>
#include <io.h>

namespace dravello {

namespace {

constexpr int kStderrFd = 2;
constexpr unsigned kPipeBytes = 64 * 1024;

}  // namespace

bool RedirectStderrToPipe(int* readFd, int* terminalFd) {
    int fds[2];
    if (_pipe(fds, kPipeBytes, _O_BINARY | _O_NOINHERIT) != 0) return false;
    const int terminal = _dup(kStderrFd);
    if (terminal < 0 || _dup2(fds[1], kStderrFd) < 0) {
        _close(fds[0]);
        _close(fds[1]);
        if (terminal >= 0) _close(terminal);
        return false;
    }
    // With this copy left open, the reader would never see end of file.
    _close(fds[1]);
    *readFd = fds[0];
    *terminalFd = terminal;
    return true;
}

}  // namespace dravello
