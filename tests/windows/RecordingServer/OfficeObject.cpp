#include "OfficeObject.h"

#include <cstdio>

#include "PdfWriter.h"
#include "ServerProcess.h"

namespace recording {

namespace {

// The error codes the server raises in its exceptions.
constexpr HRESULT kRaised = static_cast<HRESULT>(0x800A13EC);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x800A1436);

const char* KindName(WORD kind) {
    if (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return "put";
    if (kind & DISPATCH_METHOD) return "method";
    return "get";
}

// The kind a call asks for among those the member has; 0 when it has none of them.
WORD KindOf(WORD flags, WORD kinds) {
    if (flags & DISPATCH_PROPERTYPUT) return kinds & DISPATCH_PROPERTYPUT;
    if (flags & DISPATCH_PROPERTYPUTREF) return 0;
    if ((flags & DISPATCH_METHOD) && (kinds & DISPATCH_METHOD)) return DISPATCH_METHOD;
    if ((flags & DISPATCH_PROPERTYGET) && (kinds & DISPATCH_PROPERTYGET))
        return DISPATCH_PROPERTYGET;
    return 0;
}

bool Matches(ArgType type, VARTYPE vt) {
    switch (type) {
        case ArgType::Bstr:
            return vt == VT_BSTR;
        case ArgType::I4:
            return vt == VT_I4;
        case ArgType::Bool:
            return vt == VT_BOOL;
        case ArgType::VariantRef:
            return vt == (VT_BYREF | VT_VARIANT);
        case ArgType::Variant:
            return (vt & VT_BYREF) == 0;
    }
    return false;
}

// Argument `index` in declaration order (Invoke passes them last first).
const VARIANT& Argument(const DISPPARAMS& params, int index) {
    return params.rgvarg[params.cArgs - 1 - static_cast<UINT>(index)];
}

// The text of a BSTR argument, given directly or in a variant by reference; empty for any
// other type.
std::wstring Text(const VARIANT& argument) {
    const VARIANT* value = &argument;
    if (V_VT(value) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(value)) value = V_VARIANTREF(value);
    if (V_VT(value) != VT_BSTR || !V_BSTR(value)) return {};
    return {V_BSTR(value), SysStringLen(V_BSTR(value))};
}

std::wstring Wide(const std::string& utf8) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

// Fails the call the way a suite raises an error: DISP_E_EXCEPTION with the description.
HRESULT Raise(EXCEPINFO* exception, HRESULT scode, const std::wstring& description) {
    if (exception) {
        *exception = {};
        exception->bstrSource = SysAllocString(L"Recording server");
        exception->bstrDescription = SysAllocString(description.c_str());
        exception->scode = scode;
    }
    return DISP_E_EXCEPTION;
}

[[noreturn]] void NeverAnswer() {
    for (;;) Sleep(INFINITE);
}

}  // namespace

OfficeObject::OfficeObject(ServerProcess& server, Role role, TestDocument document)
    : m_server(server), m_role(role), m_document(std::move(document)) {
    m_server.ObjectCreated();
}

OfficeObject::~OfficeObject() {
    m_server.ObjectReleased();
}

HRESULT OfficeObject::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG OfficeObject::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_references));
}

