#pragma once

#include <QString>
#include <QStringList>

namespace dravello {

// Appends to `result` every entry directly inside `folder` whose name matches "*.doc" or
// "*.docx" (case-insensitive, no attribute test), newest last-write time first; entries
// with equal times keep the order in which they were found.
void ScanFolderForDocuments(const QString& folder, QStringList& result);

// The local last-write time of `path` as the number yyyyMMddhhmmsszzz
// (20 July 2016, 09:05:03.007 -> 20160720090503007).
qint64 FileTimeKey(const QString& path);

}  // namespace dravello
