// A recording automation server that stands in for the office suites in the Windows tests:
//
//   dravello_recording_server /register LOG [/moods:LIST] [ProgID ...]
//       registers the six ProgIDs (or those given), logging to LOG, in the moods of LIST
//   dravello_recording_server /unregister [ProgID ...]     removes them again
//   dravello_recording_server FAMILY SUITE LOG MOODS -Embedding
//       how COM starts it
//   dravello_recording_server FAMILY SUITE LOG [MOODS]
//       an office the user had open, with a document of the user's in it: the presentation
//       program serves the creations made while it runs (one instance per user), the others
//       none
//
// FAMILY is word, spreadsheet or presentation; SUITE ms or wps; MOODS a list of moods
// (Moods.h), "-" for none.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Families.h"
#include "Moods.h"
#include "RecordLog.h"
#include "Registration.h"
#include "ServerProcess.h"

using namespace recording;

namespace {

int Usage() {
    std::fputs(
        "usage: dravello_recording_server /register LOG [/moods:LIST] [ProgID ...]\n"
        "       dravello_recording_server /unregister [ProgID ...]\n"
        "       dravello_recording_server word|spreadsheet|presentation ms|wps LOG [MOODS] "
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
        if (args.size() < 3) return Usage();
        std::wstring moods = L"-";
        std::size_t first = 3;
        if (args.size() > 3 && args[3].rfind(L"/moods:", 0) == 0) {
            moods = args[3].substr(7);
            Moods parsed;
            if (!Moods::Parse(RecordLog::Utf8(moods.c_str()), &parsed)) return Usage();
            first = 4;
        }
        if (!Selected(args, first, &servers)) return Usage();
        return Register(ExePath(), FullPath(args[2]), moods, servers) ? 0 : 1;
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
    const bool embedding = IsEmbedding(args.back());
    const std::size_t given = args.size() - (embedding ? 1 : 0);
    Moods moods;
    if (given > 4 && !Moods::Parse(RecordLog::Utf8(args[4].c_str()), &moods)) return Usage();
    ServerProcess process(*table, *server, args[3], moods, !embedding);
    return process.Run();
}
