/*
 * Writes a list of memory pieces to a file with writev(), resuming after short writes.
 * WriteFileFromPieces opens the file, hands it to WritePieces and reports success only if the
 * close succeeds too; otherwise it removes the file.
 */
#include "platform/GatherWrite.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace dravello {

namespace {

// writev() with as many pieces as one call takes, until all are written.
bool WritePieces(int fd, std::vector<WritePiece>& pieces) {
    // The loop below moves these entries forward as bytes are written, so it works on copies and
    // leaves the caller's pieces unchanged.
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (const WritePiece& piece : pieces)
        vectors.push_back({const_cast<unsigned char*>(piece.data), piece.size});
    for (std::size_t at = 0; at < vectors.size();) {
        // writev() refuses more than IOV_MAX entries: with a limit of 1024, 2500 pieces need at
        // least three calls.
        const int count = static_cast<int>(std::min<std::size_t>(vectors.size() - at, IOV_MAX));
        const ssize_t n = ::writev(fd, &vectors[at], count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // Past the pieces written whole; a piece written in part goes on from there.
        for (std::size_t written = static_cast<std::size_t>(n); written > 0;) {
            iovec& piece = vectors[at];
            // With pieces of 10 and 20 bytes and 15 written, the first step takes 10 and moves on,
            // and the second takes 5, leaving 15 bytes of the second piece for the next call.
            const std::size_t step = std::min(written, piece.iov_len);
            piece.iov_base = static_cast<unsigned char*>(piece.iov_base) + step;
            piece.iov_len -= step;
            written -= step;
            if (piece.iov_len == 0) ++at;
        }
        while (at < vectors.size() && vectors[at].iov_len == 0) ++at;
    }
    return true;
}

}  // namespace

bool WriteFileFromPieces(const QString& path, std::vector<WritePiece>& pieces, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const bool written = WritePieces(fd, pieces);
    // Kept now because close() may overwrite errno.
    const int writeErrno = errno;
    // Some file systems, NFS among them, report a failed write only at close.
    const bool closed = ::close(fd) == 0;
    if (written && closed) return true;
    const int cause = written ? errno : writeErrno;
    ::unlink(native.constData());
    *error = QString::fromLocal8Bit(std::strerror(cause));
    return false;
}

}  // namespace dravello
