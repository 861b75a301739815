#include "office/JailPlacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/linux/NoFollowFolder.h"

namespace dravello {

namespace {

// Puts `document` at `copy`, a new name: a hard link (to the file a symbolic link names)
// where the file system allows it, else a copy. Returns 0, or the copy's error (errno).
int LinkOrCopy(const QString& document, const QString& copy) {
    return linkat(AT_FDCWD, QFile::encodeName(document).constData(), AT_FDCWD,
                  QFile::encodeName(copy).constData(), AT_SYMLINK_FOLLOW) == 0
               ? 0
               : NoFollowFolder::CopyIn(document, copy);
}

QString ParentOf(const QString& path) {
    return path.left(path.lastIndexOf(u'/'));
}

// Removes the empty folders from `folder` up to `floor`, which stays.
void RemoveEmptyFolders(QString folder, const QString& floor) {
    while (folder.size() > floor.size() && folder.startsWith(floor + u'/') &&
           ::rmdir(QFile::encodeName(folder).constData()) == 0)
        folder = ParentOf(folder);
}

}  // namespace

QString JailPlacement::show(const QString& document, QString* error, FailureReason* reason) {
    if (!m_confined || EngineJail::Shows(m_view, document)) return document;
    // The file goes to the same path in the root folder. Where a folder of the jail's own
    // covers that path, the jail sees it through its view of the root folder instead.
    const QString ownFolder = EngineJail::OwnFolderOf(m_view, document);
    Placed& placed = m_placed[document];
    if (placed.shows == 0) {
        placed.file = m_view.root + document;
        placed.floor = m_view.root + ownFolder;
        std::error_code folderError;
        std::filesystem::create_directories(QFile::encodeName(ParentOf(placed.file)).toStdString(),
                                            folderError);
        const int copyError = folderError ? 0 : LinkOrCopy(document, placed.file);
        if (folderError || copyError != 0) {
            *reason = folderError ? FailureReason::Machine
                                  : ReasonOfSystemError(copyError, FailureReason::Unreadable);
            *error = QStringLiteral("cannot link or copy it into the engine's jail at %1: %2")
                         .arg(placed.file,
                              QString::fromStdString(folderError ? folderError.message()
                                                                 : std::strerror(copyError)));
            RemoveEmptyFolders(ParentOf(placed.file), placed.floor);
            m_placed.erase(document);
            return {};
        }
    }
    ++placed.shows;
    return ownFolder.isEmpty() ? document : placed.file;
}

void JailPlacement::withdraw(const QString& document) {
    const auto found = m_placed.find(document);
    if (found == m_placed.end() || --found->second.shows > 0) return;
    QFile::remove(found->second.file);
    // No folder below the floor is a mount point of the jail (a document below one is shown
    // as it is), so no removal takes a mount from the jail.
    RemoveEmptyFolders(ParentOf(found->second.file), found->second.floor);
    m_placed.erase(found);
}

}  // namespace dravello
