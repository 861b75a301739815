/*
 * Turns a client's creation request into an application object that belongs to one ServerProcess.
 * The factory counts its own references and deletes itself at zero; LockServer instead reports to
 * the process, through the same two calls that an OfficeObject makes when it is built and
 * destroyed.
 */
#include "ClassFactory.h"

#include "OfficeObject.h"
#include "ServerProcess.h"

namespace recording {

ClassFactory::ClassFactory(ServerProcess& server) : m_server(server) {}

HRESULT ClassFactory::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_references));
}

ULONG ClassFactory::Release() {
    const LONG left = InterlockedDecrement(&m_references);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // A dialog at start that nobody sees: the application is never handed out.
    if (m_server.moods().hangCreation) {
        m_server.log().Event("creation", "hangs");
        for (;;) Sleep(INFINITE);
    }
    auto* application = new OfficeObject(m_server, Role::Application);
    const HRESULT result = application->QueryInterface(riid, object);
    // Drops the creation reference. After a successful QueryInterface the client's own reference
    // keeps the object alive; for an interface it lacks, this Release deletes it and the client
    // gets E_NOINTERFACE with a null pointer.
    application->Release();
    return result;
}

HRESULT ClassFactory::LockServer(BOOL lock) {
    if (lock) {
        m_server.ObjectCreated();
    } else {
        m_server.ObjectReleased();
    }
    return S_OK;
}

}  // namespace recording
