/*
 * Deletes a folder tree depth first, removing links and junctions themselves without entering
 * them. A failure is remembered but does not stop the rest.
 */
#include "platform/RemoveTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dravello {

namespace {

bool IsLink(const QFileInfo& info) {
    return info.isSymLink() || info.isJunction();
}

}  // namespace

bool RemoveTreeWithoutLinks(const QString& folder) {
    const QFileInfo top(folder);
    // A link given as the top folder is refused, as is a path that is no folder: nothing is
    // removed.
    if (IsLink(top) || !top.isDir()) return false;
    bool removed = true;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (IsLink(entry) && entry.isDir())
            removed = QDir().rmdir(path) && removed;  // the link, never its target
        else if (entry.isDir() && !IsLink(entry))
            removed = RemoveTreeWithoutLinks(path) && removed;
        else
            removed = QFile::remove(path) && removed;
    }
    // rmdir takes only an empty folder, so an entry left inside fails here too.
    return QDir().rmdir(folder) && removed;
}

}  // namespace dravello
