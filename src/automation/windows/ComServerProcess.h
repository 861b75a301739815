#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace dravello {

// The process of an office application that this program started through COM, and the
// watchdog of the calls made on it. An office can wait for ever (a password prompt, a repair
// question that nobody sees): a call that does not return in time ends the process, which
// makes the call fail at once. Only a process that this program's creation call brought
// into being is ever ended, never one the user had open.
class ComServerProcess {
  public:
    // Why the process was ended, if it was.
    enum class Ending { None, TimedOut, Stopped };

    // Takes `process` (a handle allowing termination and waits; may be null when the server
    // runs in no process of its own) with its id; a call may take up to `timeout`.
    ComServerProcess(void* process, unsigned long pid, std::chrono::seconds timeout);
    ~ComServerProcess();
    ComServerProcess(const ComServerProcess&) = delete;
    ComServerProcess& operator=(const ComServerProcess&) = delete;

    // Around each call: the process is ended if the call has not returned within the timeout.
    void callStarted();
    void callEnded();
    std::chrono::seconds timeout() const { return m_timeout; }

    // Ends the process (if it runs) for `why`; the call in progress then fails.
    void end(Ending why);
    Ending ending() const { return m_ending.load(); }
    unsigned long pid() const { return m_pid; }

    // Ends, as stopped, the process of every live server that is in the middle of a call.
    static void EndAllInCalls();

    // A call on `process` for the scope (no watch when `process` is null).
    class CallWatch {
      public:
        explicit CallWatch(ComServerProcess* process) : m_process(process) {
            if (m_process) m_process->callStarted();
        }
        ~CallWatch() {
            if (m_process) m_process->callEnded();
        }
        CallWatch(const CallWatch&) = delete;
        CallWatch& operator=(const CallWatch&) = delete;

      private:
        ComServerProcess* m_process;
    };

  private:
    void Watch();

    void* m_process;
    unsigned long m_pid;
    std::chrono::seconds m_timeout;
    std::atomic<Ending> m_ending{Ending::None};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    bool m_closing = false;
    std::thread m_watchdog;
};

}  // namespace dravello
