#include "list/ListRules.h"

namespace dravello {

bool IsPathListed(const QStringList& listedPaths, const QString& path) {
    return listedPaths.contains(path, Qt::CaseSensitive);
}

bool IsDroppableDocumentName(const QString& name) {
    static const QString kEndings[] = {QStringLiteral("doc"), QStringLiteral("docx")};
    for (const QString& ending : kEndings)
        if (name.endsWith(ending, Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace dravello
