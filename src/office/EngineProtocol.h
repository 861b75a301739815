#pragma once

// The line protocol between the engine client and the dravello-office helper process.
// Plain C++ (no Qt): the helper includes it too.
//
// Every message is one line of space-separated words ending in '\n'. File locations travel
// as percent-encoded file URLs, so they never contain a space or a line break. A failure
// names its reason in one word, then the error text: the rest of its line, with line breaks
// replaced by spaces.
//
//   helper, once initialised:   DRAVELLO-OFFICE <version> READY
//                           or: DRAVELLO-OFFICE <version> FAILED <error text>
//   client                      helper answer
//   LOAD <family> <url>         OK <handle> <detected family>   |  ERROR <reason> <text>
//   EXPORT <handle> <url>       OK                              |  ERROR <reason> <text>
//   CLOSE <handle>              OK
//   QUIT                        OK, then the helper exits
//
// A family is one of "text", "spreadsheet", "presentation" (and, detected only, "drawing"
// or "other"). A reason is one of the words below. Anything else, end of file or a missing
// answer is a failed call.

namespace dravello::engine_protocol {

inline constexpr int kVersion = 2;
inline constexpr const char* kGreeting = "DRAVELLO-OFFICE";
inline constexpr const char* kReady = "READY";
inline constexpr const char* kFailed = "FAILED";

inline constexpr const char* kLoad = "LOAD";
inline constexpr const char* kExport = "EXPORT";
inline constexpr const char* kClose = "CLOSE";
inline constexpr const char* kQuit = "QUIT";

inline constexpr const char* kOk = "OK";
inline constexpr const char* kError = "ERROR";

inline constexpr const char* kText = "text";
inline constexpr const char* kSpreadsheet = "spreadsheet";
inline constexpr const char* kPresentation = "presentation";
inline constexpr const char* kDrawing = "drawing";
inline constexpr const char* kOther = "other";

// Reasons of an ERROR answer (the keys of the failure reasons the client reports).
inline constexpr const char* kPassword = "password";           // the document needs a password
inline constexpr const char* kNotItsKind = "not-its-kind";     // content or family do not match
inline constexpr const char* kUnreadable = "unreadable";       // the engine cannot read it
inline constexpr const char* kExportFailed = "export-failed";  // loaded, but no PDF written

// Test-only: when this variable names a file that exists as a LOAD request arrives, the
// helper deletes the file and stops answering (once, across restarts and engines). A file
// that holds a name does so only for the document of that file name. The client shows the
// file's folder to a jailed helper.
inline constexpr const char* kHangFileVariable = "DRAVELLO_OFFICE_TEST_HANG_FILE";
// Test-only: when this variable is "1", the helper refuses every load as unreadable, as it
// does a document its engine cannot read, so that the client's second route can be tested.
inline constexpr const char* kRefuseLoadsVariable = "DRAVELLO_OFFICE_TEST_REFUSE_LOADS";

}  // namespace dravello::engine_protocol
