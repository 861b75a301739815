#pragma once

#include <sys/types.h>

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "office/EngineProfile.h"
#include "office/LauncherThread.h"
#include "office/OfficeEngine.h"

namespace dravello {

class EngineProcess;

// The client of the dravello-office helper process: starts the helper on first use and keeps
// it warm, restarts it after a crash, after a request that ran past the watchdog, and after a
// fixed number of documents, and after it passed its memory cap. A document whose load the warm
// engine refuses as unreadable is tried once more by a one-shot conversion of the same office in a
// process of its own. Both run in the engine's jail where one can be made (EngineJail), which shows
// each document at its own absolute path for as long as it is open, and nothing else of its folder.
// Calls come from one worker thread at a time; shutdown() and interrupt() may come from any thread
// and make a call in progress fail at once.
class HelperProcessEngine final : public OfficeEngine {
  public:
    struct Options {
        // Empty: $DRAVELLO_OFFICE_HOST, then dravello-office next to the running program,
        // then the installed helper.
        QString helperPath;
        // Empty: $DRAVELLO_LIBREOFFICE_DIR, else Debian's /usr/lib/libreoffice/program.
        QString programDir;
        // Watchdog of every request, in seconds; 0: EngineTimeoutSeconds().
        int timeoutSeconds = 0;
        // A helper is replaced after this many documents (planned restart).
        int documentsPerEngine = 200;
    };

    // How helpers ended so far: planned stops (document limit, shutdown) against crashes
    // and watchdog kills; and which route loaded the documents.
    struct Counters {
        int starts = 0;
        int plannedStops = 0;
        int crashes = 0;
        int timeouts = 0;
        int tooLarge = 0;            // engines stopped for passing their memory cap
        int warmLoads = 0;           // documents the warm engine loaded
        int oneShotConversions = 0;  // documents only a one-shot conversion could read
    };

    HelperProcessEngine();
    explicit HelperProcessEngine(Options options);
    ~HelperProcessEngine() override;

    bool start(EngineFailure* failure) override;
    int load(const QString& path, EngineFamily expected, EngineFailure* failure) override;
    bool exportPdf(int handle, const QString& pdfPath, EngineFailure* failure) override;
    void close(int handle) override;
    void shutdown() override;
    void interrupt() override;
    // At first EngineBudget::MemoryCapMb(1); a one-shot conversion has the same cap.
    void setMemoryCap(qint64 megabytes) override;

    Counters counters() const;
    // The running helper's process id (that of its jail when it is jailed: the helper ends
    // with it), or 0.
    pid_t helperPid() const;
    // The watchdog now in force, in seconds.
    int timeoutSeconds() const;
    qint64 memoryCapMb() const;
    // The engine's log: the helper's diagnostics and the client's lines about its engines.
    QString logPath() const;

  private:
    struct OpenDocument {
        int engineSerial = 0;
        int helperHandle = 0;
        // The document's absolute path, at which the warm engine was shown it.
        QString path;
        // A document converted by a one-shot conversion: the finished process, whose output
        // folder holds the PDF of this name until the document is closed.
        std::unique_ptr<EngineProcess> oneShot;
        QString oneShotPdf;
    };

    bool ensureRunning(uint64_t generation, EngineFailure* failure);
    bool request(uint64_t generation, const std::string& line, std::string* answer,
                 EngineFailure* failure);
    int loadOneShot(uint64_t generation, const QString& path, EngineFamily expected,
                    const EngineFailure& warm, EngineFailure* failure);
    void stopHelper();
    void dropHelper();
    uint64_t generation() const;
    // Adds a line to the engine's log (beside its profile).
    void log(const QString& line) const;

    const Options m_options;
    std::mutex m_callMutex;           // one request at a time; held for a whole call
    mutable std::mutex m_stateMutex;  // what interrupt() touches from another thread
    std::unique_ptr<EngineProcess> m_process;
    EngineProcess* m_oneShotRunning = nullptr;  // a one-shot conversion under way
    bool m_busy = false;
    uint64_t m_generation = 0;
    qint64 m_memoryCapMb = 0;
    Counters m_counters;

    LauncherThread m_launcher;
    EngineProfile m_profile;
    EngineProfile m_oneShotProfile{QStringLiteral("oneshot-profile")};
    bool m_logStarted = false;
    int m_engineSerial = 0;
    int m_documentsSinceStart = 0;
    int m_nextHandle = 0;
    std::map<int, OpenDocument> m_open;
};

// The client of the dravello-office helper process.
std::shared_ptr<OfficeEngine> MakeHelperProcessEngine();

}  // namespace dravello
