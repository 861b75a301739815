#include <gtest/gtest.h>

#include "batch/ProcessorShare.h"

using namespace dravello;
using Clock = ProcessorShare::Clock;
using std::chrono::milliseconds;

TEST(ProcessorShare, APageStartsOnlyOnAProcessorNoExportHolds) {
    const ProcessorShare share(2, 1, Clock::now());
    const struct {
        int exporting, rendering;
        bool mayRender;
    } cases[] = {{0, 0, true},  {0, 1, true},  {0, 2, false}, {1, 0, true},
                 {1, 1, false}, {2, 0, false}, {3, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(share.mayRender(c.exporting, c.rendering), c.mayRender)
            << c.exporting << " exporting, " << c.rendering << " rendering";
}

// Cheap pages leave processors to more engines, dear ones keep them for themselves.
TEST(ProcessorShare, ARunStartsWithTheEnginesItsExportsShareOfTheWorkCallsFor) {
    const struct {
        int processors, level;
        const char* extension;
        int engines;
    } cases[] = {
        {2, 1, ".jpg", 2}, {2, 2, ".jpg", 1},  {2, 3, ".jpg", 1}, {2, 1, ".png", 1},
        {2, 1, ".bmp", 2}, {4, 2, ".jpg", 2},  {4, 1, ".jpg", 3}, {8, 2, ".png", 2},
        {1, 1, ".jpg", 1}, {16, 3, ".png", 2}, {2, 1, ".gif", 2},  // an unknown one as JPG
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessorShare::StartingExportThreads(c.processors, c.level, c.extension),
                  c.engines)
            << c.processors << " processors, level " << c.level << ", " << c.extension;
}

namespace {

// An export that takes `took` from `t` (moved on to its end), with `exporting` exports and
// `rendering` pages under way, a page waiting or not, and `documentsLeft` left while it runs.
void Export(ProcessorShare& share, Clock::time_point& t, milliseconds took, bool firstOfItsThread,
            int exporting, int rendering, bool pageWaiting, int documentsLeft) {
    share.changed(t, exporting, rendering, pageWaiting, documentsLeft);
    t += took;
    share.exportEnded(t, took, firstOfItsThread);
}

// A run on two processors with one export thread: its first export takes 800 ms (with the
// engine's start), every later one 200 ms, one after the other; while each runs, the pages
// leave `idleWhileExporting` processors idle for want of a PDF. Returns whether another
// export thread starts at the end of the `exports`-th export, with `documentsLeft` left then.
bool AnotherThreadAfter(int exports, int idleWhileExporting, int documentsLeft) {
    Clock::time_point t = Clock::now();
    ProcessorShare share(2, 1, t);
    Export(share, t, milliseconds(800), true, 1, 0, false, documentsLeft + exports);
    for (int i = 1; i < exports; ++i)
        Export(share, t, milliseconds(200), false, 1, 1 - idleWhileExporting,
               idleWhileExporting == 0, documentsLeft + exports - i);
    return share.startAnotherExportThread(t, documentsLeft, milliseconds(0));
}

}  // namespace

TEST(ProcessorShare, AnotherExportThreadStartsWhenIdleProcessorsWouldPayForItsEngine) {
    const struct {
        const char* what;
        int exports, idle, documentsLeft;
        bool starts;
    } cases[] = {
        // the second processor idle all along, 10 exports to come: 2 s idle against 0.6 s
        {"pages wait for the exports", 3, 1, 10, true},
        {"pages keep the other processor busy", 3, 0, 10, false},
        {"too few documents left to pay for an engine", 3, 1, 2, false},
        {"no ordinary export measured yet", 1, 1, 10, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnotherThreadAfter(c.exports, c.idle, c.documentsLeft), c.starts) << c.what;
}

TEST(ProcessorShare, AStartedThreadIsMeasuredOnceItDelivers) {
    Clock::time_point t = Clock::now();
    ProcessorShare share(4, 1, t);
    Export(share, t, milliseconds(800), true, 1, 0, false, 20);
    Export(share, t, milliseconds(200), false, 1, 0, false, 19);
    ASSERT_TRUE(share.startAnotherExportThread(t, 18, milliseconds(0)));
    EXPECT_EQ(share.exportThreads(), 2);
    // Until the new thread's first PDF, no other starts however idle the processors are.
    t += milliseconds(500);
    share.exportEnded(t, milliseconds(200), false);
    EXPECT_FALSE(share.startAnotherExportThread(t, 16, milliseconds(0)));
    // Its first PDF starts a new measure: nothing measured yet, then idle processors again.
    share.exportEnded(t, milliseconds(900), true);
    share.changed(t, 2, 0, false, 15);
    EXPECT_FALSE(share.startAnotherExportThread(t, 15, milliseconds(0)));
    Export(share, t, milliseconds(200), false, 2, 0, false, 15);
    EXPECT_TRUE(share.startAnotherExportThread(t, 14, milliseconds(0)));
    EXPECT_EQ(share.exportThreads(), 3);
}

// A first document that hangs: nothing is measured, but the next ones need not wait for it
// once it has taken far longer than any export should, as long as a processor is idle.
TEST(ProcessorShare, AnExportThatTakesFarTooLongLetsAnotherThreadStart) {
    Clock::time_point t = Clock::now();
    ProcessorShare share(2, 1, t);
    share.changed(t, 1, 0, false, 7);
    const auto almost = ProcessorShare::kLongExport - milliseconds(1);
    EXPECT_FALSE(share.startAnotherExportThread(t + almost, 7, almost));
    EXPECT_TRUE(share.startAnotherExportThread(t + ProcessorShare::kLongExport, 7,
                                               ProcessorShare::kLongExport));
    // Pages that keep every processor busy have no use for another engine.
    ProcessorShare busy(2, 1, t);
    busy.changed(t, 1, 1, true, 7);
    EXPECT_FALSE(busy.startAnotherExportThread(t + ProcessorShare::kLongExport, 7,
                                               ProcessorShare::kLongExport));
}

TEST(ProcessorShare, IdleProcessorsAtTheEndOfTheListCountForNothing) {
    Clock::time_point t = Clock::now();
    ProcessorShare share(2, 1, t);
    Export(share, t, milliseconds(800), true, 1, 0, false, 5);
    Export(share, t, milliseconds(200), false, 1, 1, true, 4);
    // Every document taken: the processors the pages leave idle are no engine's to fill.
    share.changed(t, 1, 0, false, 0);
    t += milliseconds(5000);
    share.changed(t, 1, 0, false, 0);
    EXPECT_FALSE(share.startAnotherExportThread(t, 1, milliseconds(0)));
}
