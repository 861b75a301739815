#include "office/ControlGroupMemory.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <optional>

namespace dravello {

namespace {

// A hierarchy of control groups that may limit memory.
struct Hierarchy {
    const char* fileSystem;  // its type in /proc/self/mountinfo
    const char* controller;  // the controller its mount and the process's line name (v1)
    const char* limitFile;   // in each group's folder: "max" or a number of bytes
};

constexpr Hierarchy kHierarchies[] = {
    {"cgroup2", nullptr, "memory.max"},
    {"cgroup", "memory", "memory.limit_in_bytes"},
};

// cgroup v1 says "no limit" with the largest number of pages it can count.
constexpr qint64 kNoLimitAbove = qint64(1) << 62;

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
        const int code = i + 3 < field.size() && field[i] == '\\'
                             ? field.mid(i + 1, 3).toInt(&ok, 8)
                             : 0;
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

// The limit of one group's folder in bytes; 0 when there is none.
qint64 LimitOf(const QString& folder, const char* limitFile) {
    QFile file(folder + u'/' + QLatin1String(limitFile));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    bool ok = false;
    const qint64 bytes = file.readAll().trimmed().toLongLong(&ok);
    return ok && bytes > 0 && bytes < kNoLimitAbove ? bytes : 0;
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
        const qint64 limit = LimitOf(folder, hierarchy.limitFile);
        if (limit > 0) smallest = smallest > 0 ? std::min(smallest, limit) : limit;
        if (steps.isEmpty()) return smallest;
        steps.removeLast();
    }
}

}  // namespace

qint64 ControlGroupMemory::LimitBytes(const QString& root) {
    qint64 smallest = 0;
    for (const Hierarchy& hierarchy : kHierarchies) {
        const qint64 limit = SmallestLimit(root, hierarchy);
        if (limit > 0) smallest = smallest > 0 ? std::min(smallest, limit) : limit;
    }
    return smallest;
}

}  // namespace dravello
