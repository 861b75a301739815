/*
 * Decides which paths and names a document list takes, by a linear search for duplicates and a
 * test of endings.
 */
#include "list/ListRules.h"

#include <algorithm>

#include "platform/FilePathCompare.h"

namespace dravello {

bool IsPathListed(const QStringList& listedPaths, const QString& path) {
    return std::any_of(listedPaths.begin(), listedPaths.end(),
                       [&path](const QString& listed) { return SameFilePath(listed, path); });
}

bool IsDroppableDocumentName(const QString& name) {
    // The endings carry no dot, so "mydoc" passes; an empty name fails.
    static const QString kEndings[] = {QStringLiteral("doc"), QStringLiteral("docx")};
    for (const QString& ending : kEndings)
        if (name.endsWith(ending, Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace dravello
