#include "automation/ProgIdRegistry.h"

#include "automation/AutomationError.h"
#include "automation/SystemServer.h"

namespace dravello {

ProgIdRegistry::ProgIdRegistry() {
    RestoreDefaults();
}

void ProgIdRegistry::Register(const QString& progId, ServerFactory factory) {
    std::lock_guard lock(m_mutex);
    m_factories.insert(progId.toLower(), std::move(factory));
}

void ProgIdRegistry::RestoreDefaults() {
    {
        std::lock_guard lock(m_mutex);
        m_factories.clear();
    }
    RegisterInstalledServers(*this);
}

std::shared_ptr<Dispatch> ProgIdRegistry::Create(const QString& progId, QString* error) const {
    ServerFactory factory;
    {
        std::lock_guard lock(m_mutex);
        factory = m_factories.value(progId.toLower());
    }
    // A ProgID this program answers for itself goes to its own server; any other to the
    // system's.
    if (!factory) return CreateSystemServer(progId, error);
    QString why = QStringLiteral("the server %1 could not be started").arg(progId);
    std::shared_ptr<Dispatch> object;
    // Outside the lock: starting a server can take seconds.
    try {
        object = factory();
    } catch (const AutomationError& e) {
        why = e.message();
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (!object && error) *error = why;
    return object;
}

ProgIdRegistry& TheProgIdRegistry() {
    static ProgIdRegistry registry;
    return registry;
}

}  // namespace dravello
