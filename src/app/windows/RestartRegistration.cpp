#include "app/RestartRegistration.h"

#include <windows.h>

namespace dravello {

void RegisterForRestart() {
    // No flags: restarted after a crash or a hang too, as after an update or a reboot.
    RegisterApplicationRestart(nullptr, 0);
}

}  // namespace dravello
