#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "automation/windows/ComServerProcess.h"

namespace dravello {

// Finds the process that a COM creation starts: the processes running the server's
// registered program are listed before and after the creation, and the one new afterwards is
// the server's. Creations are made one at a time while a finder lives, so that two engines
// starting the same suite at once cannot take each other's process.
class ComServerLaunch {
  public:
    // `clsid` as its registry text ("{...}").
    explicit ComServerLaunch(const QString& clsid);
    ~ComServerLaunch();
    ComServerLaunch(const ComServerLaunch&) = delete;
    ComServerLaunch& operator=(const ComServerLaunch&) = delete;

    // After the creation: the server's process, or null when it runs in none of its own or
    // cannot be told apart from others that appeared at the same moment.
    std::shared_ptr<ComServerProcess> started();

  private:
    std::unique_lock<std::mutex> m_creating;
    std::wstring m_program;  // file name of the registered local server, lower case
    std::vector<unsigned long> m_before;
};

}  // namespace dravello
