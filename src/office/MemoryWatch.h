#pragma once

#include <sys/types.h>

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <vector>

namespace dravello {

// The resident memory of a process and of everything it started, against a cap. The processes
// are found through the process folder (/proc, or a stand-in of the same layout): the tree is
// looked for again at most every second, and each process of it is known by its id and its
// start time, so that an id that an unrelated process took over since is not counted.
class MemoryWatch {
  public:
    using Clock = std::chrono::steady_clock;

    // Watches `root` (not yet: 0 or less) in `procFolder`.
    explicit MemoryWatch(pid_t root = 0, QString procFolder = QStringLiteral("/proc"));

    // Watches `root` from now on.
    void watch(pid_t root);
    // The most resident memory, in bytes, the process and its descendants may use together; 0
    // for no cap. Callable from any thread.
    void setCap(qint64 bytes) { m_cap.store(bytes); }
    qint64 cap() const { return m_cap.load(); }

    // Whether the processes use more than the cap. Looks at most every 100 ms (false between).
    bool pastCap();
    // The resident memory of the processes now, in bytes, after looking for the tree again
    // when `rescan` (else of those found by the last look that are still the same processes).
    qint64 residentBytes(bool rescan);

  private:
    struct Seen {
        pid_t pid;
        unsigned long long startTime;  // in clock ticks after boot
    };
    void scanTree();

    pid_t m_root;
    const QString m_procFolder;
    std::atomic<qint64> m_cap{0};
    Clock::time_point m_nextCheck{};
    Clock::time_point m_nextScan{};
    std::vector<Seen> m_tree;  // the process and its descendants, as last seen
};

}  // namespace dravello
