#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace dravello {

// A long-lived thread that runs tasks for other threads. Child processes are forked here:
// their parent-death signal fires when the thread that forked them ends, and the threads
// that ask for an engine (a run's worker) come and go while the engine stays.
// The thread starts with the object and takes its creator's scheduling policy, which every
// child forked here inherits: create the object on a thread of normal priority. A child of
// an idle-priority worker would run at idle priority too, and unprivileged it can never
// leave it, so it would starve whenever anything else keeps the processors busy.
class LauncherThread {
  public:
    LauncherThread();
    ~LauncherThread();
    LauncherThread(const LauncherThread&) = delete;
    LauncherThread& operator=(const LauncherThread&) = delete;

    // Runs `task` on the launcher thread and waits for it to finish.
    void run(const std::function<void()>& task);

  private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::function<void()>* m_task = nullptr;
    bool m_done = false;
    bool m_stopping = false;
    std::thread m_thread;
    std::mutex m_callers;  // one task at a time
};

}  // namespace dravello
