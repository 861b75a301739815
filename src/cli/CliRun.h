#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

#include "batch/ConvertWorker.h"
#include "cli/CliProgress.h"

namespace dravello {

// One run of the command-line front end: starts the worker, receives
// its reports on the main thread, feeds the progress display and keeps each document's
// result. Emits finished() once the worker has ended and let go of everything.
class CliRun final : public QObject {
    Q_OBJECT
  public:
    // `renderThreads`, `engines` and `pool` as ConvertWorker takes them (0: the default).
    CliRun(RunSettings settings, CliProgress& progress, int renderThreads, int engines,
           EnginePool& pool);

    // Called on the main thread with each document's result as it is reported, in list
    // order, before the progress display shows it.
    void setDocumentHandler(std::function<void(const DocumentResult&)> handler) {
        m_documentHandler = std::move(handler);
    }

    void start();
    // Ends the run early (Ctrl-C): the document in progress is stopped, later ones are
    // never started.
    void stop();
    bool stopped() const { return m_stopped; }

    // Entry i is the result of document i; documents the run never reached are reported as
    // stopped.
    const std::vector<DocumentResult>& results() const { return m_results; }

  signals:
    void finished();

  protected:
    bool event(QEvent* event) override;

  private:
    const QStringList m_paths;
    CliProgress& m_progress;
    ConvertWorker m_worker;
    QTimer m_refresh;
    std::vector<DocumentResult> m_results;
    std::function<void(const DocumentResult&)> m_documentHandler;
    bool m_stopped = false;
};

}  // namespace dravello
