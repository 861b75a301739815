#pragma once

#include <QElapsedTimer>
#include <QString>
#include <mutex>

#include "batch/ConvertWorker.h"

namespace dravello {

// Shows the progress of a run on stderr: on a terminal a live bar (documents done, the
// current document's name, pages written, elapsed time) with failures printed above it;
// otherwise one plain line per finished document. Messages of the pipeline are printed
// without disturbing the bar; message() may be called from any thread.
class CliProgress {
  public:
    CliProgress(int documentCount, bool terminal);

    // Where the progress goes (default: stderr).
    void setOutputFd(int fd);

    void start(const QString& firstDocument);
    // Document `index` ended; `next` is the document now being converted (empty at the end).
    void documentFinished(int index, const DocumentResult& result, const QString& next);
    void message(const QString& text);
    // Redraws the bar (for the elapsed time); does nothing off a terminal.
    void refresh();
    // Clears the bar before the summary.
    void finish();

    qint64 elapsedMs() const { return m_clock.elapsed(); }

  private:
    void drawBarLocked();
    void clearBarLocked();
    void printLineLocked(const QString& line);
    void write(const QString& text);

    std::mutex m_mutex;
    const int m_total;
    const bool m_terminal;
    int m_done = 0;
    int m_pages = 0;
    QString m_current;
    bool m_barShown = false;
    int m_outputFd;
    QElapsedTimer m_clock;
};

}  // namespace dravello
