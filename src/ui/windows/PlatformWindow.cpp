#include "ui/PlatformWindow.h"

#include <windows.h>
// (after windows.h, which it needs)
#include <shellapi.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDir>
#include <QWidget>
#include <vector>

namespace dravello {

namespace {

constexpr UINT kAboutCommand = 0x0010;

// The messages of one window that Qt does not turn into events of its own, taken from the
// application's native event stream for as long as the window lives.
class WindowMessages final : public QObject, public QAbstractNativeEventFilter {
  public:
    explicit WindowMessages(QWidget* window)
        : QObject(window), m_window(reinterpret_cast<HWND>(window->winId())) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~WindowMessages() override {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    // The window's own, made on first use.
    static WindowMessages* Of(QWidget* window) {
        for (QObject* child : window->children())
            if (auto* messages = dynamic_cast<WindowMessages*>(child)) return messages;
        return new WindowMessages(window);
    }

    HWND window() const { return m_window; }
    std::function<void()> onAbout;
    std::function<void(const QStringList&)> onDrop;

    bool nativeEventFilter(const QByteArray&, void* message, qintptr* result) override {
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->hwnd != m_window) return false;
        if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == kAboutCommand && onAbout) {
            onAbout();
            *result = 0;
            return true;
        }
        if (msg->message == WM_DROPFILES && onDrop) {
            const HDROP drop = reinterpret_cast<HDROP>(msg->wParam);
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            QStringList names;
            for (UINT i = 0; i < count; ++i) {
                // Asked for its length first: a name may be longer than MAX_PATH.
                std::vector<wchar_t> name(DragQueryFileW(drop, i, nullptr, 0) + 1);
                const UINT length = DragQueryFileW(drop, i, name.data(), UINT(name.size()));
                // (the program's own form, as Qt's drops and the file dialog give it)
                names << QDir::fromNativeSeparators(
                    QString::fromWCharArray(name.data(), int(length)));
            }
            DragFinish(drop);
            onDrop(names);
            *result = 0;
            return true;
        }
        return false;
    }

  private:
    HWND m_window;
};

}  // namespace

void AddAboutEntry(QWidget* window, const QString& text, std::function<void()> open) {
    WindowMessages* messages = WindowMessages::Of(window);
    const HMENU menu = GetSystemMenu(messages->window(), FALSE);
    if (!menu || text.isEmpty()) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kAboutCommand, reinterpret_cast<LPCWSTR>(text.utf16()));
    messages->onAbout = std::move(open);
}

void AcceptShellDrops(QWidget* window, std::function<void(const QStringList&)> onDrop) {
    WindowMessages* messages = WindowMessages::Of(window);
    const HWND handle = messages->window();
    SetWindowLongPtrW(handle, GWL_EXSTYLE,
                      GetWindowLongPtrW(handle, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
    messages->onDrop = std::move(onDrop);
}

}  // namespace dravello
