// A recording automation server that stands in for the office suites in the Windows tests:
//
//   dravello_recording_server /register LOG [ProgID ...]   registers the six ProgIDs (or those
//                                                          given), logging to LOG
//   dravello_recording_server /unregister [ProgID ...]     removes them again
//   dravello_recording_server FAMILY SUITE LOG -Embedding  how COM starts it
//   dravello_recording_server FAMILY SUITE LOG             an office the user had open: it
//                                                          serves nothing and idles
//
// FAMILY is word, spreadsheet or presentation; SUITE ms or wps.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Families.h"
#include "RecordLog.h"
#include "Registration.h"
#include "ServerProcess.h"

using namespace recording;

namespace {

int Usage() {
    std::fputs(
        "usage: dravello_recording_server /register LOG [ProgID ...]\n"
        "       dravello_recording_server /unregister [ProgID ...]\n"
        "       dravello_recording_server word|spreadsheet|presentation ms|wps LOG "
        "[-Embedding]\n",
        stderr);
    return 2;
}

std::wstring ExePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring FullPath(const std::wstring& path) {
    std::wstring full(32768, L'\0');
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return path;
    full.resize(length);
    return full;
}

// Adds the servers named by `args` from `first` on, all six when none is named. False when a
// name is not one of them.
bool Selected(const std::vector<std::wstring>& args, std::size_t first,
              std::vector<const Server*>* servers) {
    for (std::size_t i = first; i < args.size(); ++i) {
        const Server* server = FindServer(args[i]);
        if (!server) {
            std::fprintf(stderr, "unknown ProgID: %s\n", RecordLog::Utf8(args[i].c_str()).c_str());
            return false;
        }
        servers->push_back(server);
    }
    if (servers->empty()) {
        for (const Server& server : Servers()) servers->push_back(&server);
    }
    return true;
}

bool IsEmbedding(const std::wstring& arg) {
    return _wcsicmp(arg.c_str(), L"-Embedding") == 0 || _wcsicmp(arg.c_str(), L"/Embedding") == 0;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::vector<std::wstring> args(argv, argv + count);
    LocalFree(argv);
    if (args.size() < 2) return Usage();

    std::vector<const Server*> servers;
    if (args[1] == L"/register") {
        if (args.size() < 3 || !Selected(args, 3, &servers)) return Usage();
        return Register(ExePath(), FullPath(args[2]), servers) ? 0 : 1;
    }
    if (args[1] == L"/unregister") {
        if (!Selected(args, 2, &servers)) return Usage();
        return Unregister(servers) ? 0 : 1;
    }

    if (args.size() < 4) return Usage();
    const std::string family = RecordLog::Utf8(args[1].c_str());
    const std::string suite = RecordLog::Utf8(args[2].c_str());
    const Family* table = FindFamily(family);
    const Server* server = FindServer(family, suite);
    if (!table || !server) return Usage();
    ServerProcess process(*table, *server, args[3]);
    if (args.size() > 4 && IsEmbedding(args[4])) return process.RunEmbedded();
    process.RunIdle();
}
