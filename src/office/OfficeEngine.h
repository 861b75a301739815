#pragma once

#include <QString>

#include "run/FailureReason.h"

namespace dravello {

// The document families the engine tells apart.
enum class EngineFamily { Text, Spreadsheet, Presentation };

// Why an engine call failed: the reason, and the engine's (or its watchdog's) own words.
struct EngineFailure {
    FailureReason reason = FailureReason::None;
    QString text;
};

// The office engine as the automation servers see it: load a document, export it to
// PDF, close it. Implemented by the client of the dravello-office helper process;
// tests can install a fake. A failed call fills `failure` (which may be null).
class OfficeEngine {
  public:
    virtual ~OfficeEngine() = default;

    // Starts the engine if it is not running. False when it cannot be started.
    virtual bool start(EngineFailure* failure) = 0;
    // Loads `path` read-only; fails (returns 0) when the file cannot be loaded or the engine
    // detects another family than `expected`. Returns a handle.
    virtual int load(const QString& path, EngineFamily expected, EngineFailure* failure) = 0;
    // Writes the loaded document as PDF to `pdfPath`.
    virtual bool exportPdf(int handle, const QString& pdfPath, EngineFailure* failure) = 0;
    // Closes the document (an unknown handle is ignored).
    virtual void close(int handle) = 0;
    // Stops the engine. Callable from any thread; a call in progress fails promptly.
    virtual void shutdown() = 0;
    // Makes a call in progress fail promptly and returns at once, without waiting for that
    // call or for the engine: for a thread that must not block (the window's). The engine
    // keeps running until shutdown().
    virtual void interrupt() = 0;
    // The most memory (resident, in MiB) the engine may use; one that passes it is stopped
    // and the document in progress fails as too large. 0: no cap. Takes effect at once.
    virtual void setMemoryCap(qint64 megabytes) { (void)megabytes; }
};

// The engine of the calling thread: the one handed out to it (EnginePool::Lease), else the first
// engine of the program's pool (TheEnginePool()). The automation servers call it.
OfficeEngine& TheOfficeEngine();

}  // namespace dravello
