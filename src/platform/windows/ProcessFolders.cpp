#include "platform/ProcessFolders.h"

#include <windows.h>

#include <QDir>
#include <QFileInfo>
#include <atomic>

#include "platform/RemoveTree.h"

namespace dravello {

namespace {

std::atomic<int> g_made{0};

// Whether the process `pid` has ended (no process of that id, or one that has exited).
bool HasEnded(DWORD pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

// Removes the folders in `root` of processes that no longer run, following no link that was
// left in them.
void RemoveAbandoned(const QString& root) {
    for (const QString& entry : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const DWORD owner = entry.section(QLatin1Char('-'), 0, 0).toULong(&ok);
        if (ok && owner > 0 && HasEnded(owner)) RemoveTreeWithoutLinks(root + u'/' + entry);
    }
}

}  // namespace

QString ProcessFolders::Root(const QString& purpose) {
    return QDir::tempPath() + u'/' + purpose;
}

QString ProcessFolders::Make(const QString& root) {
    const QString folder =
        root + QStringLiteral("/%1-%2").arg(GetCurrentProcessId()).arg(g_made.fetch_add(1));
    // Another process may remove the (empty) root between the two steps: try twice. A folder
    // of this name already there is of an ended process that had this one's id (Wine gives
    // the same small ids again and again): it is removed, with what it held.
    const auto make = [&] {
        if (!QDir().mkpath(root)) return false;
        if (QFileInfo::exists(folder)) RemoveTreeWithoutLinks(folder);
        return QDir().mkdir(folder);
    };
    if (!make() && !make()) return {};
    RemoveAbandoned(root);
    return folder;
}

void ProcessFolders::Remove(const QString& folder) {
    RemoveTreeWithoutLinks(folder);
    QDir().rmdir(folder.left(folder.lastIndexOf(u'/')));
}

}  // namespace dravello
