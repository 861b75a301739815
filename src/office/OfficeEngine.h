#pragma once

#include <QString>
#include <functional>
#include <memory>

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

// The engines of this process. A run exports on as many engines as it has export threads:
// each thread binds one engine (OfficeEngineBinding), and the automation servers, which only
// know TheOfficeEngine(), reach the engine of the thread they are called on. Engines are made
// on demand and kept (warm) until ShutdownOfficeEngines().
//
// The engine of the calling thread: the one bound to it, else engine 0.
OfficeEngine& TheOfficeEngine();
// Engine `index` (0, 1, ...), made now if it does not exist yet; null when the installed
// engines allow no more (a test installed a single engine). Make engines on a thread of
// normal priority: a helper-process engine's child processes inherit the priority of the
// thread that made it.
OfficeEngine* OfficeEngineAt(int index);
// Starts engine 0 on a thread of its own and returns at once, so that it is ready by the time
// the first document comes (a call on it meanwhile waits for the start to end).
void StartFirstOfficeEngine();
// interrupt() and shutdown() of every engine made so far (shutdown also ends a start begun
// by StartFirstOfficeEngine()).
void InterruptOfficeEngines();
void ShutdownOfficeEngines();

// Binds `engine` to the calling thread for the binding's lifetime.
class OfficeEngineBinding {
  public:
    explicit OfficeEngineBinding(OfficeEngine& engine);
    ~OfficeEngineBinding();
    OfficeEngineBinding(const OfficeEngineBinding&) = delete;
    OfficeEngineBinding& operator=(const OfficeEngineBinding&) = delete;

  private:
    OfficeEngine* m_previous;
};

// For tests. SetOfficeEngine installs `engine` as the only engine (nullptr restores the
// platform's engines, made on demand) and returns the previous engine 0;
// SetOfficeEngineFactory installs a maker of any number of engines.
using OfficeEngineFactory = std::function<std::shared_ptr<OfficeEngine>()>;
std::shared_ptr<OfficeEngine> SetOfficeEngine(std::shared_ptr<OfficeEngine> engine);
void SetOfficeEngineFactory(OfficeEngineFactory factory);

}  // namespace dravello
