#pragma once

#include <QString>

namespace dravello {

// What is at a path, as the system says without opening it.
struct FileKind {
    enum Kind {
        Regular,  // a file
        Folder,
        Other,    // a FIFO, socket or device
        Missing,  // nothing there (or a part of the path is no folder)
        Failed,   // the system could not tell: `error` says why
    };
    Kind kind = Failed;
    QString error;
    int code = 0;  // when Failed: the system's error code (errno, GetLastError())
};

// The kind of `path`, following links.
FileKind KindOfFile(const QString& path);

}  // namespace dravello
