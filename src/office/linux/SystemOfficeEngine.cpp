/*
 * Connects the platform-neutral office functions to their Linux parts: the helper process engine,
 * its jail, the engine budget and this program's own servers.
 */
#include "office/SystemOfficeEngine.h"

#include "office/EngineBudget.h"
#include "office/EngineJail.h"
#include "office/HelperProcessEngine.h"
#include "office/OfficeServers.h"

namespace dravello {

std::shared_ptr<OfficeEngine> MakeSystemOfficeEngine() {
    return MakeHelperProcessEngine();
}

QString SystemOfficeEngineNotice() {
    const EngineJail::State jail = EngineJail::Current();
    // Only an engine without confinement gives the user something to read.
    return jail.confined ? QString() : jail.description();
}

void RegisterInstalledServers(ProgIdRegistry& registry) {
    RegisterEngineServers(registry);
}

int DefaultSystemEngines(int renderThreads) {
    return EngineBudget::DefaultEngines(renderThreads);
}

}  // namespace dravello
