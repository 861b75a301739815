#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "automation/Dispatch.h"

namespace dravello {

// Makes a new server object; nullptr, or an exception that says why, when the server cannot
// be started.
using ServerFactory = std::function<std::shared_ptr<Dispatch>()>;

// Which server answers which ProgID (matched case-insensitively). It starts out with the
// office servers of this program (on Linux; Windows has none of its own); tests register
// their own in their place. A ProgID registered here by nobody goes to the system's server
// (CreateSystemServer).
class ProgIdRegistry {
  public:
    ProgIdRegistry();

    // Registers `factory` under `progId`, replacing any earlier registration.
    void Register(const QString& progId, ServerFactory factory);
    // Drops every registration and registers the office servers again.
    void RestoreDefaults();
    // A new object of the server registered under `progId`; nullptr when none is registered
    // (here or by the system) or it cannot be started, with `error` (when given) saying why. Callable from any thread.
    std::shared_ptr<Dispatch> Create(const QString& progId, QString* error = nullptr) const;

  private:
    mutable std::mutex m_mutex;
    QHash<QString, ServerFactory> m_factories;
};

// The process-wide registry.
ProgIdRegistry& TheProgIdRegistry();

// Registers the servers this program installs. Defined by the module that implements them
// (office/), which builds on this layer; the registry only calls it.
void RegisterInstalledServers(ProgIdRegistry& registry);

}  // namespace dravello
