#pragma once

#include <QString>

namespace dravello {

// One of `count` parts of a document list, picked by `index` (0 <= index < count). Which part
// a document falls in depends on its path alone, never on the list's order or length, so that
// runs started with the same list and the same count (by a scheduler, on several machines)
// convert every document of the list exactly once between them.
struct DocumentShard {
    int index = 0;
    int count = 1;

    bool holds(const QString& documentPath) const;
};

// The part of `count` that `documentPath` falls in: the first eight bytes of the SHA-256 of
// the path's UTF-8 bytes, read as a big-endian number, modulo `count`. Never to change: a
// resumed run must find its documents in the same part as the run it resumes.
int ShardIndexOf(const QString& documentPath, int count);

}  // namespace dravello
