/*
 * Turns off the JIT of Qt's regular expressions through the environment, and ends the process at
 * once after flushing the C streams.
 */
#include "platform/ProcessLife.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include <windows.h>

namespace dravello {

void BeginProcess() {
    qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
}

void EndProcess(int code) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    std::_Exit(code);
}

}  // namespace dravello
