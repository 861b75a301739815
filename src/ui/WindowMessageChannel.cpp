#include "ui/WindowMessageChannel.h"

#include <QThread>
#include <QWidget>
#include <condition_variable>
#include <mutex>

#include "ui/MessagePresenter.h"

namespace dravello {

// Whether boxes are shown, and the wake-up of the workers waiting for one. A waiting worker
// holds its own reference, so it never touches the channel once it has been let go.
struct WindowMessageChannel::Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
};

WindowMessageChannel::WindowMessageChannel(MessagePresenter& presenter, QWidget* window)
    : m_presenter(presenter), m_window(window), m_gate(std::make_shared<Gate>()) {}

WindowMessageChannel::~WindowMessageChannel() {
    uninstall();
}

void WindowMessageChannel::install() {
    if (m_installed) return;
    {
        std::lock_guard lock(m_gate->mutex);
        m_gate->open = true;
    }
    m_installed = true;
    m_previous = SetMessageHandler([this, gate = m_gate](const QString& text) {
        if (QThread::currentThread() == thread()) {
            show(text);
            return;
        }
        std::unique_lock lock(gate->mutex);
        if (!gate->open) return;
        // Posted under the lock, so the channel is still there; a call that comes after the
        // channel has gone is dropped by Qt.
        const auto closed = std::make_shared<bool>(false);  // guarded by the gate's mutex
        QMetaObject::invokeMethod(
            this,
            [this, text, closed] {
                show(text);
                {
                    std::lock_guard closedLock(m_gate->mutex);
                    *closed = true;
                }
                m_gate->changed.notify_all();
            },
            Qt::QueuedConnection);
        gate->changed.wait(lock, [&] { return *closed || !gate->open; });
    });
}

void WindowMessageChannel::uninstall() {
    {
        std::lock_guard lock(m_gate->mutex);
        m_gate->open = false;
    }
    m_gate->changed.notify_all();
    if (!m_installed) return;
    m_installed = false;
    SetMessageHandler(std::move(m_previous));
}

void WindowMessageChannel::show(const QString& text) {
    {
        std::lock_guard lock(m_gate->mutex);
        if (!m_gate->open) return;
    }
    m_presenter.information(m_window.data(), text);
}

}  // namespace dravello
