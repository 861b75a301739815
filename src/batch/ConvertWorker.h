#pragma once

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>

#include "batch/DocumentResult.h"
#include "run/RunSettings.h"

namespace dravello {

class ConvertClass;
class EnginePool;
class PagePipeline;
struct ExportOutcome;

// Posted to the receiver after each document (index 0 .. N-1) and once at the end of
// the run (index -1, no result).
class ConvertProgressEvent final : public QEvent {
  public:
    static QEvent::Type eventType();  // QEvent::User + 12
    ConvertProgressEvent(int index, DocumentResult result);
    int index() const { return m_index; }
    const DocumentResult& result() const { return m_result; }

  private:
    int m_index;
    DocumentResult m_result;
};

// The batch worker of one run: converts the documents of `settings` in list order on its
// own thread (at the run's priority) and posts a ConvertProgressEvent to `receiver` after each
// document and at the end. With one render thread and one office engine it does one
// document, and one page, after the other. Otherwise documents are handed in list order to
// the engines of its pool as they become free, on an export thread for each engine (by
// default the engines start as ProcessorShare finds they pay off), and the pages of the
// exported documents render on a pool of render threads; the files written, the reports and
// their order stay those of the one-thread run. A document that waits only for an earlier
// one's report holds up no engine: the others take the next documents meanwhile. After a stop
// request the document in progress is reported as stopped and the run ends with the -1 event;
// later documents get no report and leave nothing behind. Destroying a running worker asks it
// to stop and waits for it.
class ConvertWorker final : public QThread {
    Q_OBJECT
  public:
    // `renderThreads`: the number of render threads, 0 for one per processor the run may use
    // (EngineBudget).
    // `engines`: the office engines of `pool` exporting side by side, all from the start; 0
    // for the machine's default (EngineBudget's number, the most the run uses, started as they
    // pay off); the constructor prepares the pool for them, so make the worker on a thread of
    // normal priority.
    ConvertWorker(RunSettings settings, QObject* receiver, QObject* parent = nullptr,
                  int renderThreads = 0, int engines = 0, EnginePool* pool = nullptr);
    ~ConvertWorker() override;

    // Asks the run to end between pages and between documents, and interrupts the engines
    // so that an export in progress fails promptly. Callable from any thread; returns at
    // once.
    void requestStop();
    bool stopRequested() const { return m_stop.load(); }

    // The render threads a run uses: `requested`, or for 0 one per processor it may use.
    static int RenderThreads(int requested);

  protected:
    void run() override;  // ConvertThreadProc

  private:
    struct Handout;

    // The checks of `path` and its export to `pdfPath`; Stopped when the run stopped during
    // it.
    ExportOutcome ExportDocument(ConvertClass& convert, const QString& path,
                                 const QString& pdfPath);
    void RunOneAfterTheOther(ConvertClass& convert);
    void RunPipelined();
    // Export thread `thread`: takes an engine and the next document while there is one; with
    // `whenItPaysOff`, only once the pipeline finds that one more export thread pays off.
    void ExportLoop(int thread, bool whenItPaysOff, PagePipeline& pipeline, Handout& handout);
    void Post(int index, DocumentResult result);

    RunSettings m_settings;
    EnginePool& m_pool;
    const int m_renderThreads;
    const int m_engines;       // the most export threads (and engines) the run uses
    const bool m_growExports;  // the machine's default: export threads start as they pay off
    QPointer<QObject> m_receiver;
    std::atomic<bool> m_stop{false};
};

// For a front end that is about to exit, after its worker has finished (or was never
// started): stops the engines of `pool` (null: TheEnginePool()) and removes the temp workspace.
void ReleaseRunResources(EnginePool* pool = nullptr);

// For a process that the system ends within seconds whatever it does (a closed console on
// Windows), from any thread, while the worker may still run: ends the office calls in
// progress, and with them the office processes this run started, and removes the temp
// workspace for good, trying again while the render threads let go of its files, until
// `deadline`.
void ReleaseRunResourcesBefore(std::chrono::steady_clock::time_point deadline);

}  // namespace dravello
