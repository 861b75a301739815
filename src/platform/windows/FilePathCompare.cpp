#include "platform/FilePathCompare.h"

#include <QDir>

#include <windows.h>

namespace dravello {

bool SameFilePath(const QString& a, const QString& b) {
    const QString x = QDir::cleanPath(QDir::fromNativeSeparators(a));
    const QString y = QDir::cleanPath(QDir::fromNativeSeparators(b));
    // The system's own case-blind comparison of names, by its upper-case table (not the
    // user's locale), the one its file systems use.
    return CompareStringOrdinal(reinterpret_cast<LPCWCH>(x.utf16()), int(x.size()),
                                reinterpret_cast<LPCWCH>(y.utf16()), int(y.size()),
                                TRUE) == CSTR_EQUAL;
}

}  // namespace dravello
