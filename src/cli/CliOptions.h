#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "list/DocumentShard.h"
#include "run/RunSettings.h"

namespace dravello {

// What the command line asks for, checked before any work starts.
struct CliOptions {
    RunCaptureInput capture;  // documents (of the shard), size, format, suite, output directory
    int timeoutSeconds = 0;   // 0: the engine's own default
    int jobs = 0;             // render threads; 0: one per processor core
    int engines = 0;          // office engines side by side; 0: the machine's default
    int machineShare = 1;     // runs started alike that share the machine, this one among them
    QString jsonPath;         // empty: no report file
    DocumentShard shard;      // the part of the documents this run converts
    QString runFolder;        // absolute; empty: a new time-stamped folder in the output directory
    bool resume = false;      // skip what the run folder's journals record as finished
    bool retryFailed = false;  // resume: try again documents that failed for good before
    bool jsonLines = false;   // a JSON object per finished document on stdout
};

// The outcome of reading the command line: either options to run with, or an exit with
// `exitCode` after printing `text` (help and version to stdout, errors to stderr).
struct CliParseResult {
    bool run = false;
    CliOptions options;
    int exitCode = 0;
    QString text;
};

// Exit statuses of dravello-cli. A scheduler that starts a run again on a failure does so on
// 1 (a new try may convert what failed) and on kExitBusy, never on 2 or 3, which a new try
// ends the same way.
inline constexpr int kExitAllConverted = 0;
inline constexpr int kExitSomeFailed = 1;  // a document failed for a reason a new try may mend
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFailedFinally = 3;  // every document ended; some failed for good
inline constexpr int kExitBusy = 75;          // a live run converts these documents already
inline constexpr int kExitInterrupted = 130;

// Reads `arguments` (the program name first). Each PATH, and each line of a --list file
// ("-": standard input), is a document or a folder; a folder contributes the documents that
// the folder scan finds in it. Only the documents of the --shard are kept, and a path given
// twice is converted once. A missing PATH is a usage error; a missing document in a list is
// kept, and fails as not found, so that one stale line does not stop a long list.
// `beforeDocuments`, when given, is called with the options once they are known to be good
// and before the documents are looked for (which can take a while).
CliParseResult ParseCliArguments(
    const QStringList& arguments,
    const std::function<void(const CliOptions&)>& beforeDocuments = {});

}  // namespace dravello
