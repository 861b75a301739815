/*
 * Writes pieces of memory one after another into a new or emptied file, and deletes that file
 * again when a write or the close fails. If the opening itself fails, nothing is deleted.
 */
#include "platform/GatherWrite.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/WidePath.h"

namespace dravello {

namespace {

// WriteFile() of every piece in order; a large piece in steps that one call takes.
bool WritePieces(HANDLE file, const std::vector<WritePiece>& pieces) {
    // WriteFile() takes a 32-bit length, so a piece of 2.5 GiB goes out in steps of 1, 1 and 0.5
    // GiB.
    constexpr std::size_t kMostPerCall = std::size_t(1) << 30;
    for (const WritePiece& piece : pieces) {
        for (std::size_t done = 0; done < piece.size;) {
            const DWORD step = DWORD(std::min(piece.size - done, kMostPerCall));
            DWORD written = 0;
            if (!WriteFile(file, piece.data + done, step, &written, nullptr) || written == 0)
                return false;
            done += written;
        }
    }
    return true;
}

}  // namespace

bool WriteFileFromPieces(const QString& path, std::vector<WritePiece>& pieces, QString* error) {
    const std::wstring wide = WidePath(path);
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = SystemErrorText(GetLastError());
        return false;
    }
    const bool written = WritePieces(file, pieces);
    // Kept now, because CloseHandle() may overwrite the last error before the cause is chosen
    // below.
    const DWORD writeError = GetLastError();
    const bool closed = CloseHandle(file) != 0;
    if (written && closed) return true;
    const DWORD cause = written ? GetLastError() : writeError;
    DeleteFileW(wide.c_str());
    *error = SystemErrorText(cause);
    return false;
}

}  // namespace dravello
