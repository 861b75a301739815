/*
 * Takes the first positive timeout from the run settings, the environment and a default.
 */
#include "run/EngineTimeout.h"

#include <QtGlobal>

#include "run/RunSettings.h"

namespace dravello {

int EngineTimeoutSeconds() {
    constexpr int kDefaultSeconds = 120;
    if (const int fromSettings = TheRunSettings().engineTimeoutSeconds; fromSettings > 0)
        return fromSettings;
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("DRAVELLO_ENGINE_TIMEOUT", &ok);
    // Text that is no number leaves ok false: "45" gives 45, while "0", "-5" or "2m" gives 120.
    return ok && fromEnvironment > 0 ? fromEnvironment : kDefaultSeconds;
}

}  // namespace dravello
