/*
 * Carries automation calls to a COM server through its IDispatch. Invoke turns the arguments into
 * system VARIANTs, makes the call under a CallWatch, repeats it while the office is busy, and
 * converts the outcome into a Variant or an AutomationError. Objects returned by a call share the
 * ComServerProcess of the object that was called. Once that process reports a call cut short,
 * further Invoke calls throw and name lookups give none, without reaching the server.
 */
#include "automation/windows/ComDispatch.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>
#include <vector>

#include "automation/AutomationError.h"

// After this program's own headers: the system's define the standard result codes as macros.
#include <windows.h>
#include <oleauto.h>

namespace dravello {

namespace {

// The office's own code for a password that does not open the document (the word
// processor's error 5408); the spreadsheet's answer (1004) says nothing so specific.
constexpr HRESULT kWrongPassword = static_cast<HRESULT>(0x800A1520u);

// The answers of an office that is busy (starting, or showing a dialog of its own): the call
// is made again a little later. (The last is the spreadsheet's own.)
constexpr HRESULT kBusy[] = {RPC_E_CALL_REJECTED, RPC_E_SERVERCALL_RETRYLATER,
                             static_cast<HRESULT>(0x800AC472u)};
constexpr auto kBusyRetry = std::chrono::milliseconds(250);

// The results of a call whose server went away during it.
constexpr HRESULT kServerGone[] = {
    RPC_E_DISCONNECTED,
    RPC_E_SERVERFAULT,
    RPC_E_SERVER_DIED,
    RPC_E_SERVER_DIED_DNE,
    RPC_E_CALL_CANCELED,
    CO_E_OBJNOTCONNECTED,
    HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE),
    HRESULT_FROM_WIN32(RPC_S_CALL_FAILED),
    HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE),
};

// The length comes from the BSTR itself, not from a terminator, so embedded null characters
// survive. A null BSTR is a valid empty string and gives an empty QString.
QString FromBstr(BSTR text) {
    return text ? QString::fromWCharArray(text, static_cast<qsizetype>(SysStringLen(text)))
                : QString();
}

// The caller owns the new BSTR. ToVariant places it in a VARIANT, whose VariantClear frees it.
BSTR ToBstr(const QString& text) {
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()),
                             static_cast<UINT>(text.size()));
}

// The system's text for `code`, without its line end.
QString SystemText(HRESULT code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address through the cast
    // pointer, so it has to be freed with LocalFree. When there is no text for the code, the
    // pointer stays null, which LocalFree accepts.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, length).trimmed() : QString();
    LocalFree(text);
    return message;
}

// `value` as a VARIANT in `out`; a by-reference variant points at its target's VARIANT,
// kept in `targets` (reserved for every argument, so that it never moves) for the call.
void ToVariant(const Variant& value, DispId dispid, VARIANT& out, std::vector<VARIANT>& targets) {
    VariantInit(&out);
    switch (value.type()) {
        case VarType::VT_EMPTY:
            return;
        case VarType::VT_I2:
            out.vt = ::VT_I2;
            out.iVal = value.i2();
            return;
        case VarType::VT_I4:
            out.vt = ::VT_I4;
            out.lVal = value.i4();
            return;
        case VarType::VT_BOOL:
            out.vt = ::VT_BOOL;
            // VARIANT_TRUE is -1, not 1, so the flag is mapped and not copied as a number.
            out.boolVal = value.boolean() ? VARIANT_TRUE : VARIANT_FALSE;
            return;
        case VarType::VT_BSTR:
            out.vt = ::VT_BSTR;
            out.bstrVal = ToBstr(value.bstr());
            return;
        case VarType::VT_ERROR:
            out.vt = ::VT_ERROR;
            out.scode = value.error();
            return;
        case VarType::VT_DISPATCH:
            // An object can be passed on when it wraps an IDispatch itself; a null object or
            // another kind of Dispatch ends in the type mismatch below.
            if (const auto* object = dynamic_cast<const ComDispatch*>(value.object().get())) {
                out.vt = ::VT_DISPATCH;
                out.pdispVal = object->dispatch();
                // The VARIANT needs a reference of its own, because VariantClear releases one
                // after the call.
                out.pdispVal->AddRef();
                return;
            }
            break;
        default:
            if (value.type() == (VarType::VT_BYREF | VarType::VT_VARIANT)) {
                targets.emplace_back();
                ToVariant(value.deref(), dispid, targets.back(), targets);
                out.vt = ::VT_BYREF | ::VT_VARIANT;
                out.pvarVal = &targets.back();
                return;
            }
            break;
    }
    throw AutomationError::TypeMismatch(dispid);
}

