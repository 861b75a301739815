#include "batch/ProcessorShare.h"

#include <algorithm>
#include <iterator>

namespace dravello {

namespace {

// The exports' share of a run's processor time, in percent, by the page images' format and
// size level (1 small, 2 medium, 3 large), for ordinary word-processor documents: an export
// takes about 17 ms of processor time per page, a page image 6, 17 and 35 ms as JPG, 24, 76
// and 154 ms as PNG, 7, 21 and 43 ms as BMP (bench/end-to-end, bench_render_pages).
struct ExportShareRow {
    std::string_view extension;
    int percentByLevel[3];
};

constexpr ExportShareRow kExportShares[] = {
    {".jpg", {74, 50, 33}},
    {".png", {42, 18, 10}},
    {".bmp", {70, 45, 29}},
};

double Seconds(ProcessorShare::Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

int ProcessorShare::StartingExportThreads(int processors, int imageSizeLevel,
                                          std::string_view imageExtension) {
    const auto row =
        std::find_if(std::begin(kExportShares), std::end(kExportShares),
                     [&](const ExportShareRow& r) { return r.extension == imageExtension; });
    // An extension no encoder knows writes no page image: the pages cost what JPGs would.
    const ExportShareRow& shares = row != std::end(kExportShares) ? *row : kExportShares[0];
    const int percent = shares.percentByLevel[std::clamp(imageSizeLevel, 1, 3) - 1];
    return std::max((std::max(processors, 1) * percent + 99) / 100, 1);
}

ProcessorShare::ProcessorShare(int processors, int exportThreads, Clock::time_point now)
    : m_processors(std::max(processors, 1)),
      m_exportThreads(std::max(exportThreads, 1)),
      m_lastChange(now) {}

bool ProcessorShare::mayRender(int exporting, int rendering) const {
    return rendering < m_processors - exporting;
}

void ProcessorShare::changed(Clock::time_point now, int exporting, int rendering, bool pageWaiting,
                             int documentsLeft) {
    m_idleSeconds = idleSecondsUntil(now);
    m_lastChange = now;
    // Processors idle for want of a PDF, to which another engine could have given work; at the
    // end of the list none could.
    const bool idleForWantOfExports = !pageWaiting && documentsLeft > 0;
    m_idleProcessors = idleForWantOfExports ? std::max(m_processors - exporting - rendering, 0) : 0;
}

void ProcessorShare::exportEnded(Clock::time_point now, Clock::duration took,
                                 bool firstOfItsThread) {
    if (!firstOfItsThread) {
        m_exportSeconds += Seconds(took);
        ++m_exports;
        ++m_windowExports;
        return;
    }
    if (!m_measuring) m_firstExportSeconds = Seconds(took);
    // The thread delivers from now on: what the run looks like with it is measured afresh.
    m_threadStarting = false;
    m_measuring = true;
    m_windowStart = now;
    m_idleSeconds = 0;
    m_lastChange = now;
    m_windowExports = 0;
}

bool ProcessorShare::startAnotherExportThread(Clock::time_point now, int documentsLeft,
                                              Clock::duration longestExport) {
    if (m_threadStarting || documentsLeft <= 0) return false;
    const bool stuck = longestExport >= kLongExport && m_idleProcessors > 0;
    if (!stuck && !paysOff(now, documentsLeft)) return false;
    ++m_exportThreads;
    m_threadStarting = true;
    return true;
}

bool ProcessorShare::paysOff(Clock::time_point now, int documentsLeft) const {
    if (!m_measuring || m_windowExports == 0 || m_exports == 0) return false;
    const double window = Seconds(now - m_windowStart);
    if (window <= 0) return false;
    const double idleProcessors = idleSecondsUntil(now) / window;  // on average
    const double exportSeconds = m_exportSeconds / m_exports;
    // What an engine costs before its first PDF, at least one export's worth.
    const double startCost = std::max(m_firstExportSeconds - exportSeconds, exportSeconds);
    const double exportsToCome = documentsLeft * exportSeconds / m_exportThreads;
    return idleProcessors * exportsToCome > startCost;
}

double ProcessorShare::idleSecondsUntil(Clock::time_point now) const {
    if (!m_measuring || now <= m_lastChange) return m_idleSeconds;
    return m_idleSeconds + m_idleProcessors * Seconds(now - m_lastChange);
}

}  // namespace dravello
