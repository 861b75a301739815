#pragma once

#include "automation/ProgIdRegistry.h"

namespace dravello {

// Registers this program's office servers under the six ProgIDs of the two suites: both
// suites are answered by the same servers, which drive the office engine bound to the
// calling thread (TheOfficeEngine()). Linux's installed servers; Windows leaves the ProgIDs to
// the user's suites.
void RegisterEngineServers(ProgIdRegistry& registry);

}  // namespace dravello
