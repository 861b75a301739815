#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "office/EnginePool.h"

using namespace dravello;

namespace {

// An engine that only counts what is asked of it; `startable` says whether it can start.
class CountingEngine final : public OfficeEngine {
  public:
    explicit CountingEngine(bool startable) : m_startable(startable) {}
    bool start(EngineFailure* failure) override {
        ++starts;
        if (!m_startable && failure) *failure = {FailureReason::EngineCannotStart, {}};
        return m_startable;
    }
    int load(const QString&, EngineFamily, EngineFailure*) override { return 0; }
    bool exportPdf(int, const QString&, EngineFailure*) override { return false; }
    void close(int) override {}
    void shutdown() override { ++shutdowns; }
    void interrupt() override {}
    void setMemoryCap(qint64 megabytes) override { cap = megabytes; }

    std::atomic<int> starts{0};
    std::atomic<int> shutdowns{0};
    std::atomic<qint64> cap{0};

  private:
    const bool m_startable;
};

// Four engines, of which the second cannot start, for a run of three.
TEST(EnginePool, HandsOutTheLowestFreeEngineBoundToTheTakingThread) {
    std::vector<std::shared_ptr<CountingEngine>> made;
    EnginePool pool([&made] {
        made.push_back(std::make_shared<CountingEngine>(made.size() != 1));
        return made.back();
    });
    ASSERT_EQ(pool.prepare(3, 4), 3);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(pool.engines(), 3);
    for (const auto& engine : made) EXPECT_EQ(engine->cap.load(), pool.memoryCapMb());

    OfficeEngine* const unbound = &TheOfficeEngine();
    {
        const EnginePool::Lease first = pool.take();
        ASSERT_TRUE(first);
        EXPECT_EQ(&first.engine(), made[0].get());
        EXPECT_EQ(&TheOfficeEngine(), made[0].get());
        // The first engine's start is for its exports to report: the pool does not start it.
        EXPECT_EQ(made[0]->starts.load(), 0);
        {
            // The second cannot start: its documents go to the third.
            const EnginePool::Lease next = pool.take();
            ASSERT_TRUE(next);
            EXPECT_EQ(&next.engine(), made[2].get());
            EXPECT_EQ(&TheOfficeEngine(), made[2].get());
            EXPECT_EQ(made[1]->starts.load(), 1);
        }
        EXPECT_EQ(&TheOfficeEngine(), made[0].get());
        // A thread waits while every engine is out, and gets the first one given back.
        // (`new`, with a prvalue, makes a lease that can end before the first one.)
        std::unique_ptr<EnginePool::Lease> third(new EnginePool::Lease(pool.take()));
        EXPECT_EQ(&third->engine(), made[2].get());
        std::atomic<OfficeEngine*> waited{nullptr};
        std::thread waiter([&] {
            const EnginePool::Lease lease = pool.take();
            waited = &TheOfficeEngine();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(waited.load(), nullptr);
        third.reset();
        waiter.join();
        EXPECT_EQ(waited.load(), made[2].get());
    }
    EXPECT_EQ(&TheOfficeEngine(), unbound);
    EXPECT_EQ(made[1]->starts.load(), 1) << "an engine that cannot start was tried again";

    // The next run tries it again.
    pool.prepare(3, 4);
    {
        const EnginePool::Lease first = pool.take();
        const EnginePool::Lease second = pool.take();
        EXPECT_EQ(&second.engine(), made[2].get());
        EXPECT_EQ(made[1]->starts.load(), 2);
    }
}

// Destroying a pool stops its engines, and the start of the first one (which a program that
// returns early would otherwise leave running).
TEST(EnginePool, DestroyingThePoolStopsItsEngines) {
    auto engine = std::make_shared<CountingEngine>(true);
    {
        EnginePool pool([engine] { return engine; });
        pool.startFirst();
    }
    EXPECT_EQ(engine->starts.load(), 1);
    EXPECT_GE(engine->shutdowns.load(), 1);
}

// An engine whose start begins only when the test lets it (as a thread that the system has not
// run yet), and then runs until it is shut down: a stop asked for before a start has begun does
// not cut that start short.
class GatedEngine final : public OfficeEngine {
  public:
    bool start(EngineFailure*) override {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
        running = true;
        return true;
    }
    int load(const QString&, EngineFamily, EngineFailure*) override { return 0; }
    bool exportPdf(int, const QString&, EngineFailure*) override { return false; }
    void close(int) override {}
    void shutdown() override {
        stopAsked();
        running = false;
    }
    void interrupt() override { stopAsked(); }

    // Waits until a stop was asked for, then lets the start begin.
    void openAfterAStop() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopAsked; });
        m_open = true;
        m_changed.notify_all();
    }

    std::atomic<bool> running{false};

  private:
    void stopAsked() {
        std::lock_guard lock(m_mutex);
        m_stopAsked = true;
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_stopAsked = false;
};

// A shutdown that comes before the first engine's early start has begun its call still leaves
// no engine running.
TEST(EnginePool, ShutdownBeforeTheFirstStartBeganLeavesNoEngineRunning) {
    auto engine = std::make_shared<GatedEngine>();
    EnginePool pool([engine] { return engine; });
    pool.startFirst();
    std::thread stopping([&pool] { pool.shutdown(); });
    engine->openAfterAStop();
    stopping.join();
    EXPECT_FALSE(engine->running.load());
}

}  // namespace
