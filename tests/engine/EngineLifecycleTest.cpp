// The engine client's handling of its helper process: a helper killed or silent in the middle
// of a call, planned restarts, handles that outlive their helper, and what shutdown leaves.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <future>
#include <thread>

#include "EngineTestSupport.h"
#include "office/EngineProcess.h"
#include "office/EngineProtocol.h"
#include "office/HelperProcessEngine.h"

using namespace dravello;
using namespace dravello::test;

namespace {

bool ProcessExists(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH);
}

// Helper processes of this test, jailed or not, orphaned or not: those that work in one of
// its temp folders.
QList<pid_t> HelperChildren() {
    const QByteArray ours = "TMPDIR=" + QFile::encodeName(EngineProcess::TempRoot()) + '/' +
                            QByteArray::number(getpid()) + '-';
    QList<pid_t> found;
    for (const pid_t pid : ProcessesNamed(QStringLiteral("dravello-office"))) {
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environment.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& variable : environment.readAll().split('\0')) {
            if (variable.startsWith(ours)) found << pid;
        }
    }
    return found;
}

// This process's helper temp folders.
QStringList OwnTempFolders() {
    return QDir(EngineProcess::TempRoot())
        .entryList({QStringLiteral("%1-*").arg(getpid())}, QDir::Dirs | QDir::NoDotAndDotDot);
}

class EngineLifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_work.isValid());
        m_hangFile = m_work.filePath(QStringLiteral("hang"));
        qputenv(engine_protocol::kHangFileVariable, QFile::encodeName(m_hangFile));
    }
    void TearDown() override { qunsetenv(engine_protocol::kHangFileVariable); }

    std::unique_ptr<HelperProcessEngine> makeEngine(int timeoutSeconds, int documents = 200) {
        HelperProcessEngine::Options options;
        options.timeoutSeconds = timeoutSeconds;
        options.documentsPerEngine = documents;
        return std::make_unique<HelperProcessEngine>(options);
    }
    // The helper stops answering at its next load (the file is gone once it has seen it).
    void armHang() {
        QFile file(m_hangFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void waitUntilHelperHangs() {
        for (int i = 0; i < 600 && QFileInfo::exists(m_hangFile); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(QFileInfo::exists(m_hangFile));
    }
    // Starts a load on another thread and returns once the helper has stopped answering it.
    std::future<int> startHangingLoad(HelperProcessEngine& engine) {
        armHang();
        auto call = std::async(std::launch::async, [&engine] {
            EngineFailure error;
            return engine.load(FixturePath("text.docx"), EngineFamily::Text, &error);
        });
        waitUntilHelperHangs();
        return call;
    }
    // Loads, exports and closes one document; true when a PDF of its pages came out.
    bool convertsAgain(HelperProcessEngine& engine) {
        const QString pdf = m_work.filePath(QStringLiteral("again.pdf"));
        QFile::remove(pdf);
        EngineFailure error;
        const int handle = engine.load(FixturePath("text.docx"), EngineFamily::Text, &error);
        const bool exported = handle != 0 && engine.exportPdf(handle, pdf, &error);
        engine.close(handle);
        return exported && PdfPageCount(pdf) == 3;
    }

    QTemporaryDir m_work;
    QString m_hangFile;
};

TEST_F(EngineLifecycleTest, HelperKilledDuringACallFailsItPromptlyAndTheNextCallSucceeds) {
    auto engine = makeEngine(60);
    ASSERT_TRUE(engine->start(nullptr));
    const pid_t first = engine->helperPid();
    QElapsedTimer clock;
    clock.start();
    auto call = startHangingLoad(*engine);
    kill(first, SIGKILL);
    EXPECT_EQ(call.get(), 0);
    EXPECT_LT(clock.elapsed(), 30'000);  // well before the 60 s watchdog
    EXPECT_EQ(engine->counters().crashes, 1);
    EXPECT_TRUE(convertsAgain(*engine));
    EXPECT_NE(engine->helperPid(), first);
}

TEST_F(EngineLifecycleTest, SilentHelperIsKilledAtTheTimeoutAndTheNextCallSucceeds) {
    auto engine = makeEngine(3);
    ASSERT_TRUE(engine->start(nullptr));
    const pid_t silent = engine->helperPid();
    armHang();
    EngineFailure error;
    EXPECT_EQ(engine->load(FixturePath("text.docx"), EngineFamily::Text, &error), 0);
    EXPECT_EQ(error.reason, FailureReason::TimedOut);
    EXPECT_TRUE(error.text.contains(QStringLiteral("3 s"))) << error.text.toStdString();
    EXPECT_FALSE(ProcessExists(silent));
    const auto counters = engine->counters();
    EXPECT_EQ(counters.timeouts, 1);
    EXPECT_EQ(counters.crashes, 0);
    EXPECT_TRUE(convertsAgain(*engine));
}

TEST_F(EngineLifecycleTest, ShutdownFromAnotherThreadEndsACallInProgress) {
    auto engine = makeEngine(60);
    ASSERT_TRUE(engine->start(nullptr));
    QElapsedTimer clock;
    clock.start();
    auto call = startHangingLoad(*engine);
    engine->shutdown();
    EXPECT_EQ(call.get(), 0);
    EXPECT_LT(clock.elapsed(), 30'000);
    EXPECT_EQ(engine->helperPid(), 0);
    EXPECT_TRUE(HelperChildren().isEmpty());
    EXPECT_EQ(engine->counters().crashes, 0);
}

TEST_F(EngineLifecycleTest, ReplacesTheHelperAfterTheDocumentLimitAsAPlannedStop) {
    auto engine = makeEngine(60, 2);
    ASSERT_TRUE(convertsAgain(*engine));
    const pid_t first = engine->helperPid();
    ASSERT_TRUE(convertsAgain(*engine));
    EXPECT_EQ(engine->helperPid(), first);
    ASSERT_TRUE(convertsAgain(*engine));
    EXPECT_NE(engine->helperPid(), first);
    EXPECT_FALSE(ProcessExists(first));
    const auto counters = engine->counters();
    EXPECT_EQ(counters.starts, 2);
    EXPECT_EQ(counters.plannedStops, 1);
    EXPECT_EQ(counters.crashes, 0);
}

TEST_F(EngineLifecycleTest, HandleFromACrashedHelperNeverExportsAnotherDocument) {
    auto engine = makeEngine(60);
    EngineFailure error;
    const int old = engine->load(FixturePath("text.docx"), EngineFamily::Text, &error);
    ASSERT_NE(old, 0) << error.text.toStdString();
    kill(engine->helperPid(), SIGKILL);
    // The next helper hands out its own first handle for a different document.
    EXPECT_EQ(engine->load(FixturePath("short.docx"), EngineFamily::Text, &error), 0);
    const int fresh = engine->load(FixturePath("short.docx"), EngineFamily::Text, &error);
    ASSERT_NE(fresh, 0) << error.text.toStdString();
    const QString pdf = m_work.filePath(QStringLiteral("old.pdf"));
    EXPECT_FALSE(engine->exportPdf(old, pdf, &error));
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(engine->exportPdf(fresh, pdf, &error));
    EXPECT_EQ(PdfPageCount(pdf), 1);
}

TEST_F(EngineLifecycleTest, ShutdownLeavesNoHelperProcessAndNoTempFolder) {
    auto engine = makeEngine(60);
    ASSERT_TRUE(convertsAgain(*engine));
    const pid_t helper = engine->helperPid();
    // The helper works in a private temp folder of its own.
    QFile environment(QStringLiteral("/proc/%1/environ").arg(helper));
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
    const QByteArray tmpdir = "TMPDIR=" + QFile::encodeName(EngineProcess::TempRoot()) + "/";
    bool privateTemp = false;
    for (const QByteArray& variable : environment.readAll().split('\0')) {
        privateTemp = privateTemp || variable.startsWith(tmpdir);
    }
    EXPECT_TRUE(privateTemp);
    EXPECT_EQ(OwnTempFolders().size(), 1);

    engine->shutdown();
    EXPECT_FALSE(ProcessExists(helper));
    EXPECT_TRUE(HelperChildren().isEmpty());
    EXPECT_TRUE(OwnTempFolders().isEmpty());
}

TEST_F(EngineLifecycleTest, HelperAskedForByAnIdlePriorityThreadRunsAtNormalPriority) {
    // A run's worker asks for the engine from an idle-priority thread; an engine that took
    // that priority over would starve whenever anything else keeps the processors busy.
    auto engine = makeEngine(60);
    std::thread worker([&] {
        const sched_param none{};
        ASSERT_EQ(pthread_setschedparam(pthread_self(), SCHED_IDLE, &none), 0);
        EXPECT_TRUE(engine->start(nullptr));
    });
    worker.join();
    ASSERT_NE(engine->helperPid(), 0);
    EXPECT_EQ(sched_getscheduler(engine->helperPid()), SCHED_OTHER);
}

}  // namespace
