#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace dravello {

// What `dravello --help` and `dravello --version` print instead of opening the window, or
// nothing when `arguments` (the program name first) ask for the window. It is read before
// the application object exists, so these answers need no window system: they work in a
// terminal without a display and feed help2man, which writes the manual page from them.
std::optional<QString> CommandLineAnswer(const QStringList& arguments);

}  // namespace dravello
