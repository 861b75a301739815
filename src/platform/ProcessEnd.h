#pragma once

namespace dravello {

// Ends the program with exit status `code` once main's own objects are gone (its files closed,
// its threads joined). On Windows the libraries are not told of the end: the MinGW runtime's
// clean-up at that point can wait for ever on a lock that a thread left behind, and the
// system takes back everything a library would free.
[[noreturn]] void EndProcess(int code);

}  // namespace dravello
