#pragma once

#include <string>

namespace recording {

// How a server process behaves besides its members, chosen per test when the servers are
// registered ("/moods:dialogs,rejects=3"), each standing for what the suites are documented
// to do:
// - rejects=N: the first N calls of the client are rejected while the office is "busy"
//   (its message filter answers them SERVERCALL_REJECTED, as an office does while it starts or
//   shows a dialog of its own; Wine delivers them to the client as RPC_E_CALL_REJECTED).
// - retrylater=N: the first N calls answer RPC_E_SERVERCALL_RETRYLATER themselves.
// - dialogs: the questions an invisible office asks and nobody answers: the word processor's
//   Open while alerts are on, and its Close and Quit without SaveChanges; the spreadsheet's
//   Open without UpdateLinks, and its closing of a workbook or its Quit while alerts are on;
//   the presentation program's Open of a document not read-only while alerts are on (the file
//   is in use). Each waits for ever.
// - hang-creation: the application is never handed out (a first-run, licence or safe-mode
//   dialog at start).
// - user-opens: a document of the user's lands in this instance after the run's first Open
//   (the word processor's "same instance" behaviour, a double-clicked workbook).
struct Moods {
    int rejects = 0;
    int retryLater = 0;
    bool dialogs = false;
    bool hangCreation = false;
    bool userOpens = false;

    // From the list as registered; "-" or empty is none. False when a mood is unknown.
    static bool Parse(const std::string& text, Moods* moods);
};

}  // namespace recording
