#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "office/OfficeEngine.h"

namespace dravello {

using OfficeEngineFactory = std::function<std::shared_ptr<OfficeEngine>()>;

// The office engines of a program, kept warm from one run to the next: how many a run uses and
// how much memory each may take (EngineBudget), the start of the first one while the documents
// are looked for, and the hand-out of a free engine for each document's export. An engine handed
// out is bound to the thread that took it until it is given back, and the automation servers,
// which only know TheOfficeEngine(), reach it there. Destroying the pool stops its engines.
class EnginePool {
  public:
    class Lease;

    // Engines are made by `factory` when a run needs them. Make the pool's engines (prepare())
    // on a thread of normal priority: a helper-process engine's child processes inherit the
    // priority of the thread that made it.
    explicit EnginePool(OfficeEngineFactory factory = DefaultFactory());
    ~EnginePool();
    EnginePool(const EnginePool&) = delete;
    EnginePool& operator=(const EnginePool&) = delete;

    // Sizes the pool for a run: `requested` engines, or for 0 EngineBudget's default for a run
    // on `renderThreads` render threads, as far as the factory makes them. Makes them, gives
    // each its memory cap and returns how many the run uses.
    int prepare(int requested, int renderThreads);
    // What the last prepare() chose: the engines, and each one's memory cap in MiB (0 before).
    int engines() const;
    qint64 memoryCapMb() const;

    // Starts the first engine on a thread of its own and returns at once, so that it is ready
    // by the time the first document comes (a call on it meanwhile waits for the start to end).
    void startFirst();
    // The first engine, made now if it does not exist yet.
    OfficeEngine& first();

    // Hands out the free engine of the lowest number among those the run uses, waiting while
    // all are out. An engine other than the first is started here, and one that cannot start
    // is left out until the next prepare(): its documents go to the others. The first engine's
    // start failure is for each export to report, as with a single engine.
    Lease take();

    // interrupt() and shutdown() of every engine made so far; shutdown() also ends the start
    // begun by startFirst(). Both may be called from any thread.
    void interrupt();
    void shutdown();

    // For tests. useOnly() makes `engine` the only engine (nullptr: engines made by the
    // default factory again) and returns the previous first engine; useFactory() drops the
    // engines made so far and makes later ones with `factory`.
    std::shared_ptr<OfficeEngine> useOnly(std::shared_ptr<OfficeEngine> engine);
    void useFactory(OfficeEngineFactory factory);

    // The client of the dravello-office helper process.
    static OfficeEngineFactory DefaultFactory();

  private:
    void giveBack(std::size_t index);
    std::vector<std::shared_ptr<OfficeEngine>> madeEngines() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_returned;
    struct Made {
        std::shared_ptr<OfficeEngine> engine;
        bool out = false;          // handed out
        bool cannotStart = false;  // left out until the next prepare()
    };
    OfficeEngineFactory m_factory;  // empty: no more engines than `m_made`
    std::vector<Made> m_made;
    int m_engines = 1;
    qint64 m_memoryCapMb = 0;
    std::thread m_firstStart;
};

// An engine handed out by EnginePool::take(), bound to the thread that took it, and given back
// (and unbound) when the lease ends: keep it on that thread, and end a thread's leases in the
// reverse order of their taking. Empty when none was handed out.
class EnginePool::Lease {
  public:
    Lease() = default;
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    explicit operator bool() const { return m_engine != nullptr; }
    OfficeEngine& engine() const { return *m_engine; }

  private:
    friend class EnginePool;
    Lease(EnginePool& pool, std::size_t index, OfficeEngine& engine);

    EnginePool* m_pool = nullptr;
    std::size_t m_index = 0;
    OfficeEngine* m_engine = nullptr;
    OfficeEngine* m_previous = nullptr;  // the engine bound to the thread before
};

// The pool of the desktop program, kept for the life of the process; its first engine is the
// one the automation servers reach on a thread to which no engine is bound.
EnginePool& TheEnginePool();

}  // namespace dravello
