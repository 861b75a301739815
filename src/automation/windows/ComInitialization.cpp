#include "automation/ComInitialization.h"

#include <objbase.h>

namespace dravello {

HResult CoInitialize(void* reserved) {
    return ::CoInitialize(reserved);
}

void CoUninitialize() {
    ::CoUninitialize();
}

}  // namespace dravello
