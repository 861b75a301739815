/*
 * Answers the Automation calls on the application, its document collection and its documents: one
 * class plays all three roles, and the family's member table decides what each role offers. Invoke
 * finds the member, checks the call, records it in the log and only then lets Perform act, which
 * may hand out further objects. Settings, moods and the number of open documents are kept by the
 * ServerProcess and shared by its objects, while an opened document and its owner file belong to a
 * single object. Perform and the methods below it rely on the argument count and types that Check
 * has confirmed.
 */
#include "OfficeObject.h"

#include <cstdio>

#include "PdfWriter.h"
#include "ServerProcess.h"

namespace recording {

namespace {

// The error codes the server raises in its exceptions.
constexpr HRESULT kRaised = static_cast<HRESULT>(0x800A13EC);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x800A1436);

// Takes the raw flags of a call, which may combine kinds: DISPATCH_METHOD with
// DISPATCH_PROPERTYGET is logged as "method".
const char* KindName(WORD kind) {
    if (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return "put";
    if (kind & DISPATCH_METHOD) return "method";
    return "get";
}

// The kind a call asks for among those the member has; 0 when it has none of them.
WORD KindOf(WORD flags, WORD kinds) {
    if (flags & DISPATCH_PROPERTYPUT) return kinds & DISPATCH_PROPERTYPUT;
    // A put by reference is refused for every member, even one that accepts a plain put.
    if (flags & DISPATCH_PROPERTYPUTREF) return 0;
    // Clients may send the method and get flags together. The member's own kinds then decide: Quit
    // is taken as a method, while Count falls through to the get.
    if ((flags & DISPATCH_METHOD) && (kinds & DISPATCH_METHOD)) return DISPATCH_METHOD;
    if ((flags & DISPATCH_PROPERTYGET) && (kinds & DISPATCH_PROPERTYGET))
        return DISPATCH_PROPERTYGET;
    return 0;
}

// Types must match exactly and nothing is converted: a VT_I2 is refused where I4 is declared.
// Variant takes any type passed by value.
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
    // With three arguments, index 0 reads rgvarg[2] and index 2 reads rgvarg[0]. The index must be
    // below cArgs, since the unsigned subtraction would otherwise wrap round.
    return params.rgvarg[params.cArgs - 1 - static_cast<UINT>(index)];
}

// The text of a BSTR argument, given directly or in a variant by reference; empty for any
// other type.
std::wstring Text(const VARIANT& argument) {
    const VARIANT* value = &argument;
    if (V_VT(value) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(value)) value = V_VARIANTREF(value);
    if (V_VT(value) != VT_BSTR || !V_BSTR(value)) return {};
    // Takes the length from the BSTR itself, so the text is not cut at an embedded null character.
    return {V_BSTR(value), SysStringLen(V_BSTR(value))};
}

std::wstring Wide(const std::string& utf8) {
    // The byte count is passed explicitly, so the size includes no terminator. Empty input gives 0
    // and ends as an empty string.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

// Fails the call the way a suite raises an error: DISP_E_EXCEPTION with the description.
HRESULT Raise(EXCEPINFO* exception, HRESULT scode, const std::wstring& description) {
    // The two strings are allocated for the caller, who frees them. Clearing the structure first
    // leaves its remaining fields null or zero.
    if (exception) {
        *exception = {};
        exception->bstrSource = SysAllocString(L"Recording server");
        exception->bstrDescription = SysAllocString(description.c_str());
        exception->scode = scode;
    }
    return DISP_E_EXCEPTION;
}

// The thread never returns from here, so the client's call stays unanswered as long as the process
// runs.
[[noreturn]] void NeverAnswer() {
    for (;;) Sleep(INFINITE);
}

// A question that waits for an answer: in an office the run started nobody sees it, so it
// waits for ever; in the user's own office the user answers it in the end (the test, through
// a named event), and the call fails then.
HRESULT WaitForAnswer(const ServerProcess& server, EXCEPINFO* exception) {
    if (!server.usersOwn()) NeverAnswer();
    // The process ID gives each server process its own event, so one office can be answered
    // without the others.
    const std::wstring name =
        L"Local\\dravello-recording-answer-" + std::to_wstring(GetCurrentProcessId());
    // Either side may come first, because CreateEventW opens the event if it already exists. It is
    // a manual-reset event, so a signal given before the wait is kept as long as a handle to it is
    // open.
    const HANDLE answer = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    WaitForSingleObject(answer, INFINITE);
    CloseHandle(answer);
    server.log().Event("dialog", "answered by the user");
    return Raise(exception, kRaised, L"The user cancelled the question.");
}

// A question that nobody answers, for the dialog moods.
void Ask(const ServerProcess& server, const char* question) {
    server.log().Event("dialog", question);
    NeverAnswer();
}

// The value a variant argument holds, given directly or by reference.
const VARIANT& Value(const VARIANT& argument) {
    if (V_VT(&argument) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(&argument))
        return *V_VARIANTREF(&argument);
    return argument;
}

// Automation clients mark an omitted optional argument by an error variant with this code; the
// argument still counts in cArgs.
bool IsMissing(const VARIANT& argument) {
    const VARIANT& value = Value(argument);
    return V_VT(&value) == VT_ERROR && V_ERROR(&value) == DISP_E_PARAMNOTFOUND;
}

// A number or boolean argument's value; `otherwise` for any other type.
LONG Number(const VARIANT& argument, LONG otherwise) {
    const VARIANT& value = Value(argument);
    switch (V_VT(&value)) {
        case VT_I2:
            return V_I2(&value);
        case VT_I4:
            return V_I4(&value);
        case VT_BOOL:
            // VARIANT_TRUE is -1, so a true boolean comes back as -1 and not as 1.
            return V_BOOL(&value);
        default:
            return otherwise;
    }
}

// The owner file an office writes beside a document it opens for writing ("~$name.pptx").
std::wstring OwnerFile(const std::wstring& document) {
    // For C:\docs\a.pptx the last separator is at 7 and the name starts at 8, which gives
    // C:\docs\~$a.pptx. A path without a separator gets the prefix at its start.
    const std::size_t slash = document.find_last_of(L"\\/");
    const std::size_t name = slash == std::wstring::npos ? 0 : slash + 1;
    return document.substr(0, name) + L"~$" + document.substr(name);
}

}  // namespace

// Every object reports itself to the process here and again in its destructor; the two calls must
// stay paired.
OfficeObject::OfficeObject(ServerProcess& server, Role role, TestDocument document)
    : m_server(server), m_role(role), m_document(std::move(document)) {
    m_server.ObjectCreated();
}

OfficeObject::~OfficeObject() {
    m_server.ObjectReleased();
}

// The m_open test makes a second Close harmless and keeps the process from counting the same
// document down twice. The destructor does not call this: releasing a document without closing it
// leaves it counted as open and its owner file in place.
void OfficeObject::Close() {
    if (!m_open) return;
    m_open = false;
    m_server.DocumentClosed();
    if (!m_ownerFile.empty()) DeleteFileW(m_ownerFile.c_str());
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

// Reports no type information, so a client has to work through GetIDsOfNames and Invoke.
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
    // Every entry gets a defined value before the search. When parameter names are passed too, a
    // known member still receives its DISPID in ids[0], but the call returns DISP_E_UNKNOWNNAME.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (count == 0) return S_OK;
    // Only the list of this object's role is searched, without regard to case: Open is known to a
    // collection but not to the application.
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

// Tests the named arguments first, then the count, then each type, and returns the first failure.
// Optional arguments must be passed as well, since the count has to equal the declared one.
HRESULT OfficeObject::Check(const Member& member, WORD kind, const DISPPARAMS& params,
                            UINT* argError) const {
    std::size_t expected = member.params.size();
    if (kind == DISPATCH_PROPERTYGET) {
        // The declared parameter of a readable and writable property describes the value of its
        // put, so a get must not expect it.
        expected = 0;
        if (params.cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    } else if (kind == DISPATCH_PROPERTYPUT) {
        // Automation passes the new value of a property as one argument named DISPID_PROPERTYPUT.
        if (params.cNamedArgs != 1 || params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_PARAMNOTFOUND;
    } else if (params.cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    if (params.cArgs != expected) return DISP_E_BADPARAMCOUNT;
    for (std::size_t i = 0; i < expected; ++i) {
        if (!Matches(member.params[i], V_VT(&Argument(params, static_cast<int>(i))))) {
            // The caller expects the position in rgvarg, which is reversed: if the first of four
            // arguments is wrong, the index is 3.
            if (argError) *argError = params.cArgs - 1 - static_cast<UINT>(i);
            return DISP_E_TYPEMISMATCH;
        }
    }
    return S_OK;
}

HRESULT OfficeObject::Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    // A null params pointer is treated as a call without arguments.
    static DISPPARAMS none{};
    const DISPPARAMS& call = params ? *params : none;
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    const RecordLog& log = m_server.log();

    const Member* member = Find(dispid);
    const WORD kind = member ? KindOf(flags, member->kinds) : 0;
    if (!kind) {
        char unknown[16];
        std::snprintf(unknown, sizeof unknown, "0x%lX", static_cast<unsigned long>(dispid));
        // Refused calls are logged too, by name if the member exists in another kind, otherwise by
        // number, such as "0x13".
        log.Call(member ? RecordLog::Utf8(member->name) : unknown, KindName(flags), call,
                 DISP_E_MEMBERNOTFOUND);
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT checked = Check(*member, kind, call, argError);
    // A busy office answers for itself that it cannot take the call now.
    if (SUCCEEDED(checked) && m_server.moods().retryLater > 0) {
        // Only calls that passed the checks use up the count. With retrylater=2 the first two
        // valid calls are logged with this error and not performed, and the third goes through.
        --m_server.moods().retryLater;
        checked = RPC_E_SERVERCALL_RETRYLATER;
    }
    log.Call(RecordLog::Utf8(member->name), KindName(kind), call, checked);
    if (FAILED(checked)) return checked;
    // The caller's variant may hold anything before the call, so it is set to empty here; members
    // that return nothing leave it that way.
    if (result) VariantInit(result);
    return Perform(*member, kind, call, result, exception);
}

HRESULT OfficeObject::Perform(const Member& member, WORD kind, const DISPPARAMS& params,
                              VARIANT* result, EXCEPINFO* exception) {
    const Family& family = m_server.family();
    const bool dialogs = m_server.moods().dialogs;
    switch (member.action) {
        case Action::ReturnCollection:
            HandOut(Role::Collection, {}, result);
            return S_OK;
        case Action::Open:
            return Open(params, result, exception);
        case Action::Export:
            return Export(params, exception);
        // The argument count is tested before Argument is used, because the presentation family's
        // Close has no parameters.
        case Action::CloseDocument:
            // Without SaveChanges the word processor asks whether to save (fields updated on
            // opening); the spreadsheet asks too while its alerts are on.
            if (dialogs && params.cArgs > 0 && IsMissing(Argument(params, 0)) &&
                (family.lifetime == Lifetime::UntilQuit || m_server.alertsOn()))
                Ask(m_server, "save changes?");
            Close();
            return S_OK;
        case Action::CloseAll:
            if (dialogs && m_server.alertsOn()) Ask(m_server, "save changes?");
            return S_OK;
        case Action::Count:
            if (result) {
                V_VT(result) = VT_I4;
                // The number belongs to the whole process, so every collection object reports the
                // same one.
                V_I4(result) = m_server.DocumentsOpen();
            }
            return S_OK;
        case Action::Window:
            if (result) {
                V_VT(result) = VT_I4;
                // Window handles have only 32 significant bits, even in a 64-bit process, so the
                // cast to LONG loses nothing.
                V_I4(result) = static_cast<LONG>(reinterpret_cast<INT_PTR>(m_server.window()));
            }
            return S_OK;
        case Action::Setting:
            if (kind == DISPATCH_PROPERTYPUT) {
                // Check has let through only the declared I4 or Bool, so the fallback of 0 is not
                // used. A boolean is stored as -1 or 0.
                m_server.setSetting(member.name, Number(Argument(params, 0), 0));
            } else if (result) {
                const LONG value = m_server.setting(member.name);
                // The type declared for the put also decides the type of the get, so a Setting
                // with an empty parameter list must not be added.
                if (member.params.front() == ArgType::Bool) {
                    V_VT(result) = VT_BOOL;
                    V_BOOL(result) = value ? VARIANT_TRUE : VARIANT_FALSE;
                } else {
                    V_VT(result) = VT_I4;
                    V_I4(result) = value;
                }
            }
            return S_OK;
        case Action::Quit:
            // The lifetime is tested before the argument, because only the word family's Quit has
            // parameters. Ask does not return, so a question here means that the process is never
            // told to quit.
            if (dialogs && family.lifetime == Lifetime::UntilQuit && IsMissing(Argument(params, 0)))
                Ask(m_server, "save changes?");
            if (dialogs && family.lifetime == Lifetime::LastRelease && m_server.alertsOn())
                Ask(m_server, "save changes?");
            m_server.Quit();
            return S_OK;
        case Action::Accept:
            return S_OK;
    }
    return S_OK;
}

// The questions of the dialogs mood come before the file is read, so they block even for a missing
// file. After that the kind of the test document decides whether the call fails, waits, ends the
// process or hands out a document.
HRESULT OfficeObject::Open(const DISPPARAMS& params, VARIANT* result, EXCEPINFO* exception) {
    const Family& family = m_server.family();
    const std::wstring path = Text(Argument(params, family.documentArg));
    if (m_server.moods().dialogs) {
        switch (family.lifetime) {
            case Lifetime::UntilQuit:
                if (m_server.alertsOn()) Ask(m_server, "repair or encoding?");
                break;
            case Lifetime::LastRelease:
                if (IsMissing(Argument(params, 1))) Ask(m_server, "update links?");
                break;
            case Lifetime::OnePerUser:
                // Only -1 counts as read-only here; with 0 the question is asked while alerts are
                // on.
                if (m_server.alertsOn() && Number(Argument(params, family.readOnlyArg), 0) != -1)
                    Ask(m_server, "the file is in use: open it read-only?");
                break;
        }
    }
    TestDocument document = TestDocument::Read(path);
    switch (document.kind) {
        case TestDocument::Kind::Missing:
            return Raise(exception, kNotFound, L"The file could not be found.");
        case TestDocument::Kind::Error:
            return Raise(exception, kRaised, Wide(document.text));
        case TestDocument::Kind::Hang:
            return WaitForAnswer(m_server, exception);
        case TestDocument::Kind::Exit:
            // Ends the process in the middle of the call, so the client gets a failed remote call
            // instead of an answer.
            ExitProcess(3);
        // The index is tested first because the presentation family has -1 there; its
        // passwordScode of 0 is therefore never raised.
        case TestDocument::Kind::Password:
            // A password given: wrong at once. None: a prompt that nobody answers.
            if (family.passwordArg >= 0 && !Text(Argument(params, family.passwordArg)).empty())
                return Raise(exception, family.passwordScode, L"The password is incorrect.");
            return WaitForAnswer(m_server, exception);
        case TestDocument::Kind::Content:
            break;
    }
    HandOut(Role::Document, std::move(document), result);
    // A caller that wants no result gets no object, and then no document is counted as open and no
    // owner file is written.
    if (result && V_VT(result) == VT_DISPATCH) {
        // The cast holds because HandOut has just stored a new OfficeObject in the result.
        auto* opened = static_cast<OfficeObject*>(V_DISPATCH(result));
        opened->m_open = true;
        m_server.DocumentOpened();
        // A document opened for writing has an owner file beside it while it is open.
        if (Number(Argument(params, family.readOnlyArg), 0) == 0) {
            opened->m_ownerFile = OwnerFile(path);
            // The handle is closed at once and the file stays on disk until Close deletes it. If
            // it cannot be created, the document still opens.
            const HANDLE owner = CreateFileW(opened->m_ownerFile.c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
            if (owner != INVALID_HANDLE_VALUE) CloseHandle(owner);
        }
    }
    return S_OK;
}

HRESULT OfficeObject::Export(const DISPPARAMS& params, EXCEPINFO* exception) {
    // The spreadsheet family declares this parameter as a variant of any type; a value that is not
    // a string becomes an empty path and raises the error below.
    const std::wstring pdf = Text(Argument(params, m_server.family().pdfArg));
    if (pdf.empty() || !WriteTextPdf(RecordLog::Utf8(pdf.c_str()), m_document.pages()))
        return Raise(exception, kRaised, L"The PDF could not be written.");
    return S_OK;
}

// The reference each new object starts with passes to the caller through the result, so there is
// no AddRef here and the client must release it.
void OfficeObject::HandOut(Role role, TestDocument document, VARIANT* result) {
    if (!result) return;
    V_VT(result) = VT_DISPATCH;
    V_DISPATCH(result) = new OfficeObject(m_server, role, std::move(document));
}

}  // namespace recording
