#pragma once

#include <QString>
#include <memory>

#include "automation/Dispatch.h"

namespace dravello {

// A new object of the server that the system itself registers under `progId`: on Windows the
// COM class of that ProgID (the user's office suite, started in a process of its own); Linux
// registers none. nullptr, with `error` (when given) saying why, when there is none or it
// cannot be started; throws AutomationError (reason stopped) when the run was stopped while
// it started. Called on a thread inside CoInitialize.
std::shared_ptr<Dispatch> CreateSystemServer(const QString& progId, QString* error);

// Ends every server process started by CreateSystemServer that is in the middle of a call, so
// that the call fails at once as stopped (the run was stopped). Does nothing on Linux.
void EndSystemServerCalls();

}  // namespace dravello
