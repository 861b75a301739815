#pragma once

namespace dravello {

// Whether the system error `code` (errno on Linux, GetLastError() on Windows), met while a
// document was looked at, linked or copied, is the machine's trouble, which may pass (a full or
// read-only disk, too many open files, an input/output or network file system error), rather
// than something of the document itself (no such file, no permission, a name too long or a
// link loop). 0, no error, is neither.
bool IsMachineTrouble(int code);

}  // namespace dravello
