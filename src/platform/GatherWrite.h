#pragma once

#include <QString>
#include <cstddef>
#include <vector>

namespace dravello {

// A piece of memory that goes into a file, in order with the others.
struct WritePiece {
    const unsigned char* data;
    std::size_t size;
};

// Writes `pieces`, in order, as the whole content of the file at `path` (made or emptied),
// in as few system calls as the system allows. On failure the file is removed and `error`
// says why.
bool WriteFileFromPieces(const QString& path, std::vector<WritePiece>& pieces, QString* error);

}  // namespace dravello
