#pragma once

#include <QString>

namespace dravello {

// The memory limit of the control groups the process runs in. A Slurm task, a systemd slice or a
// container puts it in a group below the root, and a limit may be set on that group or on any
// group above it: the one that counts is the smallest on the path from the process's group up to
// the root of its hierarchy. Both kinds are read: the unified hierarchy (cgroup v2, memory.max)
// and the memory controller's own (cgroup v1, memory.limit_in_bytes), each found where
// /proc/self/mountinfo says it is mounted.
class ControlGroupMemory {
  public:
    // The smallest limit in bytes; 0 when there is none. `root` is put before every path read
    // (/proc/self/cgroup, /proc/self/mountinfo and the mount points): empty for this system,
    // a fake tree in tests.
    static qint64 LimitBytes(const QString& root = {});
};

}  // namespace dravello
