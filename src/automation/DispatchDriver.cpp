/*
 * Holds one automation object and forwards calls to it. Creation goes through the process-wide
 * registry. Calls by id throw when nothing is held, while calls by name report an absent object or
 * member as none.
 */
#include "automation/DispatchDriver.h"

#include "automation/AutomationError.h"
#include "automation/ProgIdRegistry.h"

namespace dravello {

bool DispatchDriver::CreateDispatch(const QString& progId, QString* error) {
    // The old object goes before the new server is created, so a failed creation leaves the driver
    // empty, not holding its former object.
    ReleaseDispatch();
    m_object = TheProgIdRegistry().Create(progId, error);
    return m_object != nullptr;
}

void DispatchDriver::AttachDispatch(std::shared_ptr<Dispatch> object) {
    m_object = std::move(object);
}

void DispatchDriver::ReleaseDispatch() {
    m_object.reset();
}

Variant DispatchDriver::InvokeHelper(DispId dispid, InvokeKind kind,
                                     const std::vector<Variant>& args) {
    if (!m_object) {
        throw AutomationError(dispid, E_POINTER, QStringLiteral("No object is attached."));
    }
    return m_object->Invoke(dispid, kind, args);
}

std::optional<Variant> DispatchDriver::InvokeByName(const QString& name, InvokeKind kind,
                                                    const std::vector<Variant>& args) {
    if (!m_object) return std::nullopt;
    const std::optional<DispId> dispid = m_object->IdOfName(name);
    if (!dispid) return std::nullopt;
    return m_object->Invoke(*dispid, kind, args);
}

}  // namespace dravello
