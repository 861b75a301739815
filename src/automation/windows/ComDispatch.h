#pragma once

#include <memory>

#include "automation/Dispatch.h"
#include "automation/windows/ComServerProcess.h"

struct IDispatch;

namespace dravello {

// An object of a system COM server, reached through its IDispatch: each Invoke goes out as
// IDispatch::Invoke with the variants as VARIANTs, under the watchdog of the server's process,
// and is tried again while the office answers that it is busy. A failure comes back as
// AutomationError with the server's own description, and with the reason when the call timed
// out, the run was stopped, the server went away or it asked for a password.
class ComDispatch final : public Dispatch {
  public:
    // Takes over the reference `dispatch` holds.
    ComDispatch(IDispatch* dispatch, std::shared_ptr<ComServerProcess> server);
    ~ComDispatch() override;
    ComDispatch(const ComDispatch&) = delete;
    ComDispatch& operator=(const ComDispatch&) = delete;

    Variant Invoke(DispId dispid, InvokeKind kind, std::span<const Variant> args) override;
    std::optional<DispId> IdOfName(const QString& name) override;
    bool StartedByThisProgram() const override;
    bool LastExportLeaves() override;
    void HandToUser() override;

    IDispatch* dispatch() const { return m_dispatch; }

  private:
    IDispatch* m_dispatch;
    std::shared_ptr<ComServerProcess> m_server;
};

}  // namespace dravello
