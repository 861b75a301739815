/*
 * Refuses every ProgID and names it in the error, so servers come from ProgIdRegistry's own
 * factories.
 */
#include "automation/SystemServer.h"

namespace dravello {

std::shared_ptr<Dispatch> CreateSystemServer(const QString& progId, QString* error) {
    if (error) *error = QStringLiteral("no server is registered as %1").arg(progId);
    return nullptr;
}

void EndSystemServerCalls() {}

}  // namespace dravello
