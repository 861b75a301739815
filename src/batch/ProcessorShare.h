#pragma once

#include <chrono>
#include <string_view>

namespace dravello {

// How a pipelined run shares its processors between the exports and the pages, and how many
// export threads (each with its office engine) it runs. Plain bookkeeping: the page pipeline
// calls it under its own lock, with the time of each change.
//
// An export holds a processor from its start to its end (an office engine works on one thread),
// and a page renders only on a processor that no export holds: every later page waits for the
// exports, so they are never slowed by pages that can wait, and no more threads run at once
// than the run has processors for.
//
// A run starts as many export threads as the exports' usual share of its processor time calls
// for (StartingExportThreads). Another one starts when
// - the processors that the pages leave idle while documents wait to be exported, at the rate
//   measured since the last export thread delivered its first PDF, would add up over the
//   exports still to come to more processor time than starting an engine costs (the first
//   export's time beyond an ordinary one's); while pages wait to render, no processor is idle,
//   and a further engine would only take time from them;
// - or processors are idle while an export has run for kLongExport: a document that takes
//   that long is huge or stuck, and the next ones need not wait for it.
class ProcessorShare {
  public:
    using Clock = std::chrono::steady_clock;

    // An ordinary document exports in well under a second.
    static constexpr Clock::duration kLongExport = std::chrono::seconds(10);

    // The export threads a run on `processors` starts with: the processors that the exports'
    // usual share of the work takes (at least one), by the page images' extension and size
    // level.
    static int StartingExportThreads(int processors, int imageSizeLevel,
                                     std::string_view imageExtension);

    // `processors`: the run's render threads, one per processor it may use; `exportThreads`:
    // those it starts with.
    ProcessorShare(int processors, int exportThreads, Clock::time_point now);

    // Whether a page may start while `exporting` exports and `rendering` pages are under way.
    bool mayRender(int exporting, int rendering) const;

    // The state after a change at `now`: exports and pages under way, whether a page waits to
    // be started, and how many documents no export thread has taken yet.
    void changed(Clock::time_point now, int exporting, int rendering, bool pageWaiting,
                 int documentsLeft);
    // An export that took `took` has ended at `now`; `firstOfItsThread`: the first one of its
    // export thread (for the first thread, it includes the engine's start).
    void exportEnded(Clock::time_point now, Clock::duration took, bool firstOfItsThread);

    // Whether one more export thread should start now, with `documentsLeft` documents left to
    // take while the longest export under way has run for `longestExport`; when it should, it
    // counts as started (and no other starts before its first PDF).
    bool startAnotherExportThread(Clock::time_point now, int documentsLeft,
                                  Clock::duration longestExport);
    int exportThreads() const { return m_exportThreads; }

  private:
    bool paysOff(Clock::time_point now, int documentsLeft) const;
    double idleSecondsUntil(Clock::time_point now) const;

    const int m_processors;
    int m_exportThreads;
    bool m_threadStarting = false;  // an added thread has not delivered its first PDF yet

    Clock::time_point m_lastChange;
    int m_idleProcessors = 0;  // since m_lastChange, for want of a PDF

    // Since the last export thread delivered its first PDF: processor seconds left idle while
    // documents waited, and the exports that ended.
    bool m_measuring = false;
    Clock::time_point m_windowStart;
    double m_idleSeconds = 0;
    int m_windowExports = 0;

    double m_firstExportSeconds = 0;  // the first thread's first export, with the engine's start
    double m_exportSeconds = 0;       // the exports that were not the first of their thread
    int m_exports = 0;
};

}  // namespace dravello
