#pragma once

#include <windows.h>

#include <string>

namespace recording {

// The log every server process shares: one UTF-8 line per event, tab-separated
// (ProgID, process id, member, kind, arguments[, rejected 0x...]), each appended with one
// write to a file opened for appending only, so that lines of several processes never mix.
class RecordLog {
  public:
    RecordLog(std::wstring path, const wchar_t* progId);

    // A call: its member, kind ("method", "get", "put"), its arguments in declaration order
    // and, for a call refused by the checks, the HRESULT it was refused with.
    void Call(const std::string& member, const char* kind, const DISPPARAMS& params,
              HRESULT rejected = S_OK) const;
    // The process started, by COM ("embedding") or by hand ("idle"); it ends normally.
    void Started(const char* mode) const;
    void Ended() const;
    // Anything else the server does of its own: `what` and a word on it.
    void Event(const std::string& what, const std::string& detail) const;

    static std::string Utf8(const wchar_t* text, int length = -1);
    // One argument as the log writes it: `bstr "text"`, `i4 17`, `ref missing` and so on.
    static std::string Render(const VARIANT& value);

  private:
    void Write(const std::string& member, const char* kind, const std::string& rest) const;

    std::wstring m_path;
    std::string m_progId;
};

}  // namespace recording
