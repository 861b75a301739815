/*
 * CoInitialize answers 0, which is not negative and so means success.
 */
#include "automation/ComInitialization.h"

namespace dravello {

HResult CoInitialize(void* /*reserved*/) {
    return 0;
}

void CoUninitialize() {}

}  // namespace dravello
