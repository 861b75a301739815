#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace dravello {

// The process of an office application reached through COM, whose it is, and the watchdog of
// the calls made on it. An office can wait for ever (a password prompt, a repair question
// that nobody sees): a call that does not return in time is cancelled, and the office's
// process ended if this program started it, which makes the call fail at once. A process
// the user had open is never ended, whatever its calls do.
class ComServerProcess : public std::enable_shared_from_this<ComServerProcess> {
  public:
    // Why a call was cut short, if it was.
    enum class Ending { None, TimedOut, Stopped };
    // A handle allowing termination and waits, and the process's id.
    using Found = std::pair<void*, unsigned long>;

    // A server whose process is not known yet (its creation is in progress); a call may take
    // up to `timeout`.
    explicit ComServerProcess(std::chrono::seconds timeout);
    ~ComServerProcess();
    ComServerProcess(const ComServerProcess&) = delete;
    ComServerProcess& operator=(const ComServerProcess&) = delete;

    // While the creation is in progress: how to find the process it started (looked for
    // while the creation waits, and when it is cut short), and what to do once it is found.
    // Cleared (empty) once the creation has returned.
    void setFinder(std::function<Found()> find, std::function<void()> found = {});
    // The application's process once it is known: `process` (may be null: none of its own, or
    // not told apart) with its id, and whether this program's creation started it.
    void adopt(Found process, bool startedHere);

    bool startedHere() const;
    std::chrono::seconds timeout() const { return m_timeout; }
    // Why a call on it was cut short, if one was: no further call then goes to it (one would
    // wait again, for the office that did not answer).
    Ending cutShort() const { return m_cutShort.load(); }
    // Whether its process was ended.
    bool ended() const { return m_ended.load(); }

    // An export of this program holds the application, and lets go of it; leave() is true
    // when no other export still holds it.
    void join();
    bool leave();
    // Ends the process now if this program started it (a creation that failed after it).
    void end();
    // After the creation: the application runs in no process that the creation started (the
    // user's own, whose window is in process `pid`). A process that appeared meanwhile, which
    // the creation started but the application is not in, is ended.
    void disown(unsigned long pid);
    // The application is the user's from now on (it holds documents of theirs): it is never
    // ended, also not after its last release.
    void handToUser();

    // Cuts short every call in progress on every live server, as stopped.
    static void EndAllInCalls();
    // The live server of this program whose process is `pid`, if there is one.
    static std::shared_ptr<ComServerProcess> Running(unsigned long pid);

    // A call on `process` for the scope (no watch when `process` is null), from the thread
    // that makes it.
    class CallWatch {
      public:
        explicit CallWatch(ComServerProcess* process);
        ~CallWatch();
        CallWatch(const CallWatch&) = delete;
        CallWatch& operator=(const CallWatch&) = delete;

        // Why the watchdog cut the call short, if it did.
        Ending ending() const { return m_why.load(); }

      private:
        friend class ComServerProcess;
        ComServerProcess* m_process;
        unsigned long m_thread;
        std::chrono::steady_clock::time_point m_deadline;
        std::atomic<Ending> m_why{Ending::None};
    };

  private:
    void Watch();
    // With m_mutex held.
    void CutShort(CallWatch* call, Ending why);
    void Find();
    bool MayEnd() const;

    const std::chrono::seconds m_timeout;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    void* m_process = nullptr;
    unsigned long m_pid = 0;
    bool m_startedHere = false;
    bool m_handedOver = false;
    int m_exports = 0;
    std::function<Found()> m_find;
    std::function<void()> m_found;
    std::vector<CallWatch*> m_calls;
    std::atomic<Ending> m_cutShort{Ending::None};
    std::atomic<bool> m_ended{false};
    bool m_closing = false;
    std::thread m_watchdog;
};

}  // namespace dravello
