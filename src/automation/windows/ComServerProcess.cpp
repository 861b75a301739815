#include "automation/windows/ComServerProcess.h"

#include <set>

#include <windows.h>

namespace dravello {

namespace {

// The servers alive, for a stop that must end those in the middle of a call.
std::mutex& LiveMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<ComServerProcess*>& Live() {
    static std::set<ComServerProcess*> live;
    return live;
}

}  // namespace

ComServerProcess::ComServerProcess(void* process, unsigned long pid,
                                   std::chrono::seconds timeout)
    : m_process(process), m_pid(pid), m_timeout(timeout) {
    m_watchdog = std::thread([this] { Watch(); });
    std::lock_guard lock(LiveMutex());
    Live().insert(this);
}

ComServerProcess::~ComServerProcess() {
    {
        std::lock_guard lock(LiveMutex());
        Live().erase(this);
    }
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    m_watchdog.join();
    if (m_process) CloseHandle(m_process);
}

void ComServerProcess::callStarted() {
    {
        std::lock_guard lock(m_mutex);
        m_deadline = std::chrono::steady_clock::now() + m_timeout;
    }
    m_changed.notify_all();
}

void ComServerProcess::callEnded() {
    {
        std::lock_guard lock(m_mutex);
        m_deadline.reset();
    }
    m_changed.notify_all();
}

void ComServerProcess::end(Ending why) {
    Ending none = Ending::None;
    m_ending.compare_exchange_strong(none, why);
    // Only a process that still runs is ended: once it has ended, its id may belong to
    // another, but the handle held since the creation still names this one.
    if (m_process && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT)
        TerminateProcess(m_process, 1);
}

void ComServerProcess::EndAllInCalls() {
    std::lock_guard lock(LiveMutex());
    for (ComServerProcess* server : Live()) {
        bool inCall = false;
        {
            std::lock_guard state(server->m_mutex);
            inCall = server->m_deadline.has_value();
        }
        if (inCall) server->end(Ending::Stopped);
    }
}

void ComServerProcess::Watch() {
    std::unique_lock lock(m_mutex);
    while (!m_closing) {
        if (!m_deadline) {
            m_changed.wait(lock);
        } else if (m_changed.wait_until(lock, *m_deadline) == std::cv_status::timeout &&
                   m_deadline && std::chrono::steady_clock::now() >= *m_deadline) {
            m_deadline.reset();
            lock.unlock();
            end(Ending::TimedOut);
            lock.lock();
        }
    }
}

}  // namespace dravello
