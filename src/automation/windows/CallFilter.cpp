#include "automation/windows/CallFilter.h"

#include <mutex>
#include <set>

#include "run/EngineTimeout.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>

namespace dravello {

namespace {

// How long to wait before a rejected call is tried again.
constexpr DWORD kRetryMs = 250;

std::mutex& CancelMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<DWORD>& Cancelled() {
    static std::set<DWORD> threads;
    return threads;
}

bool CancelAsked(DWORD thread) {
    std::lock_guard lock(CancelMutex());
    return Cancelled().count(thread) > 0;
}

// One object serves every thread: it keeps no state of its own.
class Filter final : public IMessageFilter {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMessageFilter) {
            *object = static_cast<IMessageFilter*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
        return SERVERCALL_ISHANDLED;
    }
    // A busy office is asked again quietly, as long as the engine timeout allows.
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD elapsedMs, DWORD) override {
        if (CancelAsked(GetCurrentThreadId())) return static_cast<DWORD>(-1);
        const DWORD limitMs = static_cast<DWORD>(EngineTimeoutSeconds()) * 1000;
        return elapsedMs < limitMs ? kRetryMs : static_cast<DWORD>(-1);
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
        return CancelAsked(GetCurrentThreadId()) ? PENDINGMSG_CANCELCALL
                                                  : PENDINGMSG_WAITDEFPROCESS;
    }
};

Filter& TheFilter() {
    static Filter filter;
    return filter;
}

// Whether COM's call cancellation can be asked for: Wine's ole32 has CoCancelCall only as a
// stub that ends the process when it is called (Wine is told by ntdll's wine_get_version).
bool CanCancelCalls() {
    static const bool can = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return !ntdll || !GetProcAddress(ntdll, "wine_get_version");
    }();
    return can;
}

}  // namespace

void CallFilter::Install() {
    CoRegisterMessageFilter(&TheFilter(), nullptr);
    CoEnableCallCancellation(nullptr);
}

void CallFilter::Remove() {
    CoDisableCallCancellation(nullptr);
    CoRegisterMessageFilter(nullptr, nullptr);
}

void CallFilter::Cancel(unsigned long thread) {
    {
        std::lock_guard lock(CancelMutex());
        Cancelled().insert(thread);
    }
    if (CanCancelCalls()) CoCancelCall(thread, 0);
    PostThreadMessageW(thread, WM_NULL, 0, 0);
}

void CallFilter::Forget(unsigned long thread) {
    std::lock_guard lock(CancelMutex());
    Cancelled().erase(thread);
}

}  // namespace dravello
