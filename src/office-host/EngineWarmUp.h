#pragma once

#include <string>
#include <thread>

namespace dravello {

// Work the engine's start and first document would otherwise do one after the other, done on
// a thread of its own while the main thread loads the office's libraries (nothing of the office
// runs yet, so nothing it touches is shared):
// - the check of the profile's replacement faces against fontconfig (lines for the log);
// - the language tag database, which the office reads at the first load to check the load's
//   language: some 40 MB parsed from XML, 40 to 100 ms of that first load. It is loaded here
//   and held for the life of the process, so the office finds it loaded.
// wait() must return before the office starts: the office's start may read the same database.
class EngineWarmUp {
  public:
    explicit EngineWarmUp(std::string languageTag);
    ~EngineWarmUp();
    EngineWarmUp(const EngineWarmUp&) = delete;
    EngineWarmUp& operator=(const EngineWarmUp&) = delete;

    void wait();

  private:
    std::thread m_thread;
};

}  // namespace dravello
