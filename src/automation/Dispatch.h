#pragma once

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
};

}  // namespace dravello
