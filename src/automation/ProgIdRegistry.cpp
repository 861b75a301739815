#include "automation/ProgIdRegistry.h"

#include "automation/AutomationError.h"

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
    QString why = QStringLiteral("no server is registered as %1").arg(progId);
    std::shared_ptr<Dispatch> object;
    // Outside the lock: starting a server can take seconds.
    if (factory) {
        try {
            object = factory();
            why = QStringLiteral("the server %1 could not be started").arg(progId);
        } catch (const AutomationError& e) {
            why = e.message();
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        } catch (...) {
            why = QStringLiteral("the server %1 could not be started").arg(progId);
        }
    }
    if (!object && error) *error = why;
    return object;
}

ProgIdRegistry& TheProgIdRegistry() {
    static ProgIdRegistry registry;
    return registry;
}

}  // namespace dravello
