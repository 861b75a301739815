#include "ServerProcess.h"

#include <cwctype>

#include "ClassFactory.h"

namespace recording {

namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The server's message filter: while the mood says the office is busy, the client's calls
// are rejected.
class BusyFilter final : public IMessageFilter {
  public:
    explicit BusyFilter(ServerProcess& server) : m_server(server) {}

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

    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD,
                                               LPINTERFACEINFO info) override {
        // IDispatch::Invoke, the seventh method: the calls of the export.
        if (info && info->iid == IID_IDispatch && info->wMethod == 6 &&
            m_server.moods().rejects > 0) {
            --m_server.moods().rejects;
            m_server.log().Event("busy", "rejected");
            return SERVERCALL_REJECTED;
        }
        return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override {
        return static_cast<DWORD>(-1);
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
        return PENDINGMSG_WAITDEFPROCESS;
    }

  private:
    ServerProcess& m_server;
};

}  // namespace

ServerProcess::ServerProcess(const Family& family, const Server& server, std::wstring logPath,
                             Moods moods, bool usersOwn)
    : m_family(family),
      m_server(server),
      m_log(std::move(logPath), server.progId),
      m_moods(moods),
      m_usersOwn(usersOwn),
      m_settings{{L"automationsecurity", 1},
                 {L"displayalerts", family.alertsDefault},
                 {L"asktoupdatelinks", -1},
                 // An office the user opened is shown and under the user's control; one
                 // started by automation is neither.
                 {L"visible", usersOwn ? -1 : 0},
                 {L"usercontrol", usersOwn ? -1 : 0}},
      m_userDocuments(usersOwn ? 1 : 0) {}

LONG ServerProcess::setting(const std::wstring& name) const {
    const auto found = m_settings.find(Lower(name));
    return found == m_settings.end() ? 0 : found->second;
}

void ServerProcess::setSetting(const std::wstring& name, LONG value) {
    m_settings[Lower(name)] = value;
}

bool ServerProcess::alertsOn() const {
    return setting(L"DisplayAlerts") != m_family.alertsOff;
}

void ServerProcess::DocumentOpened() {
    ++m_runDocuments;
    if (m_moods.userOpens) {
        m_moods.userOpens = false;
        ++m_userDocuments;
        m_log.Event("user document", "opened");
    }
}

void ServerProcess::DocumentClosed() {
    if (m_runDocuments > 0) --m_runDocuments;
}

void ServerProcess::Quit() {
    if (m_userDocuments > 0) m_log.Event("user document", "closed");
    m_userDocuments = 0;
    m_runDocuments = 0;
    m_quit = true;
    // The spreadsheet ends once its last reference goes; the others at once.
    if (m_family.lifetime == Lifetime::LastRelease) {
        EndIfIdle();
    } else {
        End();
    }
}

void ServerProcess::ObjectCreated() {
    InterlockedIncrement(&m_objects);
}

void ServerProcess::ObjectReleased() {
    if (InterlockedDecrement(&m_objects) == 0) EndIfIdle();
}

void ServerProcess::End() {
    PostThreadMessageW(m_thread, WM_QUIT, 0, 0);
}

void ServerProcess::EndIfIdle() {
    if (m_objects > 0 || m_usersOwn) return;
    switch (m_family.lifetime) {
        case Lifetime::UntilQuit:
            if (m_quit) End();
            return;
        case Lifetime::LastRelease:
            if (m_quit || setting(L"UserControl") == 0) End();
            return;
        case Lifetime::OnePerUser:
            if (m_quit || (DocumentsOpen() == 0 && setting(L"Visible") == 0)) End();
            return;
    }
}

int ServerProcess::Run() {
    m_thread = GetCurrentThreadId();
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    BusyFilter filter(*this);
    CoRegisterMessageFilter(&filter, nullptr);
    // The application's own window, whose process the client may look up.
    m_window = CreateWindowExW(0, L"STATIC", m_server.progId, 0, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    // The word processor and the spreadsheet start a process of their own for every creation
    // (single use); the presentation program serves every creation from the instance that
    // runs, the user's. An office the user opened by hand serves none of the single-use kind.
    // (One that COM starts registers for single use all the same: under Wine the multiple-use
    // registration of a process that was ended stays behind, and every later creation of the
    // class then fails with REGDB_E_CLASSNOTREG.)
    const bool oneInstance = m_usersOwn && m_family.lifetime == Lifetime::OnePerUser;
    auto* factory = new ClassFactory(*this);
    DWORD cookie = 0;
    if ((!m_usersOwn || oneInstance) &&
        FAILED(CoRegisterClassObject(m_server.clsid, factory, CLSCTX_LOCAL_SERVER,
                                     oneInstance ? REGCLS_MULTIPLEUSE : REGCLS_SINGLEUSE,
                                     &cookie))) {
        factory->Release();
        CoUninitialize();
        return 1;
    }
    factory->Release();
    // Said once the class is registered: a client that waits for this line and then creates
    // the application reaches this process, not one that COM starts because none was there.
    m_log.Started(m_usersOwn ? "user" : "embedding");
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (cookie) CoRevokeClassObject(cookie);
    CoRegisterMessageFilter(nullptr, nullptr);
    if (m_window) DestroyWindow(m_window);
    CoUninitialize();
    m_log.Ended();
    return 0;
}

}  // namespace recording
