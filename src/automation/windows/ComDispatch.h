#pragma once

#include <memory>

#include "automation/Dispatch.h"
#include "automation/windows/ComServerProcess.h"

struct IDispatch;

namespace dravello {

// An object of a system COM server, reached through its IDispatch: each Invoke goes out as
// IDispatch::Invoke with the variants as VARIANTs, under the watchdog of the server's process.
// A failure comes back as AutomationError with the server's own description, and with the
// reason when the call timed out, the run was stopped, the server went away or it asked for
// a password.
class ComDispatch final : public Dispatch {
  public:
    // Takes over the reference `dispatch` holds.
    ComDispatch(IDispatch* dispatch, std::shared_ptr<ComServerProcess> server);
    ~ComDispatch() override;
    ComDispatch(const ComDispatch&) = delete;
    ComDispatch& operator=(const ComDispatch&) = delete;

    Variant Invoke(DispId dispid, InvokeKind kind, std::span<const Variant> args) override;

    // Sets the property called `name` to the 32-bit integer `value`, looking its id up by
    // name; false when the object has no such property or refuses the value.
    bool PutByName(const QString& name, std::int32_t value);

    IDispatch* dispatch() const { return m_dispatch; }

  private:
    IDispatch* m_dispatch;
    std::shared_ptr<ComServerProcess> m_server;
};

}  // namespace dravello
