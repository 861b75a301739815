/*
 * Checks the memory limit and processor quota read from Linux control groups, without depending on
 * the groups of the machine that runs the tests. Each case is a row of file contents that a helper
 * writes under a temporary root. The function under test gets that root in place of "/", so it
 * finds its mount table, group list and limit files there. Both tests share the row type and the
 * helper, and differ in the function they pass and in the unit of the expected value.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "office/ControlGroupLimits.h"

using namespace dravello;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// A hybrid host as systemd and older container hosts set it up: cgroup v1 controllers, each at
// a mount of its own, and the unified hierarchy beside them.
const char kHybridMounts[] =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime shared:9 - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime shared:12 - cgroup cgroup rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// A host with the unified hierarchy alone.
const char kUnifiedMounts[] =
    "25 30 0:23 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";
// This is 2^63 - 4096, the largest signed 64-bit value rounded down to a 4 KiB page, which cgroup
// v1 reports when no limit is set. It has to count as no limit, not as a very large one.
const char kUnlimitedV1[] = "9223372036854771712\n";

// One fake host. The paths in `files` are absolute, as on a real system, and a file that is not
// listed does not exist in the tree. An `expected` of 0 means that nothing limits the process.
struct Case {
    const char* name;
    const char* mountInfo;
    const char* groups;  // /proc/self/cgroup
    std::vector<std::pair<const char*, const char*>> files;
    qint64 expected;  // MiB; thousandths of a processor
};

// Writes the case's files into a fake tree and returns what `limit` reads there.
qint64 LimitIn(const Case& c, qint64 (*limit)(const QString& root)) {
    QTemporaryDir root;
    // The helper returns a value, so the fatal ASSERT_ macros cannot be used here. A failed set-up
    // step is reported and the function goes on.
    EXPECT_TRUE(root.isValid());
    // A copy, as the case is const and the two /proc files are still to be added.
    std::vector<std::pair<const char*, const char*>> files = c.files;
    files.emplace_back("/proc/self/mountinfo", c.mountInfo);
    files.emplace_back("/proc/self/cgroup", c.groups);
    for (const auto& [path, content] : files) {
        // Plain joining keeps the file inside the tree. QDir::filePath would return an absolute
        // path unchanged and so point at the real system.
        const QString file = root.path() + QString::fromUtf8(path);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        // Closed at the end of each pass, which flushes the content before `limit` reads it.
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    // Must run while `root` is in scope, as its destructor deletes the tree.
    return limit(root.path());
}

// Fake trees of /proc/self and /sys/fs/cgroup, and the limit that counts in each.
TEST(ControlGroupLimits, SmallestMemoryLimitFromTheProcesssGroupUpToTheRoot) {
    // With the mount's root at /docker/c1, the group /docker/c1/inner lies at "inner" below the
    // mount point, and "\040" in the mount table stands for a blank. 536870912 bytes there are 512
    // MiB. The last case has a memory.max of 1 MiB but an empty mount table, and expects 0: mount
    // points come from the table, not from a fixed path.
    const Case cases[] = {
        {"v2, a Slurm job's limit above the step the process runs in",
         kUnifiedMounts,
         "0::/system.slice/slurmstepd.scope/job_7/step_0/user/task_0\n",
         {{"/sys/fs/cgroup/system.slice/memory.max", "max\n"},
          {"/sys/fs/cgroup/system.slice/slurmstepd.scope/job_7/memory.max", "4294967296\n"},
          {"/sys/fs/cgroup/system.slice/slurmstepd.scope/job_7/step_0/memory.max", "max\n"},
          {"/sys/fs/cgroup/system.slice/slurmstepd.scope/job_7/step_0/user/task_0/memory.max",
           "max\n"}},
         4096},
        {"v2, a child's limit below its parent's",
         kUnifiedMounts,
         "0::/a/b\n",
         {{"/sys/fs/cgroup/a/memory.max", "3221225472"}, {"/sys/fs/cgroup/a/b/memory.max", "1073741824"}},
         1024},
        {"v2 in a container: its own group at the mount point",
         kUnifiedMounts,
         "0::/\n",
         {{"/sys/fs/cgroup/memory.max", "2147483648\n"}},
         2048},
        {"v1, the memory group nested below the root, limited one level up",
         kHybridMounts,
         "9:name=systemd:/\n8:pids:/\n4:memory:/process_api/5961e313\n1:cpu:/\n0::/\n",
         {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", kUnlimitedV1},
          {"/sys/fs/cgroup/memory/process_api/memory.limit_in_bytes", "1610612736\n"},
          {"/sys/fs/cgroup/memory/process_api/5961e313/memory.limit_in_bytes", kUnlimitedV1}},
         1536},
        {"v1 controllers mounted together, the mount's root a container's group",
         "36 32 0:33 /docker/c1 /sys/fs/cgroup/memory\\040and\\040cpu rw - cgroup cgroup "
         "rw,cpu,memory\n",
         "4:cpu,memory:/docker/c1/inner\n",
         {{"/sys/fs/cgroup/memory and cpu/memory.limit_in_bytes", "536870912"},
          {"/sys/fs/cgroup/memory and cpu/inner/memory.limit_in_bytes", kUnlimitedV1}},
         512},
        {"v1 and v2 both limit: the smaller counts",
         kHybridMounts,
         "4:memory:/job\n0::/job\n",
         {{"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", "2147483648"},
          {"/sys/fs/cgroup/unified/job/memory.max", "1073741824"}},
         1024},
        {"no limit anywhere",
         kHybridMounts,
         "4:memory:/process_api/5961e313\n0::/\n",
         {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", kUnlimitedV1},
          {"/sys/fs/cgroup/memory/process_api/memory.limit_in_bytes", kUnlimitedV1},
          {"/sys/fs/cgroup/unified/memory.max", "max"}},
         0},
        {"no control groups mounted", "", "0::/\n", {{"/sys/fs/cgroup/memory.max", "1048576"}}, 0},
    };
    for (const Case& c : cases) {
        // Names the case in failures from inside LimitIn too.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LimitIn(c, &ControlGroupLimits::MemoryBytes), c.expected * kMiB);
    }
}

// The processor quota that counts, in thousandths of a processor: quota over period, the
// smallest from the process's group up.
TEST(ControlGroupLimits, SmallestProcessorQuotaFromTheProcesssGroupUpToTheRoot) {
    // 75000 over a period of 50000 gives 1500, one and a half processors. A quota of "max" in v2
    // or -1 in v1 sets none. In the third case memory and cpu name different groups, so the quota
    // of 500 is found only by following the cpu line to /slurm/job_7 and then one level up.
    const Case cases[] = {
        {"v2, a pod's quota of two processors above its container",
         kUnifiedMounts,
         "0::/kubepods/pod1/c1\n",
         {{"/sys/fs/cgroup/kubepods/cpu.max", "max 100000\n"},
          {"/sys/fs/cgroup/kubepods/pod1/cpu.max", "200000 100000\n"},
          {"/sys/fs/cgroup/kubepods/pod1/c1/cpu.max", "max 100000\n"}},
         2000},
        {"v2, one and a half processors in a container at the mount point",
         kUnifiedMounts,
         "0::/\n",
         {{"/sys/fs/cgroup/cpu.max", "75000 50000\n"}},
         1500},
        {"v1, a quota one level up, none below",
         kHybridMounts,
         "4:memory:/\n1:cpu:/slurm/job_7\n0::/\n",
         {{"/sys/fs/cgroup/cpu/slurm/cpu.cfs_quota_us", "50000\n"},
          {"/sys/fs/cgroup/cpu/slurm/cpu.cfs_period_us", "100000\n"},
          {"/sys/fs/cgroup/cpu/slurm/job_7/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu/slurm/job_7/cpu.cfs_period_us", "100000\n"}},
         500},
        {"v1 and v2 both limit: the smaller counts",
         kHybridMounts,
         "1:cpu:/job\n0::/job\n",
         {{"/sys/fs/cgroup/cpu/job/cpu.cfs_quota_us", "400000"},
          {"/sys/fs/cgroup/cpu/job/cpu.cfs_period_us", "100000"},
          {"/sys/fs/cgroup/unified/job/cpu.max", "300000 100000"}},
         3000},
        {"no quota anywhere",
         kHybridMounts,
         "1:cpu:/job\n0::/\n",
         {{"/sys/fs/cgroup/cpu/job/cpu.cfs_quota_us", "-1"},
          {"/sys/fs/cgroup/cpu/job/cpu.cfs_period_us", "100000"},
          {"/sys/fs/cgroup/unified/cpu.max", "max 100000"}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared without a factor, as `expected` is already in thousandths here.
        EXPECT_EQ(LimitIn(c, &ControlGroupLimits::ProcessorMillis), c.expected);
    }
}

}  // namespace
