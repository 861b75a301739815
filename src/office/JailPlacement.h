#pragma once

#include <QString>
#include <map>

#include "office/EngineJail.h"
#include "run/FailureReason.h"

namespace dravello {

// The documents a jailed process is shown, each at its own path: the files placed in the
// jail's root folder (a folder of the client's own, read-only to the jail) and the folders made
// for them, counted by how often each document is shown, and removed again when no longer.
class JailPlacement {
  public:
    // Shows nothing yet: an unconfined process sees every document as it is.
    JailPlacement() = default;
    // For a process jailed with `view`, whose root folder is `view.root`.
    explicit JailPlacement(EngineJail::View view) : m_view(std::move(view)), m_confined(true) {}
    JailPlacement(JailPlacement&&) = default;
    JailPlacement& operator=(JailPlacement&&) = default;

    const EngineJail::View& view() const { return m_view; }

    // Shows the file at `document`, an absolute clean path, to the process at that same
    // path until withdraw(): a jailed process that does not see it there already gets a
    // hard link to it (a copy across file systems) at that path in its root folder, no
    // sibling and nothing else of its folders; where the jail has a folder of its own there
    // (/proc, /dev, a scratch folder), at a path in its workspace. Returns the path the process
    // opens it by, or empty with `error` filled and `reason` set: a folder of the root folder
    // that cannot be made is the machine's trouble, a link or copy that fails is whose its
    // error (errno) says (ReasonOfSystemError).
    QString show(const QString& document, QString* error, FailureReason* reason);
    // Once each show() of `document` is withdrawn, removes what show() placed, with the
    // folders it made for it.
    void withdraw(const QString& document);

  private:
    struct Placed {
        QString file;   // in the root folder
        QString floor;  // the folder it lies below, which stays with all above it
        int shows = 0;
    };

    EngineJail::View m_view;
    bool m_confined = false;
    std::map<QString, Placed> m_placed;  // by document
};

}  // namespace dravello
