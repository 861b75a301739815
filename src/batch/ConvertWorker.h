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
// own thread (at idle priority) and posts a ConvertProgressEvent to `receiver` after each
// document and at the end. With one render thread it does one document, and one page, after
// the other. With more, the pages of a document render on a pool of render threads while
// the next document is exported (one PDF ahead at most); the files written, the reports and
// their order stay those of the one-thread run. After a stop request the document in
// progress is reported as stopped and the run ends with the -1 event; later documents get
// no report. Destroying a running worker asks it to stop and waits for it.
class ConvertWorker final : public QThread {
    Q_OBJECT
  public:
    // `renderThreads`: the number of render threads; 0 for one per processor core.
    ConvertWorker(RunSettings settings, QObject* receiver, QObject* parent = nullptr,
                  int renderThreads = 0);
    ~ConvertWorker() override;

    // Asks the run to end between pages and between documents, and interrupts the engine
    // so that an export in progress fails promptly. Callable from any thread; returns at
    // once.
    void requestStop();
    bool stopRequested() const { return m_stop.load(); }

    // The render threads a run uses: `requested`, or one per processor core for 0.
    static int RenderThreads(int requested);

  protected:
    void run() override;  // ConvertThreadProc

  private:
    // The export half of document `index`: the checks, the export to `pdfPath`, then its
    // document folder (none when the run stopped during the export).
    DocumentResult ExportDocument(ConvertClass& convert, int index, const QString& pdfPath,
                                  ExportOutcome* exported);
    void RunOneAfterTheOther(ConvertClass& convert);
    void RunPipelined(ConvertClass& convert, int threads);
    void Post(int index, DocumentResult result);

    RunSettings m_settings;
    const int m_renderThreads;
    QPointer<QObject> m_receiver;
    std::atomic<bool> m_stop{false};
};

// For a front end that is about to exit, after its worker has finished (or was never
// started): stops the office engine and removes the temp workspace.
void ReleaseRunResources();

}  // namespace dravello
