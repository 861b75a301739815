#pragma once

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>

#include "batch/DocumentResult.h"
#include "run/RunSettings.h"

namespace dravello {

class ConvertClass;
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
// the engines as they become free, each engine on an export thread of its own, and the pages
// of the exported documents render on a pool of render threads; the files written, the
// reports and their order stay those of the one-thread run. After a stop request the
// document in progress is reported as stopped and the run ends with the -1 event; later
// documents get no report and leave nothing behind. Destroying a running worker asks it to
// stop and waits for it.
class ConvertWorker final : public QThread {
    Q_OBJECT
  public:
    // `renderThreads`: the number of render threads, 0 for one per processor core.
    // `engines`: the office engines exporting side by side, 0 for the machine's default
    // (EngineBudget); no more than the installed engines allow.
    ConvertWorker(RunSettings settings, QObject* receiver, QObject* parent = nullptr,
                  int renderThreads = 0, int engines = 0);
    ~ConvertWorker() override;

    // Asks the run to end between pages and between documents, and interrupts the engines
    // so that an export in progress fails promptly. Callable from any thread; returns at
    // once.
    void requestStop();
    bool stopRequested() const { return m_stop.load(); }

    // The render threads a run uses: `requested`, or one per processor core for 0.
    static int RenderThreads(int requested);
    // Makes the engines a run with `requestedEngines` and `renderThreads` (as the
    // constructor takes them) uses and gives each its memory cap; returns how many there
    // are. Call it on a thread of normal priority: the constructor does.
    static int PrepareEngines(int requestedEngines, int renderThreads);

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
    // The export thread of engine `engine`: takes the next document while there is one.
    void ExportLoop(int engine, PagePipeline& pipeline, Handout& handout);
    void Post(int index, DocumentResult result);

    RunSettings m_settings;
    const int m_renderThreads;
    const int m_engines;
    QPointer<QObject> m_receiver;
    std::atomic<bool> m_stop{false};
};

// For a front end that is about to exit, after its worker has finished (or was never
// started): stops the office engines and removes the temp workspace.
void ReleaseRunResources();

}  // namespace dravello
