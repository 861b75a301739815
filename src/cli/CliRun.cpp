/*
 * Ties the worker to the progress display and keeps one result per document. The worker's reports
 * arrive as events: an index within the list stores a result and passes it on, and -1 ends the
 * run.
 */
#include "cli/CliRun.h"

#include "cli/CliReport.h"
#include "run/MessageChannel.h"

namespace dravello {

CliRun::CliRun(RunSettings settings, CliProgress& progress, int renderThreads, int engines,
               EnginePool& pool)
    : m_paths(settings.documentPaths),
      m_progress(progress),
      m_worker(std::move(settings), this, nullptr, renderThreads, engines, &pool) {
    // Each document starts as not reached and is overwritten when its report arrives, so a run
    // stopped early needs no filling in afterwards.
    for (const QString& path : m_paths) {
        DocumentResult notReached;
        notReached.status = DocumentResult::Status::Stopped;
        notReached.reason = FailureReason::Stopped;
        notReached.path = path;
        notReached.error = NotReachedReason();
        m_results.push_back(notReached);
    }
    m_refresh.setInterval(1000);
    connect(&m_refresh, &QTimer::timeout, this, [this] { m_progress.refresh(); });
}

void CliRun::start() {
    // value(0) gives an empty string for an empty list, and then no bar is drawn.
    m_progress.start(m_paths.value(0));
    m_refresh.start();
    m_worker.start();
}

void CliRun::stop() {
    if (m_stopped) return;
    m_stopped = true;
    m_progress.message(QStringLiteral("Stopping: the document in progress is abandoned..."));
    // Stopping cuts the engine off; the abandoned export's "cannot start" message would
    // only mislead, so messages of the rest of the run are dropped.
    SetMessageHandler([](const QString&) {});
    m_worker.requestStop();
}

bool CliRun::event(QEvent* event) {
    if (event->type() != ConvertProgressEvent::eventType()) return QObject::event(event);
    const auto* progress = static_cast<ConvertProgressEvent*>(event);
    const int index = progress->index();
    if (index >= 0 && index < static_cast<int>(m_results.size())) {
        m_results[static_cast<std::size_t>(index)] = progress->result();
        if (m_documentHandler) m_documentHandler(progress->result());
        m_progress.documentFinished(index, progress->result(), m_paths.value(index + 1));
    } else if (index == -1) {
        m_refresh.stop();
        // The thread is joined before finished() goes out, so a receiver can rely on the worker
        // having ended.
        m_worker.wait();
        m_progress.finish();
        emit finished();
    }
    return true;
}

}  // namespace dravello
