#pragma once

#include <windows.h>

#include "Families.h"
#include "TestDocument.h"

namespace recording {

class ServerProcess;

// An application, document collection or document of the family the server stands in for:
// an IDispatch that answers its members by DISPID, checks each call's kind, argument count
// and argument types as the suite would, records the call, and then does what the member
// does (hands out the next object, opens a test document, writes its PDF).
class OfficeObject : public IDispatch {
  public:
    OfficeObject(ServerProcess& server, Role role, TestDocument document = {});
    virtual ~OfficeObject();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argError) override;

  private:
    const Member* Find(DISPID dispid) const;
    HRESULT Check(const Member& member, WORD kind, const DISPPARAMS& params, UINT* argError) const;
    HRESULT Perform(const Member& member, WORD kind, const DISPPARAMS& params, VARIANT* result,
                    EXCEPINFO* exception);
    HRESULT Open(const DISPPARAMS& params, VARIANT* result, EXCEPINFO* exception);
    HRESULT Export(const DISPPARAMS& params, EXCEPINFO* exception);
    void Close();
    void HandOut(Role role, TestDocument document, VARIANT* result);

    ServerProcess& m_server;
    Role m_role;
    TestDocument m_document;
    bool m_open = false;       // a document: open in the office until closed
    std::wstring m_ownerFile;  // a document opened for writing: its owner file beside it
    LONG m_references = 1;
};

}  // namespace recording
