#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "automation/windows/ComServerProcess.h"

namespace dravello {

// Finds the process that a COM creation starts: the processes running the server's
// registered program are listed before and after the creation, and the one new afterwards is
// the server's. Creations are made one at a time while a finder lives (or until it is
// finished), so that two engines starting the same suite at once cannot take each other's
// process.
class ComServerLaunch {
  public:
    // `clsid` as its registry text ("{...}").
    explicit ComServerLaunch(const QString& clsid);
    ~ComServerLaunch();
    ComServerLaunch(const ComServerLaunch&) = delete;
    ComServerLaunch& operator=(const ComServerLaunch&) = delete;

    // The ids of the processes of the server's program that appeared since the finder was
    // made, in order. Callable from any thread while the finder lives.
    std::vector<unsigned long> appeared() const;
    // The one process that appeared, opened for termination and waits; none when no process
    // or several appeared.
    ComServerProcess::Found started() const;
    // The creation has returned, or its process has appeared: other creations may go on.
    // Callable from any thread.
    void finish();

    // `pid` opened for termination and waits (null when it cannot be).
    static void* Open(unsigned long pid);

  private:
    std::atomic<bool> m_holding{true};  // the turn to create
    std::wstring m_program;  // file name of the registered local server, lower case
    std::vector<unsigned long> m_before;
};

}  // namespace dravello
