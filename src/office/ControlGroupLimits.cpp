#include "office/ControlGroupLimits.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <optional>

namespace dravello {

namespace {

// A hierarchy of control groups that may limit what the process uses.
struct Hierarchy {
    const char* fileSystem;  // its type in /proc/self/mountinfo
    const char* controller;  // the controller its mount and the process's line name (v1)
    // The limit set on the group at `folder`; 0 when there is none.
    qint64 (*limitOf)(const QString& folder);
};

// cgroup v1 says "no limit" with the largest number of pages it can count.
constexpr qint64 kNoLimitAbove = qint64(1) << 62;

// The words of the file `name` in `folder` ("max 100000", "-1"); none when it cannot be read.
QList<QByteArray> WordsOf(const QString& folder, const char* name) {
    QFile file(folder + u'/' + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().simplified().split(' ');
}

// A positive number below kNoLimitAbove; 0 for anything else ("max", -1, nothing).
qint64 LimitIn(const QList<QByteArray>& words, qsizetype index) {
    bool ok = false;
    const qint64 value = words.value(index).toLongLong(&ok);
    return ok && value > 0 && value < kNoLimitAbove ? value : 0;
}

// A quota of processor time over its period, in thousandths of a processor.
qint64 Millis(qint64 quota, qint64 period) {
    return quota > 0 && period > 0
               ? std::max<qint64>(quota * ControlGroupLimits::kMillisPerProcessor / period, 1)
               : 0;
}

qint64 MemoryMax(const QString& folder) {
    return LimitIn(WordsOf(folder, "memory.max"), 0);
}
qint64 MemoryLimitInBytes(const QString& folder) {
    return LimitIn(WordsOf(folder, "memory.limit_in_bytes"), 0);
}
qint64 CpuMax(const QString& folder) {
    const QList<QByteArray> words = WordsOf(folder, "cpu.max");  // "QUOTA|max PERIOD"
    return Millis(LimitIn(words, 0), LimitIn(words, 1));
}
qint64 CfsQuota(const QString& folder) {
    return Millis(LimitIn(WordsOf(folder, "cpu.cfs_quota_us"), 0),
                  LimitIn(WordsOf(folder, "cpu.cfs_period_us"), 0));
}

constexpr Hierarchy kMemory[] = {
    {"cgroup2", nullptr, &MemoryMax},
    {"cgroup", "memory", &MemoryLimitInBytes},
};
constexpr Hierarchy kProcessors[] = {
    {"cgroup2", nullptr, &CpuMax},
    {"cgroup", "cpu", &CfsQuota},
};

// The smaller of two limits, 0 meaning none.
qint64 Smaller(qint64 a, qint64 b) {
    return a > 0 && b > 0 ? std::min(a, b) : std::max(a, b);
}

QList<QByteArray> LinesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().split('\n');
}

// A path field of /proc/self/mountinfo, whose spaces, tabs and backslashes are octal escapes.
QString Unescaped(const QByteArray& field) {
    QByteArray text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        bool ok = false;
        const int code =
            i + 3 < field.size() && field[i] == '\\' ? field.mid(i + 1, 3).toInt(&ok, 8) : 0;
        text += ok ? static_cast<char>(code) : field[i];
        if (ok) i += 3;
    }
    return QFile::decodeName(text);
}

// Where the hierarchy is mounted: the group at the mount's root, and the mount point.
struct Mount {
    QString root;
    QString point;
};

std::optional<Mount> MountOf(const QList<QByteArray>& mountInfo, const Hierarchy& hierarchy) {
    for (const QByteArray& line : mountInfo) {
        // "id parent dev root point options [optional fields] - type source super-options"
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (dash < 5 || dash + 3 >= fields.size()) continue;
        if (fields[dash + 1] != hierarchy.fileSystem) continue;
        if (hierarchy.controller && !fields[dash + 3].split(',').contains(hierarchy.controller))
            continue;
        return Mount{Unescaped(fields[3]), Unescaped(fields[4])};
    }
    return std::nullopt;
}

// The process's group in the hierarchy, from /proc/self/cgroup ("id:controllers:path").
std::optional<QString> GroupOf(const QList<QByteArray>& groups, const Hierarchy& hierarchy) {
    for (const QByteArray& line : groups) {
        const qsizetype first = line.indexOf(':');
        const qsizetype second = line.indexOf(':', first + 1);
        if (first < 0 || second < 0) continue;
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const bool matches = hierarchy.controller
                                 ? controllers.split(',').contains(hierarchy.controller)
                                 : line.left(first) == "0" && controllers.isEmpty();
        if (matches) return QFile::decodeName(line.mid(second + 1));
    }
    return std::nullopt;
}

// The smallest limit from the process's group up to the hierarchy's root; 0 when there is none.
qint64 SmallestLimit(const QString& root, const Hierarchy& hierarchy) {
    const auto mount = MountOf(LinesOf(root + QStringLiteral("/proc/self/mountinfo")), hierarchy);
    const auto group = GroupOf(LinesOf(root + QStringLiteral("/proc/self/cgroup")), hierarchy);
    if (!mount || !group) return 0;
    // The mount shows the groups below its root. A group outside it (seen from another
    // namespace) is looked for at the mount point alone.
    QString below = *group;
    if (mount->root != QStringLiteral("/"))
        below = below == mount->root || below.startsWith(mount->root + u'/')
                    ? below.mid(mount->root.size())
                    : QString();
    QStringList steps = below.split(u'/', Qt::SkipEmptyParts);
    qint64 smallest = 0;
    for (;;) {
        const QString folder = root + QDir::cleanPath(mount->point + u'/' + steps.join(u'/'));
        smallest = Smaller(smallest, hierarchy.limitOf(folder));
        if (steps.isEmpty()) return smallest;
        steps.removeLast();
    }
}

// The smallest limit of `hierarchies` on the process; 0 when there is none.
template <std::size_t N>
qint64 SmallestOf(const QString& root, const Hierarchy (&hierarchies)[N]) {
    qint64 smallest = 0;
    for (const Hierarchy& hierarchy : hierarchies) {
        smallest = Smaller(smallest, SmallestLimit(root, hierarchy));
    }
    return smallest;
}

}  // namespace

qint64 ControlGroupLimits::MemoryBytes(const QString& root) {
    return SmallestOf(root, kMemory);
}

qint64 ControlGroupLimits::ProcessorMillis(const QString& root) {
    return SmallestOf(root, kProcessors);
}

}  // namespace dravello
