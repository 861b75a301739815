/*
 * Declares the COM factory, which keeps only a reference to the ServerProcess, so the process
 * object must outlive it.
 */
#pragma once

#include <windows.h>

namespace recording {

class ServerProcess;

// Creates the server's application object.
class ClassFactory : public IClassFactory {
  public:
    explicit ClassFactory(ServerProcess& server);
    virtual ~ClassFactory() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

  private:
    ServerProcess& m_server;
    // Starts at one for the code that creates the factory, which must therefore call Release once
    // itself.
    LONG m_references = 1;
};

}  // namespace recording
