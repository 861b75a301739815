#pragma once

namespace dravello {

class ProgIdRegistry;

// Registers this program's office servers under the six ProgIDs of the two suites; both
// suites are answered by the same servers over the office engine.
void RegisterOfficeServers(ProgIdRegistry& registry);

}  // namespace dravello
