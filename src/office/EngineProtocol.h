#pragma once

// The line protocol between the engine client and the dravello-office helper process.
// Plain C++ (no Qt): the helper includes it too.
//
// Every message is one line of space-separated words ending in '\n'. File locations travel
// as percent-encoded file URLs, so they never contain a space or a line break. Error texts
// are the rest of their line, with line breaks replaced by spaces.
//
//   helper, once initialised:   DRAVELLO-OFFICE <version> READY
//                           or: DRAVELLO-OFFICE <version> FAILED <error text>
//   client                      helper answer
//   LOAD <family> <url>         OK <handle> <detected family>   |  ERROR <text>
//   EXPORT <handle> <url>       OK                              |  ERROR <text>
//   CLOSE <handle>              OK
//   QUIT                        OK, then the helper exits
//
// A family is one of "text", "spreadsheet", "presentation" (and, detected only, "drawing"
// or "other"). Anything else, end of file or a missing answer is a failed call.

namespace dravello::engine_protocol {

inline constexpr int kVersion = 1;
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

// Test-only: when this variable names a file that exists as a LOAD request arrives, the
// helper deletes the file and stops answering (once, across restarts).
inline constexpr const char* kHangFileVariable = "DRAVELLO_OFFICE_TEST_HANG_FILE";

}  // namespace dravello::engine_protocol
