#include "ServerProcess.h"

#include "ClassFactory.h"

namespace recording {

ServerProcess::ServerProcess(const Family& family, const Server& server, std::wstring logPath)
    : m_family(family), m_server(server), m_log(std::move(logPath), server.progId) {}

void ServerProcess::ObjectCreated() {
    InterlockedIncrement(&m_objects);
}

void ServerProcess::ObjectReleased() {
    if (InterlockedDecrement(&m_objects) == 0) PostThreadMessageW(m_thread, WM_QUIT, 0, 0);
}

int ServerProcess::RunEmbedded() {
    m_thread = GetCurrentThreadId();
    m_log.Started("embedding");
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    // Single use: every client creating the class starts a process of its own, as the
    // office suites do.
    auto* factory = new ClassFactory(*this);
    DWORD cookie = 0;
    const HRESULT registered = CoRegisterClassObject(m_server.clsid, factory, CLSCTX_LOCAL_SERVER,
                                                     REGCLS_SINGLEUSE, &cookie);
    factory->Release();
    if (FAILED(registered)) {
        CoUninitialize();
        return 1;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoRevokeClassObject(cookie);
    CoUninitialize();
    m_log.Ended();
    return 0;
}

void ServerProcess::RunIdle() {
    m_log.Started("idle");
    for (;;) Sleep(INFINITE);
}

}  // namespace recording
