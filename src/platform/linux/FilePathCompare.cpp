/*
 * Compares the two names as exact text, so "a/b" and "a//b" differ.
 */
#include "platform/FilePathCompare.h"

namespace dravello {

bool SameFilePath(const QString& a, const QString& b) {
    return a == b;
}

}  // namespace dravello
