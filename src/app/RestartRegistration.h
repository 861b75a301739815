#pragma once

namespace dravello {

// Signs the running program up to be started again by the system after it was ended for an
// update or a restart (Windows' Restart Manager, RegisterApplicationRestart, with no
// arguments), as the first instance does at start-up. Desktop sessions on Linux restore their
// programs themselves: nothing to do there.
void RegisterForRestart();

}  // namespace dravello
