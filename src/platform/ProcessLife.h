#pragma once

namespace dravello {

// Sets up, first thing in main, what the platform's runtime needs before any thread starts. On
// Windows: Qt's regular expressions without their JIT compiler, whose stack is kept per thread
// in a thread_local object with a destructor inside Qt's DLL, which MinGW's runtime destroys
// from freed memory when the thread ends (Qt uses them for QDir's name filters, on any thread).
void BeginProcess();

// Ends the program with exit status `code` once main's own objects are gone (its files closed,
// its threads joined). On Windows the libraries are not told of the end: the MinGW runtime's
// clean-up at that point can wait for ever on a lock that a thread left behind, and the
// system takes back everything a library would free.
[[noreturn]] void EndProcess(int code);

}  // namespace dravello
