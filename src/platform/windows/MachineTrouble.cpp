#include "platform/MachineTrouble.h"

#include <windows.h>

#include <algorithm>
#include <iterator>

namespace dravello {

namespace {

// What the system says of a file itself: trying again finds the file as it is. Any other
// error is the machine's (ERROR_DISK_FULL, ERROR_WRITE_PROTECT, ERROR_TOO_MANY_OPEN_FILES,
// ERROR_SHARING_VIOLATION, a network error, ...).
constexpr DWORD kErrorsOfTheFile[] = {
    ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,        ERROR_ACCESS_DENIED,
    ERROR_INVALID_NAME,   ERROR_BAD_PATHNAME,          ERROR_FILENAME_EXCED_RANGE,
    ERROR_DIRECTORY,      ERROR_CANT_RESOLVE_FILENAME,
};

}  // namespace

bool IsMachineTrouble(int code) {
    return code != 0 && std::find(std::begin(kErrorsOfTheFile), std::end(kErrorsOfTheFile),
                                  DWORD(code)) == std::end(kErrorsOfTheFile);
}

}  // namespace dravello
