/*
 * Writes and removes the registry entries through which COM finds a local server. Register links
 * ProgID and class id in both directions and stores the start command under the class id;
 * Unregister deletes both trees. Both go on to the next server after a failure and report false at
 * the end.
 */
#include "Registration.h"

#include <windows.h>

namespace recording {

namespace {

// HKEY_CLASSES_ROOT shows the machine's classes, which CLSIDFromProgID and CoCreateInstance
// look up.
const std::wstring kClasses = L"Software\\Classes\\";

// The braced text form takes 38 characters and a terminator, which fits in 40.
std::wstring ClsidText(const CLSID& clsid) {
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return text;
}

std::wstring Widen(const char* ascii) {
    return std::wstring(ascii, ascii + strlen(ascii));
}

// Creates the key with its missing parents, or opens it if present. A null name sets the key's
// default value; the size is in bytes and includes the terminator.
bool SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kClasses + key).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return false;
    const LSTATUS status =
        RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

// A key already absent counts as removed, so unregistering twice still succeeds.
bool DeleteTree(const std::wstring& key) {
    const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kClasses + key).c_str());
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, (kClasses + key).c_str());
        return true;
    }
    return false;
}

}  // namespace

bool Register(const std::wstring& exePath, const std::wstring& logPath, const std::wstring& moods,
              const std::vector<const Server*>& servers) {
    bool registered = true;
    for (const Server* server : servers) {
        const std::wstring clsid = ClsidText(server->clsid);
        const std::wstring classKey = L"CLSID\\" + clsid;
        const std::wstring description = std::wstring(L"Recording server for ") + server->progId;
        // The order matches the arguments main reads: family, suite, log, moods. The paths are
        // quoted because they may hold spaces; COM appends -Embedding itself.
        const std::wstring command = L"\"" + exePath + L"\" " + Widen(server->family) + L" " +
                                     Widen(server->suite) + L" \"" + logPath + L"\" " + moods;
        // With registered last, an earlier failure is remembered but does not keep this server's
        // values from being written.
        registered = SetValue(server->progId, nullptr, description) &&
                     SetValue(std::wstring(server->progId) + L"\\CLSID", nullptr, clsid) &&
                     SetValue(classKey, nullptr, description) &&
                     SetValue(classKey + L"\\ProgID", nullptr, server->progId) &&
                     SetValue(classKey + L"\\LocalServer32", nullptr, command) && registered;
    }
    return registered;
}

bool Unregister(const std::vector<const Server*>& servers) {
    bool removed = true;
    for (const Server* server : servers) {
        removed = DeleteTree(server->progId) && DeleteTree(L"CLSID\\" + ClsidText(server->clsid)) &&
                  removed;
    }
    return removed;
}

}  // namespace recording
