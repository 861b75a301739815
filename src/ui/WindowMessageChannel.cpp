#include "ui/WindowMessageChannel.h"

#include <QThread>
#include <QWidget>

#include "ui/MessagePresenter.h"

namespace dravello {

WindowMessageChannel::WindowMessageChannel(MessagePresenter& presenter, QWidget* window)
    : m_presenter(presenter), m_window(window) {}

WindowMessageChannel::~WindowMessageChannel() {
    uninstall();
}

void WindowMessageChannel::install() {
    if (m_installed) return;
    m_open.store(true);
    m_installed = true;
    m_previous = SetMessageHandler([this](const QString& text) {
        if (!m_open.load()) return;
        if (QThread::currentThread() == thread()) {
            show(text);
        } else {
            QMetaObject::invokeMethod(
                this, [this, text] { show(text); }, Qt::BlockingQueuedConnection);
        }
    });
}

void WindowMessageChannel::uninstall() {
    m_open.store(false);
    if (!m_installed) return;
    m_installed = false;
    SetMessageHandler(std::move(m_previous));
}

void WindowMessageChannel::show(const QString& text) {
    if (m_open.load()) m_presenter.information(m_window.data(), text);
}

}  // namespace dravello
