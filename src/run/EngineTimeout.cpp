#include "run/EngineTimeout.h"

#include <QtGlobal>

namespace dravello {

int EngineTimeoutSeconds() {
    constexpr int kDefaultSeconds = 120;
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("DRAVELLO_ENGINE_TIMEOUT", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : kDefaultSeconds;
}

}  // namespace dravello
