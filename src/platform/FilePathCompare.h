#pragma once

#include <QString>

namespace dravello {

// Whether `a` and `b` name the same file the way the system reads names. On Windows: either
// separator, repeated separators and "." and ".." steps (which the system resolves in the name
// itself), and any case (as NTFS and FAT compare names). On Linux: code unit by code unit.
bool SameFilePath(const QString& a, const QString& b);

}  // namespace dravello
