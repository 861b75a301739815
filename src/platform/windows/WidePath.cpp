/*
 * Turns a Windows error code into the system's message, or into "error" and the number when there
 * is none.
 */
#include "platform/windows/WidePath.h"

#include <windows.h>

namespace dravello {

QString SystemErrorText(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = length > 0 ? QString::fromWCharArray(text, int(length)).trimmed()
                                 : QStringLiteral("error %1").arg(code);
    // FormatMessageW allocated the buffer, so LocalFree must release it, once its text is copied.
    if (text) LocalFree(text);
    return message;
}

}  // namespace dravello
