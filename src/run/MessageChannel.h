#pragma once

#include <QString>
#include <functional>

namespace dravello {

// How the pipeline tells the user something (a failed image save, an office
// application that cannot be started). The front end installs the handler: the GUI
// shows a modal box on the window thread and blocks the caller until it is closed,
// the command-line front end prints a line on stderr, tests record the text.
using MessageHandler = std::function<void(const QString& text)>;

// Installs `handler` (an empty one restores the default: a line on stderr) and returns
// the previous handler.
MessageHandler SetMessageHandler(MessageHandler handler);

// Hands `text` to the installed handler and returns when the handler returns. Callable
// from any thread; messages of several threads are handed over one at a time.
void ShowMessage(const QString& text);

}  // namespace dravello
