/*
 * Tells what stands at a path from its attributes, without opening it. Errors that mean nothing
 * can be found there give Missing; others give Failed with the error's text and code.
 */
#include "platform/FileKind.h"

#include <windows.h>

#include "platform/windows/WidePath.h"

namespace dravello {

FileKind KindOfFile(const QString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        // A network path that is not found counts as missing too.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH)
            return {FileKind::Missing, {}};
        return {FileKind::Failed, SystemErrorText(error), int(error)};
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {FileKind::Folder, {}};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return {FileKind::Other, {}};
    return {FileKind::Regular, {}};
}

}  // namespace dravello
