#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace dravello {

// The separator of this platform's paths.
inline constexpr QChar kPathSeparator = u'/';

enum class ExportFamily { None, Word, Spreadsheet, Presentation };

// File name: what follows the last separator of `path` (all of it when there is none).
QString FileNameOf(const QString& path);
// Base name: the file name before its first "."; empty when there is none or it starts with one.
QString BaseNameOf(const QString& path);
// Extension part: the file name from its first "." on; the whole file name when the
// base name is empty.
QString ExtensionPartOf(const QString& path);
// The first family whose key ("doc", "xls", "ppt", in that order, in any case) occurs
// anywhere in the extension part of `path`: "REPORT.DOC" is a word-processor document.
ExportFamily ExportFamilyOf(const QString& path);
// "_word/", "_excel/", "_ppt/"; empty for no family.
QString FamilyFolderSuffix(ExportFamily family);
// Short name of a family for reports: "word", "excel", "ppt"; empty for none.
QString FamilyName(ExportFamily family);

// Document folder: runFolder + "/" + base name + suffix (ending in "/"), or the run
// folder itself for a document without a family.
QString DocumentFolderOf(const QString& runFolder, const QString& path);
// Told of each document folder that ClaimDocumentFolder has made, once it made it, with the
// document it is for: a journal of the run can then say whose folder a half-written one is
// after the process was killed. Called on the claiming thread.
using FolderClaimObserver =
    std::function<void(const QString& documentPath, const QString& documentFolder)>;
// Creates the document folder of `path` with an exclusive create and returns it: when that
// folder exists already on disk (an earlier document of this run with the same base name
// and family, or another run started in the same second into the same run folder), the
// next free one of "B(2)_word/", "B(3)_word/", ... is taken, so no two documents ever share
// one. A document without a family gets the run folder itself, which is not created.
// `observer` (which may be empty) is told of the claim.
QString ClaimDocumentFolder(const QString& runFolder, const QString& path,
                            const FolderClaimObserver& observer = {});
// Gives back the folder ClaimDocumentFolder made for `path` when nothing was written into
// it; the run folder, which a document without a family got, stays.
void RemoveClaimedFolder(const QString& path, const QString& documentFolder);
// documentFolder + page index in decimal + extension ("R/report_word/" 10 ".jpg").
QString PageFilePath(const QString& documentFolder, int pageIndex, const QString& extension);
// "转换结果%Y%m%d%H%M%S" of the given local time.
QString RunFolderName(const QDateTime& localTime);
// The run folder name for the current local time.
QString RunFolderNameNow();

}  // namespace dravello
