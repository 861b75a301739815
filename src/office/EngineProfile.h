#pragma once

#include <QString>

namespace dravello {

// The engine's private profile, in the user's cache folder ($XDG_CACHE_HOME/dravello or
// ~/.cache/dravello): never the user's own office profile. Each client process locks one
// profile folder for its lifetime (office-profile-0, -1, ... when several run at once),
// since two engines must not share a profile. Before every engine start the profile is
// seeded with the settings the engine needs here. `name` tells the profiles of the warm
// engine ("office-profile") from those of one-shot conversions apart.
class EngineProfile {
  public:
    explicit EngineProfile(QString name = QStringLiteral("office-profile"));
    ~EngineProfile();
    EngineProfile(const EngineProfile&) = delete;
    EngineProfile& operator=(const EngineProfile&) = delete;

    // Locks a profile folder (once) and seeds its settings. False with `error` filled when
    // the cache folder cannot be used.
    bool prepare(QString* error);

    QString folder() const { return m_folder; }
    // The profile as the engine takes it: an encoded file URL.
    QString url() const;

  private:
    bool lockFolder(QString* error);
    bool seedSettings(QString* error) const;

    const QString m_name;
    QString m_folder;
    int m_lockFd = -1;
};

}  // namespace dravello
