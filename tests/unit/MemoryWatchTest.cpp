// The memory watch of an engine's processes over a stand-in process folder: it counts the
// process and its descendants only, and no process that took over the id of one of them since
// it last looked for them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "office/MemoryWatch.h"

using namespace dravello;

namespace {

const qint64 kPage = sysconf(_SC_PAGESIZE);

class MemoryWatchTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_proc.isValid()); }

    // A process as /proc shows it: its stat line (a command name with a space and a
    // parenthesis, as a command may have) and its memory in pages.
    void process(int pid, int parent, unsigned long long startTime, qint64 residentPages) {
        const QString folder = m_proc.filePath(QString::number(pid));
        QDir().mkpath(folder);
        QFile stat(folder + QStringLiteral("/stat"));
        ASSERT_TRUE(stat.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stat.write(QStringLiteral("%1 (soffice.bin) x) S %2 %1 %1 0 -1 4194560 10 0 0 0 5 3 0 0 "
                                  "20 0 4 0 %3 123456789 %4 18446744073709551615\n")
                       .arg(pid)
                       .arg(parent)
                       .arg(startTime)
                       .arg(residentPages)
                       .toLatin1());
        QFile statm(folder + QStringLiteral("/statm"));
        ASSERT_TRUE(statm.open(QIODevice::WriteOnly | QIODevice::Truncate));
        statm.write(QStringLiteral("%1 %2 100 10 0 50 0\n")
                        .arg(residentPages * 2)
                        .arg(residentPages)
                        .toLatin1());
    }
    void gone(int pid) { QDir(m_proc.filePath(QString::number(pid))).removeRecursively(); }

    QTemporaryDir m_proc;
};

TEST_F(MemoryWatchTest, CountsTheProcessAndItsDescendantsOnly) {
    process(1, 0, 1, 1000);      // init
    process(100, 1, 500, 10);    // the engine
    process(101, 100, 510, 20);  // its child
    process(102, 101, 520, 30);  // its grandchild
    process(200, 1, 530, 4000);  // unrelated
    MemoryWatch watch(100, m_proc.path());
    EXPECT_EQ(watch.residentBytes(true), 60 * kPage);

    // Past the cap only when above it; no cap, never.
    const struct {
        qint64 cap;
        bool past;
    } caps[] = {{60 * kPage, false}, {60 * kPage - 1, true}, {0, false}};
    for (const auto& c : caps) {
        MemoryWatch capped(100, m_proc.path());
        capped.setCap(c.cap);
        EXPECT_EQ(capped.pastCap(), c.past) << c.cap;
    }
}

TEST_F(MemoryWatchTest, AnIdTakenOverByAnotherProcessIsNotCounted) {
    process(1, 0, 1, 1000);
    process(100, 1, 500, 10);
    process(101, 100, 510, 20);
    process(102, 101, 520, 30);
    MemoryWatch watch(100, m_proc.path());
    ASSERT_EQ(watch.residentBytes(true), 60 * kPage);

    // The grandchild ended and an unrelated process got its id; the child ended too.
    process(102, 1, 900, 50'000);
    gone(101);
    EXPECT_EQ(watch.residentBytes(false), 10 * kPage);
    // Looked for again, the tree has the engine alone.
    EXPECT_EQ(watch.residentBytes(true), 10 * kPage);
}

TEST_F(MemoryWatchTest, ReadsTheSystemsOwnProcessFolder) {
    MemoryWatch watch(getpid());
    EXPECT_GT(watch.residentBytes(true), 0);
}

}  // namespace
