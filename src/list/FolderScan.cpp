#include "list/FolderScan.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <vector>

namespace dravello {

namespace {

// Searched in this order; entries found by the first pattern come first among equal keys.
const char* const kDocumentPatterns[] = {"*.doc", "*.docx"};

struct FoundEntry {
    QString path;
    qint64 key;
};

// Every entry directly inside `folder` whose name matches `pattern` (case-insensitive),
// files and folders alike, hidden ones included, in the order the file system lists them.
void CollectMatches(const QDir& folder, const QString& pattern, QStringList& collected) {
    QDirIterator it(folder.absolutePath(), {pattern},
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        collected << folder.absoluteFilePath(it.fileName());
    }
}

}  // namespace

void ScanFolderForDocuments(const QString& folder, QStringList& result) {
    const QDir dir(folder);
    QStringList collected;
    for (const char* pattern : kDocumentPatterns)
        CollectMatches(dir, QString::fromLatin1(pattern), collected);

    std::vector<FoundEntry> entries;
    entries.reserve(collected.size());
    for (const QString& path : collected) entries.push_back({path, FileTimeKey(path)});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FoundEntry& a, const FoundEntry& b) { return a.key > b.key; });
    for (const FoundEntry& entry : entries) result << entry.path;
}

qint64 FileTimeKey(const QString& path) {
    // An entry that vanished since it was found gets 0 and sorts last.
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!modified.isValid()) return 0;
    const QDateTime local = modified.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return date.year() * 10000000000000LL + date.month() * 100000000000LL +
           date.day() * 1000000000LL + time.hour() * 10000000LL + time.minute() * 100000LL +
           time.second() * 1000LL + time.msec();
}

}  // namespace dravello
