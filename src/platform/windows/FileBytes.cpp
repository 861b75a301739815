#include "platform/FileBytes.h"

#include <windows.h>

#include "platform/windows/WidePath.h"

namespace dravello {

// Windows maps every file it can: a mapped view of a file that is cut short meanwhile fails the
// read with an error of the system's, not a signal, so `mapLocal` changes nothing here.
FileBytes::FileBytes(const QString& path, bool mapLocal) {
    (void)mapLocal;
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && GetFileType(file) == FILE_TYPE_DISK) {
        // The mapping keeps its own reference to the file: both handles can go at once.
        const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping) {
            const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            if (view) {
                m_data = static_cast<const unsigned char*>(view);
                m_size = static_cast<std::size_t>(size.QuadPart);
                m_mapped = true;
            }
            CloseHandle(mapping);
        }
    }
    CloseHandle(file);
}

FileBytes::~FileBytes() {
    if (m_mapped) UnmapViewOfFile(m_data);
}

bool FileBytes::MapsEveryFile() {
    return true;
}

}  // namespace dravello