ULONG OfficeObject::Release() {
    const LONG left = InterlockedDecrement(&m_references);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT OfficeObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT OfficeObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT OfficeObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids) return E_POINTER;
    // The first name is the member's; the others would name its parameters, which the
    // server does not know.
    HRESULT result = count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (count == 0) return S_OK;
    for (const Member& member : m_server.family().members(m_role)) {
        if (_wcsicmp(names[0], member.name) == 0) {
            ids[0] = member.dispid;
            return result;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

const Member* OfficeObject::Find(DISPID dispid) const {
    for (const Member& member : m_server.family().members(m_role)) {
        if (member.dispid == dispid) return &member;
    }
    return nullptr;
}

HRESULT OfficeObject::Check(const Member& member, WORD kind, const DISPPARAMS& params,
                            UINT* argError) const {
    std::size_t expected = member.params.size();
    if (kind == DISPATCH_PROPERTYGET) {
        expected = 0;
        if (params.cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    } else if (kind == DISPATCH_PROPERTYPUT) {
        if (params.cNamedArgs != 1 || params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_PARAMNOTFOUND;
    } else if (params.cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    if (params.cArgs != expected) return DISP_E_BADPARAMCOUNT;
    for (std::size_t i = 0; i < expected; ++i) {
        if (!Matches(member.params[i], V_VT(&Argument(params, static_cast<int>(i))))) {
            if (argError) *argError = params.cArgs - 1 - static_cast<UINT>(i);
            return DISP_E_TYPEMISMATCH;
        }
    }
    return S_OK;
}

HRESULT OfficeObject::Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    static DISPPARAMS none{};
    const DISPPARAMS& call = params ? *params : none;
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    const RecordLog& log = m_server.log();

    const Member* member = Find(dispid);
    const WORD kind = member ? KindOf(flags, member->kinds) : 0;
    if (!kind) {
        char unknown[16];
        std::snprintf(unknown, sizeof unknown, "0x%lX", static_cast<unsigned long>(dispid));
        log.Call(member ? RecordLog::Utf8(member->name) : unknown, KindName(flags), call,
                 DISP_E_MEMBERNOTFOUND);
        return DISP_E_MEMBERNOTFOUND;
    }
    const HRESULT checked = Check(*member, kind, call, argError);
    log.Call(RecordLog::Utf8(member->name), KindName(kind), call, checked);
    if (FAILED(checked)) return checked;
    if (result) VariantInit(result);
    return Perform(*member, kind, call, result, exception);
}

HRESULT OfficeObject::Perform(const Member& member, WORD kind, const DISPPARAMS& params,
                              VARIANT* result, EXCEPINFO* exception) {
    switch (member.action) {
        case Action::ReturnCollection:
            HandOut(Role::Collection, {}, result);
            return S_OK;
        case Action::Open:
            return Open(params, result, exception);
        case Action::Export:
            return Export(params, exception);
        case Action::Security:
            if (kind == DISPATCH_PROPERTYPUT) {
                m_server.setAutomationSecurity(V_I4(&Argument(params, 0)));
            } else if (result) {
                V_VT(result) = VT_I4;
                V_I4(result) = m_server.automationSecurity();
            }
            return S_OK;
        case Action::Accept:
        case Action::Close:
        case Action::Quit:
            // Quit needs nothing more: the process ends once every object is released.
            return S_OK;
    }
    return S_OK;
}

HRESULT OfficeObject::Open(const DISPPARAMS& params, VARIANT* result, EXCEPINFO* exception) {
    const Family& family = m_server.family();
    TestDocument document = TestDocument::Read(Text(Argument(params, family.documentArg)));
    switch (document.kind) {
        case TestDocument::Kind::Missing:
            return Raise(exception, kNotFound, L"The file could not be found.");
        case TestDocument::Kind::Error:
            return Raise(exception, kRaised, Wide(document.text));
        case TestDocument::Kind::Hang:
            NeverAnswer();
        case TestDocument::Kind::Exit:
            ExitProcess(3);
        case TestDocument::Kind::Password:
            // A password given: wrong at once. None: a prompt that nobody answers.
            if (family.passwordArg >= 0 && !Text(Argument(params, family.passwordArg)).empty())
                return Raise(exception, family.passwordScode, L"The password is incorrect.");
            NeverAnswer();
        case TestDocument::Kind::Content:
            break;
    }
    HandOut(Role::Document, std::move(document), result);
    return S_OK;
}

HRESULT OfficeObject::Export(const DISPPARAMS& params, EXCEPINFO* exception) {
    const std::wstring pdf = Text(Argument(params, m_server.family().pdfArg));
    if (pdf.empty() || !WriteTextPdf(RecordLog::Utf8(pdf.c_str()), m_document.pages()))
        return Raise(exception, kRaised, L"The PDF could not be written.");
    return S_OK;
}

void OfficeObject::HandOut(Role role, TestDocument document, VARIANT* result) {
    if (!result) return;
    V_VT(result) = VT_DISPATCH;
    V_DISPATCH(result) = new OfficeObject(m_server, role, std::move(document));
}

}  // namespace recording
