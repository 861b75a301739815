#include "platform/ProcessFolders.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>

#include "platform/linux/NoFollowFolder.h"

namespace dravello {

namespace {

std::atomic<int> g_made{0};

// Makes the folder at `path`, or takes the one there, when it is a folder of the user's own
// (not a link, nor another user's, planted in the shared temp folder).
bool MakePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    return lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == getuid();
}

// Removes the folders in `root` of processes that no longer run, following no link that was
// left in them.
void RemoveAbandoned(const QString& root) {
    const NoFollowFolder folders = NoFollowFolder::open(root);
    for (const QString& entry : folders.entries()) {
        bool ok = false;
        const pid_t owner = static_cast<pid_t>(entry.section(QLatin1Char('-'), 0, 0).toInt(&ok));
        if (ok && owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) folders.remove(entry);
    }
}

}  // namespace

QString ProcessFolders::Root(const QString& purpose) {
    return QDir::tempPath() + QStringLiteral("/%1-%2").arg(purpose).arg(getuid());
}

QString ProcessFolders::Make(const QString& root) {
    const QString folder = root + QStringLiteral("/%1-%2").arg(getpid()).arg(g_made.fetch_add(1));
    // Another process may remove the (empty) root between the two steps: try twice. A folder
    // of this name already there is of an ended process that had this one's id (ids are used
    // again, in a container's own all the more): it is removed, with what it held.
    const auto make = [&] {
        if (!MakePrivateFolder(root)) return false;
        NoFollowFolder::removePath(folder);
        return MakePrivateFolder(folder);
    };
    if (!make() && !make()) return {};
    RemoveAbandoned(root);
    return folder;
}

void ProcessFolders::Remove(const QString& folder) {
    NoFollowFolder::removePath(folder);
    ::rmdir(QFile::encodeName(folder.left(folder.lastIndexOf(u'/'))).constData());
}

}  // namespace dravello
