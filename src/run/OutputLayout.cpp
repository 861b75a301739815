#include "run/OutputLayout.h"

#include <QDir>
#include <QFileInfo>

namespace dravello {

namespace {

struct FamilyRow {
    const char* key;
    ExportFamily family;
    const char* folderSuffix;
    const char* name;
};

// Tested in this order; the first key found in the extension part, in any case, wins.
constexpr FamilyRow kFamilies[] = {
    {"doc", ExportFamily::Word, "_word/", "word"},
    {"xls", ExportFamily::Spreadsheet, "_excel/", "excel"},
    {"ppt", ExportFamily::Presentation, "_ppt/", "ppt"},
};

const FamilyRow* RowOf(ExportFamily family) {
    for (const auto& row : kFamilies)
        if (row.family == family) return &row;
    return nullptr;
}

}  // namespace

QString FileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(kPathSeparator) + 1);
}

QString BaseNameOf(const QString& path) {
    const QString fileName = FileNameOf(path);
    const qsizetype dot = fileName.indexOf(u'.');
    return dot <= 0 ? QString() : fileName.left(dot);
}

QString ExtensionPartOf(const QString& path) {
    const QString fileName = FileNameOf(path);
    return fileName.mid(BaseNameOf(path).size());
}

ExportFamily ExportFamilyOf(const QString& path) {
    const QString extensionPart = ExtensionPartOf(path);
    for (const auto& row : kFamilies)
        if (extensionPart.contains(QLatin1String(row.key), Qt::CaseInsensitive)) return row.family;
    return ExportFamily::None;
}

QString FamilyFolderSuffix(ExportFamily family) {
    const FamilyRow* row = RowOf(family);
    return row ? QString::fromLatin1(row->folderSuffix) : QString();
}

QString FamilyName(ExportFamily family) {
    const FamilyRow* row = RowOf(family);
    return row ? QString::fromLatin1(row->name) : QString();
}

QString DocumentFolderOf(const QString& runFolder, const QString& path) {
    const ExportFamily family = ExportFamilyOf(path);
    if (family == ExportFamily::None) return runFolder;
    return runFolder + kPathSeparator + BaseNameOf(path) + FamilyFolderSuffix(family);
}

QString ClaimDocumentFolder(const QString& runFolder, const QString& path,
                            const FolderClaimObserver& observer) {
    const ExportFamily family = ExportFamilyOf(path);
    QString folder = DocumentFolderOf(runFolder, path);
    if (family == ExportFamily::None) return folder;
    const QString prefix = runFolder + kPathSeparator + BaseNameOf(path);
    // Making a folder fails when the name exists, whoever made it (a link too): that is the
    // claim. A failure for another reason (no run folder) ends the search with the folder
    // unmade, and the pages then fail to be written. The observer hears only of a folder this
    // call made, so that a journal never claims a folder that another writer won.
    for (int n = 2;; ++n) {
        if (QDir().mkdir(folder)) {
            if (observer) observer(path, folder);
            return folder;
        }
        const QFileInfo there(QDir::cleanPath(folder));
        if (!there.exists() && !there.isSymLink()) return folder;
        folder = prefix + u'(' + QString::number(n) + u')' + FamilyFolderSuffix(family);
    }
}

void RemoveClaimedFolder(const QString& path, const QString& documentFolder) {
    if (ExportFamilyOf(path) != ExportFamily::None && !documentFolder.isEmpty())
        QDir().rmdir(documentFolder);
}

QString PageFilePath(const QString& documentFolder, int pageIndex, const QString& extension) {
    return documentFolder + QString::number(pageIndex) + extension;
}

QString RunFolderName(const QDateTime& localTime) {
    return QStringLiteral("转换结果") + localTime.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString RunFolderNameNow() {
    return RunFolderName(QDateTime::currentDateTime());
}

}  // namespace dravello
