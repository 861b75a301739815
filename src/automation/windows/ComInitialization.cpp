#include "automation/ComInitialization.h"

#include "automation/windows/CallFilter.h"

#include <objbase.h>

namespace dravello {

namespace {

// How often the thread is inside CoInitialize through these calls: the message filter is
// registered on the first entry and removed on the last exit.
thread_local int tDepth = 0;

}  // namespace

HResult CoInitialize(void* reserved) {
    const HRESULT entered = ::CoInitialize(reserved);
    if (SUCCEEDED(entered) && tDepth++ == 0) CallFilter::Install();
    return entered;
}

void CoUninitialize() {
    if (tDepth > 0 && --tDepth == 0) CallFilter::Remove();
    ::CoUninitialize();
}

}  // namespace dravello
