#pragma once

#include <QString>
#include <QStringList>

namespace dravello {

// The add step's duplicate rule: true when a row already holds `path`, compared as the file
// system compares names (SameFilePath): on Linux code unit by code unit, so paths differing
// only in case are different; on Windows whatever the separators and the case.
bool IsPathListed(const QStringList& listedPaths, const QString& path);

// The drop rule: a dropped name is taken when its last three characters are "doc" or its
// last four "docx", in any case ("REPORT.DOC" too; no dot needed, folders not told apart).
bool IsDroppableDocumentName(const QString& name);

}  // namespace dravello
