/*
 * Formats automation calls and server events as text lines and appends them to a log file. Call,
 * Started, Ended and Event all end in Write, which adds the ProgID and process id and opens the
 * file anew for each line. Call has Render turn each VARIANT into text, and Render relies on Utf8
 * for strings and Hex for error codes.
 */
#include "RecordLog.h"

#include <cstdio>

namespace recording {

namespace {

// Pads to eight digits, so DISP_E_PARAMNOTFOUND would read 0x80020004.
std::string Hex(unsigned long value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", value);
    return text;
}

}  // namespace

RecordLog::RecordLog(std::wstring path, const wchar_t* progId)
    : m_path(std::move(path)), m_progId(Utf8(progId)) {}

// Measures first, then converts. With length -1 the size includes the terminator: "abc" measures 4
// and is trimmed to 3. Null text, zero length and a failed conversion all give an empty string.
std::string RecordLog::Utf8(const wchar_t* text, int length) {
    if (!text) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    if (length < 0) utf8.pop_back();  // the terminator the count included
    return utf8;
}

std::string RecordLog::Render(const VARIANT& value) {
    const VARTYPE type = V_VT(&value);
    // Handled before the typed references, because the variant pointed at carries its own type and
    // can be rendered by recursion.
    if (type == (VT_BYREF | VT_VARIANT)) {
        return V_VARIANTREF(&value) ? "ref " + Render(*V_VARIANTREF(&value)) : "ref null";
    }
    if (type & VT_BYREF) {
        // A typed reference: the value it points at, read through a by-value copy.
        VARIANT pointed;
        // The copy only borrows what the reference points at, a BSTR included, so it must not be
        // cleared here.
        VariantInit(&pointed);
        V_VT(&pointed) = type & ~VT_BYREF;
        switch (type & ~VT_BYREF) {
            case VT_BSTR:
                V_BSTR(&pointed) = *V_BSTRREF(&value);
                break;
            case VT_I2:
                V_I2(&pointed) = *V_I2REF(&value);
                break;
            case VT_I4:
                V_I4(&pointed) = *V_I4REF(&value);
                break;
            case VT_BOOL:
                V_BOOL(&pointed) = *V_BOOLREF(&value);
                break;
            case VT_ERROR:
                V_ERROR(&pointed) = *V_ERRORREF(&value);
                break;
            default:
                return "ref vt " + std::to_string(type & ~VT_BYREF);
        }
        return "ref " + Render(pointed);
    }
    switch (type) {
        case VT_BSTR:
            // The BSTR's own length is passed, so embedded nulls survive; a null BSTR has length 0
            // and prints as an empty string.
            return "bstr \"" +
                   Utf8(V_BSTR(&value), static_cast<int>(SysStringLen(V_BSTR(&value)))) + "\"";
        case VT_I2:
            return "i2 " + std::to_string(V_I2(&value));
        case VT_I4:
            return "i4 " + std::to_string(V_I4(&value));
        case VT_BOOL:
            return V_BOOL(&value) ? "bool true" : "bool false";
        case VT_ERROR:
            // Automation passes this error code for an optional argument the caller left out.
            return V_ERROR(&value) == DISP_E_PARAMNOTFOUND
                       ? "missing"
                       : "error " + Hex(static_cast<unsigned long>(V_ERROR(&value)));
        case VT_EMPTY:
            return "empty";
        case VT_NULL:
            return "null";
        case VT_DISPATCH:
            return "dispatch";
        case VT_UNKNOWN:
            return "unknown";
        default:
            return "vt " + std::to_string(type);
    }
}

void RecordLog::Call(const std::string& member, const char* kind, const DISPPARAMS& params,
                     HRESULT rejected) const {
    // Arguments stored as {17, "a"} come out as: bstr "a", i4 17. Counting down to 1 and indexing
    // with i - 1 keeps the unsigned index from wrapping, also when there are none.
    std::string args;
    // Invoke's arguments come last first.
    for (UINT i = params.cArgs; i > 0; --i) {
        if (!args.empty()) args += ", ";
        args += Render(params.rgvarg[i - 1]);
    }
    if (FAILED(rejected)) args += "\trejected " + Hex(static_cast<unsigned long>(rejected));
    Write(member, kind, args);
}

void RecordLog::Started(const char* mode) const {
    Write("started", "-", mode);
}

void RecordLog::Ended() const {
    Write("ended", "-", "");
}

void RecordLog::Event(const std::string& what, const std::string& detail) const {
    Write(what, "-", detail);
}

void RecordLog::Write(const std::string& member, const char* kind, const std::string& rest) const {
    const std::string line = m_progId + '\t' + std::to_string(GetCurrentProcessId()) + '\t' +
                             member + '\t' + kind + '\t' + rest + '\n';
    // With append access alone, each write lands at the file's current end. The share modes let
    // other processes hold the log open meanwhile, and OPEN_ALWAYS creates it on first use.
    const HANDLE file = CreateFileW(m_path.c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A log that can't be opened loses the line without disturbing the call being recorded.
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace recording
