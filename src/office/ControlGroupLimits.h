#pragma once

#include <QString>

namespace dravello {

// The limits of the control groups the process runs in. A Slurm task, a systemd slice or a
// container (a Kubernetes pod) puts it in a group below the root, and a limit may be set on that
// group or on any group above it: the one that counts is the smallest on the path from the
// process's group up to the root of its hierarchy. Both kinds are read: the unified hierarchy
// (cgroup v2: memory.max, cpu.max) and the controllers' own (cgroup v1:
// memory.limit_in_bytes, cpu.cfs_quota_us over cpu.cfs_period_us), each found where
// /proc/self/mountinfo says it is mounted. `root` is put before every path read
// (/proc/self/cgroup, /proc/self/mountinfo and the mount points): empty for this system, a
// fake tree in tests.
class ControlGroupLimits {
  public:
    // The smallest memory limit in bytes; 0 when there is none.
    static qint64 MemoryBytes(const QString& root = {});
    // The smallest processor quota, in thousandths of a processor (1500: one and a half
    // processors' time in each period); 0 when there is none.
    static qint64 ProcessorMillis(const QString& root = {});
    // ProcessorMillis() of one whole processor.
    static constexpr qint64 kMillisPerProcessor = 1000;
};

}  // namespace dravello
