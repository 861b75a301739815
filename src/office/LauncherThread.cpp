/*
 * Passes one task at a time from a calling thread to a single long-lived thread, through a shared
 * pointer and two flags guarded by one mutex and signalled by one condition variable.
 */
#include "office/LauncherThread.h"

namespace dravello {

LauncherThread::LauncherThread() : m_thread([this] { loop(); }) {}

LauncherThread::~LauncherThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void LauncherThread::run(const std::function<void()>& task) {
    std::lock_guard caller(m_callers);
    std::unique_lock lock(m_mutex);
    m_task = &task;
    m_done = false;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_done; });
    m_task = nullptr;
}

void LauncherThread::loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Without !m_done the loop could run the same task again before the waiting caller wakes
        // and clears m_task.
        m_changed.wait(lock, [this] { return m_stopping || (m_task && !m_done); });
        if (m_stopping) return;
        (*m_task)();
        m_done = true;
        m_changed.notify_all();
    }
}

}  // namespace dravello
