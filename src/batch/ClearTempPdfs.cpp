/*
 * Lists a folder's PDFs, hidden ones included, then removes them one by one.
 */
#include "batch/ClearTempPdfs.h"

#include <QDir>
#include <QFile>

namespace dravello {

void ClearTempPdfs(const QString& folder) {
    // QDir takes an empty path as the current directory, whose PDFs would be deleted.
    if (folder.isEmpty()) return;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) QFile::remove(dir.filePath(name));
}

}  // namespace dravello
