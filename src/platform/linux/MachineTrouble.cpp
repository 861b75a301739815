#include "platform/MachineTrouble.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace dravello {

namespace {

// What the system says of a file itself: trying again finds the file as it is. Any other
// error is the machine's (ENOSPC, EDQUOT, EROFS, EMFILE, ENFILE, ENOMEM, EIO, ESTALE, ...).
constexpr int kErrorsOfTheFile[] = {ENOENT,       ENOTDIR, EACCES, EPERM,  ELOOP,
                                    ENAMETOOLONG, EISDIR,  ENXIO,  ENODEV, EOVERFLOW};

}  // namespace

bool IsMachineTrouble(int code) {
    return code != 0 && std::find(std::begin(kErrorsOfTheFile), std::end(kErrorsOfTheFile), code) ==
                            std::end(kErrorsOfTheFile);
}

}  // namespace dravello
