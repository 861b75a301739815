#include "platform/RemoveTree.h"

#include <QFileInfo>

#include "platform/linux/NoFollowFolder.h"

namespace dravello {

bool RemoveTreeWithoutLinks(const QString& folder) {
    const QFileInfo info(folder);
    // The folder that holds it may be reached through links (a run folder often is); the folder
    // itself is opened without following one: one that is (or has become) a link fails here,
    // and nothing is removed through it.
    const NoFollowFolder parent = NoFollowFolder::open(QFileInfo(info.path()).canonicalFilePath());
    const NoFollowFolder inside = parent.folder(info.fileName());
    return inside.isOpen() && inside.clear() && parent.remove(info.fileName());
}

}  // namespace dravello
