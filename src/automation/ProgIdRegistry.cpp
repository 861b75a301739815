#include "automation/ProgIdRegistry.h"

#include "office/OfficeServers.h"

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
    RegisterOfficeServers(*this);
}

std::shared_ptr<Dispatch> ProgIdRegistry::Create(const QString& progId) const {
    ServerFactory factory;
    {
        std::lock_guard lock(m_mutex);
        factory = m_factories.value(progId.toLower());
    }
    if (!factory) return nullptr;
    // Outside the lock: starting a server can take seconds.
    try {
        return factory();
    } catch (...) {
        return nullptr;
    }
}

ProgIdRegistry& TheProgIdRegistry() {
    static ProgIdRegistry registry;
    return registry;
}

}  // namespace dravello
