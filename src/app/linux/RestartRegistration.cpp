/*
 * Gives Linux an empty definition, so CDravelloApp::InitInstance can call it unconditionally.
 */
#include "app/RestartRegistration.h"

namespace dravello {

void RegisterForRestart() {}

}  // namespace dravello
