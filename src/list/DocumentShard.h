#pragma once

#include <QString>

namespace dravello {

// One of `count` parts of a document list, picked by `index` (0 <= index < count). Which part
// a document falls in depends on its key alone: the document as the list or the command line
// gives it, never the list's order or length, nor the folder the run is started in, so that
// runs started with the same list and the same count (by a scheduler, on several machines,
// each in a folder of its own) convert every document of the list exactly once between them.
struct DocumentShard {
    int index = 0;
    int count = 1;

    bool holds(const QString& key) const;
};

// The part of `count` that `key` falls in: the first eight bytes of the SHA-256 of the key's
// UTF-8 bytes, read as a big-endian number, modulo `count`. Never to change: a resumed run
// must find its documents in the same part as the run it resumes.
int ShardIndexOf(const QString& key, int count);

// The key of the document `fileName` found in the folder that an entry (a line of a list, or
// a PATH) names as `folderEntry`: the entry joined with the name ("docs" and "a.doc":
// "docs/a.doc"), as a line that names the document itself through that folder would be.
QString KeyInFolder(const QString& folderEntry, const QString& fileName);

}  // namespace dravello
