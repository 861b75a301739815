#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "automation/Dispatch.h"

namespace dravello {

// The client's handle on one automation object. It owns the reference it holds and lets go
// of it on ReleaseDispatch, on a new attachment, or when destroyed.
class DispatchDriver {
  public:
    DispatchDriver() = default;
    ~DispatchDriver() { ReleaseDispatch(); }
    DispatchDriver(const DispatchDriver&) = delete;
    DispatchDriver& operator=(const DispatchDriver&) = delete;

    // Creates the server registered under `progId`. False when none is registered or it
    // cannot be created, with `error` (when given) saying why.
    bool CreateDispatch(const QString& progId, QString* error = nullptr);
    // Takes ownership of `object` (typically one a call returned).
    void AttachDispatch(std::shared_ptr<Dispatch> object);
    void ReleaseDispatch();
    // The held object, or null.
    Dispatch* object() const { return m_object.get(); }

    // Invokes a member of the held object; throws AutomationError on failure, also when no
    // object is held.
    Variant InvokeHelper(DispId dispid, InvokeKind kind, const std::vector<Variant>& args = {});
    // Invokes the member called `name` where the held object has one: none when it has not
    // (or no object is held); throws AutomationError when the call fails.
    std::optional<Variant> InvokeByName(const QString& name, InvokeKind kind,
                                        const std::vector<Variant>& args = {});

  private:
    std::shared_ptr<Dispatch> m_object;
};

}  // namespace dravello
