#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "run/RunSettings.h"

namespace dravello {

// What the command line asks for, checked before any work starts.
struct CliOptions {
    RunCaptureInput capture;  // documents, size, format, suite and output directory
    int timeoutSeconds = 0;   // 0: the engine's own default
    int jobs = 0;             // render threads; 0: one per processor core
    int engines = 0;          // office engines side by side; 0: the machine's default
    QString jsonPath;         // empty: no report file
};

// The outcome of reading the command line: either options to run with, or an exit with
// `exitCode` after printing `text` (help and version to stdout, errors to stderr).
struct CliParseResult {
    bool run = false;
    CliOptions options;
    int exitCode = 0;
    QString text;
};

// Exit statuses of dravello-cli.
inline constexpr int kExitAllConverted = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// Reads `arguments` (the program name first). Each PATH is a document or a folder; a
// folder contributes the documents that the folder scan finds in it. A path given twice
// is converted once. `beforeDocuments`, when given, is called with the options once they
// are known to be good and before the documents are looked for (which can take a while).
CliParseResult ParseCliArguments(
    const QStringList& arguments,
    const std::function<void(const CliOptions&)>& beforeDocuments = {});

}  // namespace dravello
