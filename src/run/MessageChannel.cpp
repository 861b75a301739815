#include "run/MessageChannel.h"

#include <cstdio>
#include <mutex>

namespace dravello {

namespace {

std::mutex& HandlerMutex() {
    static std::mutex mutex;
    return mutex;
}

MessageHandler& CurrentHandler() {
    static MessageHandler handler;
    return handler;
}

// Held while a message is shown: several threads (the render threads of a run) may raise
// messages at once, and the user sees them one at a time.
std::mutex& ShowingMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

MessageHandler SetMessageHandler(MessageHandler handler) {
    std::lock_guard lock(HandlerMutex());
    MessageHandler previous = std::move(CurrentHandler());
    CurrentHandler() = std::move(handler);
    return previous;
}

void ShowMessage(const QString& text) {
    MessageHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        handler = CurrentHandler();
    }
    // The handler runs outside the handler's lock: a GUI handler blocks until the user
    // answers, and a thread with a message of its own waits for its turn meanwhile.
    std::lock_guard showing(ShowingMutex());
    if (handler) {
        handler(text);
    } else {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }
}

}  // namespace dravello
