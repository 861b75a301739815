#include "automation/windows/ComServerProcess.h"

#include <algorithm>
#include <optional>
#include <set>

#include "automation/windows/CallFilter.h"

#include <windows.h>

namespace dravello {

namespace {

// How long a process this program started may take to end by itself after its last release
// (its Quit, or Excel's end at its last release) before it is ended.
constexpr DWORD kQuitGraceMs = 5000;

// The servers alive, for a stop that must end those in the middle of a call.
std::mutex& LiveMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<ComServerProcess*>& Live() {
    static std::set<ComServerProcess*> live;
    return live;
}

bool Runs(void* process) {
    return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

}  // namespace

ComServerProcess::ComServerProcess(std::chrono::seconds timeout) : m_timeout(timeout) {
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
    if (!m_process) return;
    // No process this program started is left behind: one that has not ended a few seconds
    // after its last release (Word stays, hidden, until it is told to quit) is ended.
    if (MayEnd() && WaitForSingleObject(m_process, kQuitGraceMs) == WAIT_TIMEOUT) {
        TerminateProcess(m_process, 1);
        WaitForSingleObject(m_process, kQuitGraceMs);
    }
    CloseHandle(m_process);
}

void ComServerProcess::setFinder(std::function<Found()> find, std::function<void()> found) {
    {
        std::lock_guard lock(m_mutex);
        m_find = std::move(find);
        m_found = std::move(found);
    }
    m_changed.notify_all();
}

void ComServerProcess::Find() {
    if (m_process || !m_find) return;
    const Found found = m_find();
    if (!found.first) return;
    m_process = found.first;
    m_pid = found.second;
    m_startedHere = true;
    if (m_found) m_found();
}

void ComServerProcess::adopt(Found process, bool startedHere) {
    std::lock_guard lock(m_mutex);
    if (m_process) {  // the watchdog found it already
        if (process.first && process.first != m_process) CloseHandle(process.first);
        return;
    }
    m_process = process.first;
    m_pid = process.second;
    m_startedHere = startedHere && m_process;
}

bool ComServerProcess::startedHere() const {
    std::lock_guard lock(m_mutex);
    return m_startedHere;
}

void ComServerProcess::join() {
    std::lock_guard lock(m_mutex);
    ++m_exports;
}

bool ComServerProcess::leave() {
    std::lock_guard lock(m_mutex);
    return --m_exports <= 0;
}

void ComServerProcess::handToUser() {
    std::lock_guard lock(m_mutex);
    m_handedOver = true;
}

bool ComServerProcess::MayEnd() const {
    return m_process && m_startedHere && !m_handedOver;
}

void ComServerProcess::end() {
    std::lock_guard lock(m_mutex);
    if (MayEnd() && Runs(m_process)) {
        TerminateProcess(m_process, 1);
        m_ended = true;
    }
}

void ComServerProcess::disown(unsigned long pid) {
    std::lock_guard lock(m_mutex);
    if (m_process) {
        if (m_startedHere && Runs(m_process)) TerminateProcess(m_process, 1);
        CloseHandle(m_process);
    }
    m_process = nullptr;
    m_pid = pid;
    m_startedHere = false;
}

void ComServerProcess::CutShort(CallWatch* call, Ending why) {
    if (call->m_why.load() != Ending::None) return;
    call->m_why = why;
    Ending none = Ending::None;
    m_cutShort.compare_exchange_strong(none, why);
    CallFilter::Cancel(call->m_thread);
    // A creation cut short: the process it started, if it has appeared, is its own.
    Find();
    // Only a process that still runs is ended: once it has ended, its id may belong to
    // another, but the handle held since its creation still names this one.
    if (MayEnd() && Runs(m_process)) {
        TerminateProcess(m_process, 1);
        m_ended = true;
    }
}

void ComServerProcess::EndAllInCalls() {
    std::lock_guard lock(LiveMutex());
    for (ComServerProcess* server : Live()) {
        std::lock_guard state(server->m_mutex);
        const std::vector<CallWatch*> calls = server->m_calls;
        for (CallWatch* call : calls) server->CutShort(call, Ending::Stopped);
    }
}

std::shared_ptr<ComServerProcess> ComServerProcess::Running(unsigned long pid) {
    if (pid == 0) return nullptr;
    std::lock_guard lock(LiveMutex());
    for (ComServerProcess* server : Live()) {
        std::lock_guard state(server->m_mutex);
        if (server->m_pid == pid && server->m_startedHere && Runs(server->m_process)) {
            if (auto alive = server->weak_from_this().lock()) return alive;
        }
    }
    return nullptr;
}

void ComServerProcess::Watch() {
    // While a creation waits, the process it started is looked for this often: once it has
    // appeared, other creations may go on.
    constexpr auto kLookAgain = std::chrono::milliseconds(100);
    std::unique_lock lock(m_mutex);
    while (!m_closing) {
        const auto now = std::chrono::steady_clock::now();
        const bool looking = m_find && !m_process && !m_calls.empty();
        if (looking) Find();
        std::optional<std::chrono::steady_clock::time_point> next;
        for (CallWatch* call : std::vector<CallWatch*>(m_calls)) {
            if (call->m_why.load() != Ending::None) continue;
            if (call->m_deadline <= now) {
                CutShort(call, Ending::TimedOut);
            } else if (!next || call->m_deadline < *next) {
                next = call->m_deadline;
            }
        }
        if (looking && !m_process && (!next || now + kLookAgain < *next)) next = now + kLookAgain;
        if (next) {
            m_changed.wait_until(lock, *next);
        } else {
            m_changed.wait(lock);
        }
    }
}

ComServerProcess::CallWatch::CallWatch(ComServerProcess* process)
    : m_process(process), m_thread(GetCurrentThreadId()) {
    if (!m_process) return;
    {
        std::lock_guard lock(m_process->m_mutex);
        m_deadline = std::chrono::steady_clock::now() + m_process->m_timeout;
        m_process->m_calls.push_back(this);
    }
    m_process->m_changed.notify_all();
}

ComServerProcess::CallWatch::~CallWatch() {
    if (!m_process) return;
    {
        std::lock_guard lock(m_process->m_mutex);
        auto& calls = m_process->m_calls;
        calls.erase(std::remove(calls.begin(), calls.end(), this), calls.end());
    }
    m_process->m_changed.notify_all();
    if (m_why.load() != Ending::None) CallFilter::Forget(m_thread);
}

}  // namespace dravello
