// dravello-office: hosts the office engine for one client and answers its requests on
// stdin/stdout (see office/EngineProtocol.h).
//
//   dravello-office PROGRAM_DIR PROFILE_URL
//
// The client starts it in a process group of its own, with a private TMPDIR.

#include <unistd.h>
#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "office-host/EngineWarmUp.h"
#include "office-host/LoadLanguage.h"
#include "office-host/OfficeHost.h"
#include "office/EngineProtocol.h"

namespace {

namespace proto = dravello::engine_protocol;

FILE* g_protocol = nullptr;

void Answer(const std::string& line) {
    fputs(line.c_str(), g_protocol);
    fputc('\n', g_protocol);
    fflush(g_protocol);
}

// The engine writes to stdout on its own; the protocol keeps the original stdout and the
// engine's output goes to stderr.
bool TakeProtocolChannel() {
    const int protocolFd = dup(STDOUT_FILENO);
    if (protocolFd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return false;
    g_protocol = fdopen(protocolFd, "w");
    return g_protocol != nullptr;
}

// Ends the process without running static destructors: after a spreadsheet has been
// loaded, the engine's own static destructors can crash.
[[noreturn]] void Exit(int status) {
    fflush(stderr);
    if (g_protocol) fflush(g_protocol);
    _exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: dravello-office PROGRAM_DIR PROFILE_URL\n";
        return 2;
    }
    if (!TakeProtocolChannel()) Exit(1);
    const std::string greeting =
        std::string(proto::kGreeting) + " " + std::to_string(proto::kVersion) + " ";

    // The office's libraries load here while another thread does work of the start and of
    // the first document that needs none of them; the office starts once both are done.
    const std::string languageTag = dravello::LoadLanguageTag();  // the warm-up's and every load's
    dravello::EngineWarmUp warmUp(languageTag);
    char* libraryPath = nullptr;
    lok_dlopen(argv[1], &libraryPath);  // kept loaded; failing here fails again below
    free(libraryPath);
    warmUp.wait();

    std::unique_ptr<lok::Office> office(lok::lok_cpp_init(argv[1], argv[2]));
    if (!office) {
        Answer(greeting + proto::kFailed + " cannot start the office engine in " + argv[1]);
        Exit(1);
    }
    Answer(greeting + proto::kReady);

    dravello::OfficeHost host(office.get(), languageTag);
    std::string request;
    while (std::getline(std::cin, request)) {
        if (request == proto::kQuit) {
            Answer(proto::kOk);
            Exit(0);
        }
        Answer(host.handle(request));
    }
    Exit(0);  // the client has gone
}
