#pragma once

#include <QString>
#include <optional>
#include <span>

#include "automation/AutomationTypes.h"
#include "automation/Variant.h"

namespace dravello {

// An automation object: members addressed by id and invoked late-bound. Servers implement
// it; clients reach it through a DispatchDriver.
class Dispatch {
  public:
    virtual ~Dispatch() = default;

    // Invokes member `dispid` as `kind` with `args` in declaration order and returns its
    // result (VT_EMPTY for none). Throws AutomationError when the member does not exist for
    // that kind, the arguments do not fit its parameters, or the member fails.
    virtual Variant Invoke(DispId dispid, InvokeKind kind, std::span<const Variant> args) = 0;

    // The id of the member called `name`, for members that some servers lack; none when the
    // object has no such member or cannot be asked.
    virtual std::optional<DispId> IdOfName(const QString& /*name*/) { return std::nullopt; }

    // Of an application object: whether this program started the application, and so may set
    // it up, tell it to quit and end its process. False for an application the user runs (a
    // suite that serves every creation from the instance the user has open).
    virtual bool StartedByThisProgram() const { return true; }
    // This export lets go of the application: true when no other export of this program still
    // uses it, so that it may be told to quit.
    virtual bool LastExportLeaves() { return true; }
    // The application is the user's from now on: it is never ended by this program.
    virtual void HandToUser() {}
};

}  // namespace dravello
