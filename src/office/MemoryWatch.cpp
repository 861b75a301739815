#include "office/MemoryWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cstdio>
#include <cstring>
#include <string>

namespace dravello {

namespace {

// How often the processes are looked at, and how often the processes they started are looked
// for again.
constexpr auto kCheck = std::chrono::milliseconds(100);
constexpr auto kTreeScan = std::chrono::seconds(1);

// What the stat file of a process tells.
struct Stat {
    pid_t parent = 0;
    unsigned long long startTime = 0;
};

// The file `name` of the process folder `folder` (at most 1 KiB), or empty.
std::string ReadSmallFile(int folder, const char* name) {
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

// "pid (command) state ppid ... starttime ...": the command may hold spaces and parentheses;
// the parent is the 4th field, the start time the 22nd.
bool ParseStat(const std::string& text, Stat* stat) {
    const auto close = text.rfind(')');
    if (close == std::string::npos) return false;
    int parent = 0;
    unsigned long long start = 0;
    if (std::sscanf(text.c_str() + close + 1,
                    " %*c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d "
                    "%llu",
                    &parent, &start) != 2)
        return false;
    *stat = {static_cast<pid_t>(parent), start};
    return true;
}

// The folder of process `pid`, opened: while it is open it stands for that one process, even
// once the id goes to another. -1 when there is none.
int OpenProcess(const QByteArray& procFolder, pid_t pid) {
    const std::string path = procFolder.toStdString() + '/' + std::to_string(pid);
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

MemoryWatch::MemoryWatch(pid_t root, QString procFolder)
    : m_root(root), m_procFolder(std::move(procFolder)) {}

void MemoryWatch::watch(pid_t root) {
    m_root = root;
    m_tree.clear();
    m_nextCheck = m_nextScan = {};
}

bool MemoryWatch::pastCap() {
    const qint64 cap = m_cap.load();
    if (cap <= 0 || m_root <= 0) return false;
    const auto now = Clock::now();
    if (now < m_nextCheck) return false;
    m_nextCheck = now + kCheck;
    const bool rescan = now >= m_nextScan || m_tree.empty();
    if (rescan) m_nextScan = now + kTreeScan;
    return residentBytes(rescan) > cap;
}

qint64 MemoryWatch::residentBytes(bool rescan) {
    static const qint64 kPageSize = sysconf(_SC_PAGESIZE);
    if (rescan) scanTree();
    const QByteArray procFolder = QFile::encodeName(m_procFolder);
    qint64 pages = 0;
    for (const Seen& seen : m_tree) {
        const int folder = OpenProcess(procFolder, seen.pid);
        if (folder < 0) continue;
        // The id still names the process of the last look only if it started at the same time.
        Stat stat;
        if (ParseStat(ReadSmallFile(folder, "stat"), &stat) && stat.startTime == seen.startTime) {
            long long size = 0, resident = 0;
            if (std::sscanf(ReadSmallFile(folder, "statm").c_str(), "%lld %lld", &size,
                            &resident) == 2)
                pages += resident;
        }
        ::close(folder);
    }
    return pages * kPageSize;
}

// Every process of the system whose chain of parents leads to the root.
void MemoryWatch::scanTree() {
    m_tree.clear();
    const QByteArray procFolder = QFile::encodeName(m_procFolder);
    DIR* all = ::opendir(procFolder.constData());
    if (!all) return;
    std::vector<std::pair<Seen, pid_t>> processes;  // (process, parent)
    while (const dirent* entry = ::readdir(all)) {
        const char* name = entry->d_name;
        if (!*name || std::strspn(name, "0123456789") != std::strlen(name)) continue;
        const int folder = ::openat(dirfd(all), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) continue;
        Stat stat;
        if (ParseStat(ReadSmallFile(folder, "stat"), &stat))
            processes.push_back(
                {{static_cast<pid_t>(std::atoi(name)), stat.startTime}, stat.parent});
        ::close(folder);
    }
    ::closedir(all);
    for (const auto& [process, parent] : processes)
        if (process.pid == m_root) m_tree.push_back(process);
    for (std::size_t i = 0; i < m_tree.size(); ++i)
        for (const auto& [process, parent] : processes)
            if (parent == m_tree[i].pid) m_tree.push_back(process);
}

}  // namespace dravello