// Copies what it needs out of `value`, which the caller still has to clear. A type without a case
// becomes VT_EMPTY rather than an error.
Variant FromVariant(const VARIANT& value, const std::shared_ptr<ComServerProcess>& server) {
    switch (value.vt) {
        case ::VT_I2:
            return Variant::I2(value.iVal);
        case ::VT_I4:
            return Variant::I4(value.lVal);
        // (a window handle of a 64-bit office: its significant bits fit in 32)
        case ::VT_I8:
            return Variant::I4(static_cast<std::int32_t>(value.llVal));
        case ::VT_INT:
            return Variant::I4(value.intVal);
        case ::VT_BOOL:
            return Variant::Bool(value.boolVal != VARIANT_FALSE);
        case ::VT_BSTR:
            return Variant::Bstr(FromBstr(value.bstrVal));
        case ::VT_ERROR:
            return Variant::Error(value.scode);
        case ::VT_DISPATCH:
            if (!value.pdispVal) return Variant();
            // This reference belongs to the new ComDispatch, whose destructor releases it; the one
            // in `value` goes when the caller clears the result.
            value.pdispVal->AddRef();
            return Variant::Object(std::make_shared<ComDispatch>(value.pdispVal, server));
        default:
            return Variant();  // nothing this program's calls use
    }
}

// An ending other than Stopped is reported as a timeout. The text then depends on whether the
// process was ended or, being the user's own, left running.
AutomationError CutShortError(DispId dispid, HRESULT code, ComServerProcess::Ending ending,
                              const ComServerProcess& server) {
    if (ending == ComServerProcess::Ending::Stopped)
        return AutomationError(dispid, code, QStringLiteral("stopped during the export"),
                               FailureReason::Stopped);
    return AutomationError(
        dispid, code,
        server.ended()
            ? QStringLiteral("the office did not answer within %1 s, and its process was ended")
                  .arg(server.timeout().count())
            : QStringLiteral("the office did not answer within %1 s; it is the user's own and "
                             "was left running")
                  .arg(server.timeout().count()),
        FailureReason::TimedOut);
}

// Uses up `info`: its strings are freed here and must not be read afterwards. A call that was cut
// short is reported as such, whatever error the server gave, since that error is merely a
// consequence.
AutomationError CallError(DispId dispid, HRESULT result, EXCEPINFO& info,
                          ComServerProcess::Ending ending, const ComServerProcess* server) {
    HRESULT code = result;
    QString message;
    if (result == DISP_E_EXCEPTION) {
        // A server may put off filling in the details until asked, so this has to run before the
        // other fields are read.
        if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
        // The server's own code replaces the general DISP_E_EXCEPTION; a zero scode leaves that in
        // place.
        if (info.scode) code = info.scode;
        message = FromBstr(info.bstrDescription).trimmed();
        if (message.isEmpty()) message = FromBstr(info.bstrSource).trimmed();
    }
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);

    if (server && ending != ComServerProcess::Ending::None)
        return CutShortError(dispid, code, ending, *server);

    if (message.isEmpty()) message = SystemText(code);
    message += QStringLiteral(" (0x%1)").arg(static_cast<quint32>(code), 8, 16, QChar(u'0'));
    FailureReason reason = FailureReason::None;
    // This looks at `result`, the outcome of the call itself, whereas the password test looks at
    // `code`. A wrong password arrives as DISP_E_EXCEPTION with scode 0x800A1520, so `result`
    // alone would not show it.
    if (std::find(std::begin(kServerGone), std::end(kServerGone), result) !=
        std::end(kServerGone)) {
        reason = FailureReason::EngineStopped;
        message = QStringLiteral("the office ended during the call: ") + message;
    } else if (code == kWrongPassword) {
        reason = FailureReason::PasswordProtected;
    }
    return AutomationError(dispid, code, message, reason);
}

// Indexed by the value of InvokeKind: Method is 1, PropertyGet 2 and PropertyPut 4. Entries 0 and
// 3 fill the gaps, so a change to the enum's values must be matched here.
constexpr WORD kFlags[] = {0, DISPATCH_METHOD, DISPATCH_PROPERTYGET, 0, DISPATCH_PROPERTYPUT};

}  // namespace

// Takes over the caller's reference without an AddRef; the destructor releases it once.
ComDispatch::ComDispatch(IDispatch* dispatch, std::shared_ptr<ComServerProcess> server)
    : m_dispatch(dispatch), m_server(std::move(server)) {}

