#include "automation/windows/ComServerLaunch.h"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>

#include <windows.h>
#include <tlhelp32.h>

namespace dravello {

namespace {

// One creation at a time: the turn is handed on by whichever thread sees that the creation
// has returned or that its process has appeared.
class CreationTurn {
  public:
    void Take() {
        std::unique_lock lock(m_mutex);
        m_free.wait(lock, [this] { return !m_busy; });
        m_busy = true;
    }
    void Give() {
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_free.notify_one();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    bool m_busy = false;
};

CreationTurn& Turn() {
    static CreationTurn turn;
    return turn;
}

std::wstring Lower(std::wstring text) {
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The file name of the program in a LocalServer32 command line: the quoted path, or what
// comes before the first blank ("C:\...\WINWORD.EXE /Automation").
std::wstring ProgramFileName(const std::wstring& command) {
    std::wstring path;
    if (!command.empty() && command.front() == L'"') {
        const std::size_t close = command.find(L'"', 1);
        path = command.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    } else {
        path = command.substr(0, command.find(L' '));
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return Lower(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

// The local server's program registered for `clsid`, in the 64-bit view of the registry and
// then the 32-bit one (where a 32-bit office registers); empty when it has none.
std::wstring LocalServerProgram(const QString& clsid) {
    const std::wstring key =
        (QStringLiteral("CLSID\\") + clsid + QStringLiteral("\\LocalServer32")).toStdWString();
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) !=
            ERROR_SUCCESS)
            continue;
        wchar_t value[2048];
        DWORD size = sizeof(value);
        // (A REG_EXPAND_SZ value comes back expanded, as REG_SZ.)
        const LSTATUS read =
            RegGetValueW(opened, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, value, &size);
        RegCloseKey(opened);
        if (read == ERROR_SUCCESS) return ProgramFileName(value);
    }
    return {};
}

// The ids of the processes whose program file is named `program` (lower case).
std::vector<unsigned long> ProcessesRunning(const std::wstring& program) {
    std::vector<unsigned long> ids;
    if (program.empty()) return ids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (Lower(entry.szExeFile) == program) ids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

ComServerLaunch::ComServerLaunch(const QString& clsid) : m_program(LocalServerProgram(clsid)) {
    Turn().Take();
    m_before = ProcessesRunning(m_program);
}

ComServerLaunch::~ComServerLaunch() {
    finish();
}

std::vector<unsigned long> ComServerLaunch::appeared() const {
    const std::vector<unsigned long> after = ProcessesRunning(m_program);
    std::vector<unsigned long> appeared;
    std::set_difference(after.begin(), after.end(), m_before.begin(), m_before.end(),
                        std::back_inserter(appeared));
    return appeared;
}

ComServerProcess::Found ComServerLaunch::started() const {
    const std::vector<unsigned long> ids = appeared();
    if (ids.size() != 1) return {nullptr, 0};
    void* process = Open(ids.front());
    return {process, process ? ids.front() : 0};
}

void ComServerLaunch::finish() {
    if (m_holding.exchange(false)) Turn().Give();
}

void* ComServerLaunch::Open(unsigned long pid) {
    return OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                       pid);
}

}  // namespace dravello