ComDispatch::~ComDispatch() {
    // Releasing a proxy of an office that did not answer, and still runs, would wait for it
    // again: the reference is left to the apartment's end.
    if (m_server && m_server->cutShort() != ComServerProcess::Ending::None && !m_server->ended())
        return;
    // Release can itself be a call into the server's process, so it is watched like the others.
    ComServerProcess::CallWatch watch(m_server.get());
    m_dispatch->Release();
}

Variant ComDispatch::Invoke(DispId dispid, InvokeKind kind, std::span<const Variant> args) {
    if (m_server && m_server->cutShort() != ComServerProcess::Ending::None)
        throw CutShortError(dispid, RPC_E_CALL_CANCELED, m_server->cutShort(), *m_server);
    // The arguments go in last to first.
    std::vector<VARIANT> values(args.size()), targets;
    targets.reserve(args.size());
    // A by-reference VARIANT does not own what it points at, so VariantClear on `values` leaves
    // the targets alone and they are cleared separately.
    const auto clear = [&] {
        for (VARIANT& value : values) VariantClear(&value);
        for (VARIANT& target : targets) VariantClear(&target);
    };
    try {
        // With three arguments, the first goes to values[2], the second to values[1] and the third
        // to values[0].
        for (std::size_t i = 0; i < args.size(); ++i)
            ToVariant(args[i], dispid, values[args.size() - 1 - i], targets);
    } catch (...) {
        // Elements not yet converted are zeroed, which is VT_EMPTY, so clearing the whole vector
        // is valid after a failure halfway.
        clear();
        throw;
    }
    DISPID namedPut = DISPID_PROPERTYPUT;
    DISPPARAMS params{values.data(), nullptr, static_cast<UINT>(values.size()), 0};
    // A property put must pass the new value as the named argument DISPID_PROPERTYPUT, and named
    // arguments come first in the array. Because of the reversed order, values[0] is the last
    // argument given, so the new value has to come last in `args`.
    if (kind == InvokeKind::PropertyPut) {
        params.rgdispidNamedArgs = &namedPut;
        params.cNamedArgs = 1;
    }
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO info{};
    UINT argumentError = 0;
    HRESULT called;
    auto ending = ComServerProcess::Ending::None;
    // One deadline covers the attempts together. Without a server process it is the present
    // moment, so a busy answer is not retried.
    const auto giveUp = std::chrono::steady_clock::now() +
                        (m_server ? m_server->timeout() : std::chrono::seconds(0));
    for (;;) {
        {
            // Each attempt has its own watch, which ends before the pause below; its ending is
            // therefore read inside this block.
            ComServerProcess::CallWatch watch(m_server.get());
            called = m_dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT,
                                        kFlags[static_cast<int>(kind)], &params,
                                        kind == InvokeKind::PropertyPut ? nullptr : &result,
                                        &info, &argumentError);
            ending = watch.ending();
        }
        const bool busy = std::find(std::begin(kBusy), std::end(kBusy), called) != std::end(kBusy);
        // No retry is begun that would start at or after the deadline. With a timeout of 1 s and
        // immediate rejections, calls are made at about 0, 250, 500 and 750 ms, and the last busy
        // answer becomes the error.
        if (!busy || ending != ComServerProcess::Ending::None ||
            std::chrono::steady_clock::now() + kBusyRetry >= giveUp)
            break;
        std::this_thread::sleep_for(kBusyRetry);
    }
    // The arguments are cleared after the loop because each retry passes the same `params` again.
    clear();
    if (FAILED(called)) {
        VariantClear(&result);
        throw CallError(dispid, called, info, ending, m_server.get());
    }
    Variant answer = FromVariant(result, m_server);
    VariantClear(&result);
    return answer;
}

std::optional<DispId> ComDispatch::IdOfName(const QString& name) {
    if (m_server && m_server->cutShort() != ComServerProcess::Ending::None) return std::nullopt;
    // GetIDsOfNames takes a pointer to non-const characters, hence the writable copy.
    std::wstring wide = name.toStdWString();
    LPOLESTR names[] = {wide.data()};
    DISPID dispid = DISPID_UNKNOWN;
    ComServerProcess::CallWatch watch(m_server.get());
    // A failure of whatever kind counts as a missing name, so callers of optional members get none
    // and no exception.
    if (FAILED(m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid)))
        return std::nullopt;
    return dispid;
}

// An object without a server process counts as not started here, so it is not taken for one this
// program may quit.
bool ComDispatch::StartedByThisProgram() const {
    return m_server && m_server->startedHere();
}

bool ComDispatch::LastExportLeaves() {
    // Without a server process there is no count of exports to consult, and the answer is true.
    return !m_server || m_server->leave();
}

void ComDispatch::HandToUser() {
    if (m_server) m_server->handToUser();
}

}  // namespace dravello
