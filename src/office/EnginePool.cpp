/*
 * Keeps a list of engines and lends them to threads one at a time. prepare() fills the list and
 * sets how many of its leading entries a run uses; take() marks one as out, starts it if needed
 * and binds it to the thread through a thread-local pointer, which the lease's destructor restores
 * before giving the engine back. One mutex guards the list and the flags, and calls that may take
 * long on an engine are made without it.
 */
#include "office/EnginePool.h"

#include <algorithm>

#include "office/EngineBudget.h"
#include "office/SystemOfficeEngine.h"

namespace dravello {

namespace {

// The engine handed out to this thread (EnginePool::Lease).
thread_local OfficeEngine* t_bound = nullptr;

}  // namespace

OfficeEngine& TheOfficeEngine() {
    if (t_bound) return *t_bound;
    return TheEnginePool().first();
}

EnginePool& TheEnginePool() {
    static EnginePool pool;
    return pool;
}

OfficeEngineFactory EnginePool::DefaultFactory() {
    return MakeSystemOfficeEngine;
}

EnginePool::EnginePool(OfficeEngineFactory factory) : m_factory(std::move(factory)) {}

EnginePool::~EnginePool() {
    shutdown();
}

int EnginePool::prepare(int requested, int renderThreads) {
    const int wanted = requested > 0 ? requested : DefaultSystemEngines(renderThreads);
    std::vector<std::shared_ptr<OfficeEngine>> engines;
    int count = 1;
    qint64 cap = 0;
    {
        std::lock_guard lock(m_mutex);
        while (static_cast<int>(m_made.size()) < wanted && m_factory)
            m_made.push_back({m_factory()});
        for (Made& made : m_made) made.cannotStart = false;
        // Without a factory the list cannot grow, so wanting 4 with one engine made gives 1;
        // wanting 2 with 4 made gives 2, and the last two stay unused.
        count = m_engines = std::clamp(static_cast<int>(m_made.size()), 1, std::max(wanted, 1));
        cap = m_memoryCapMb = EngineBudget::MemoryCapMb(count);
        for (const Made& made : m_made)
            if (static_cast<int>(engines.size()) < count) engines.push_back(made.engine);
    }
    // The copied shared pointers let this run without the lock, so an engine busy starting does
    // not hold up the pool.
    for (const auto& engine : engines) engine->setMemoryCap(cap);
    return count;
}

int EnginePool::engines() const {
    std::lock_guard lock(m_mutex);
    return m_engines;
}

qint64 EnginePool::memoryCapMb() const {
    std::lock_guard lock(m_mutex);
    return m_memoryCapMb;
}

void EnginePool::startFirst() {
    // first() takes the mutex itself, so it has to come before the lock below.
    OfficeEngine* engine = &first();
    std::lock_guard lock(m_mutex);
    // The thread stays joinable until shutdown() takes it, so a repeated call starts nothing.
    if (m_firstStart.joinable()) return;
    m_firstStart = std::thread([engine] { engine->start(nullptr); });
}

OfficeEngine& EnginePool::first() {
    std::lock_guard lock(m_mutex);
    if (m_made.empty()) m_made.push_back({m_factory()});
    return *m_made.front().engine;
}

EnginePool::Lease EnginePool::take() {
    first();
    std::unique_lock lock(m_mutex);
    for (;;) {
        const std::size_t usable = std::min(m_made.size(), static_cast<std::size_t>(m_engines));
        std::size_t index = 0;
        while (index < usable && (m_made[index].out || m_made[index].cannotStart)) ++index;
        // Every usable engine is out or could not start. After waking, the search begins again
        // from 0, as another thread may have been quicker.
        if (index == usable) {
            m_returned.wait(lock);
            continue;
        }
        m_made[index].out = true;
        const std::shared_ptr<OfficeEngine> engine = m_made[index].engine;
        // The first engine is lent without a start and so never gets `cannotStart`; there is
        // always one engine to wait for.
        if (index == 0) return Lease(*this, index, *engine);
        // `out` already reserves the engine, so others can take and return theirs while this one
        // starts.
        lock.unlock();
        EngineFailure failure;
        const bool started = engine->start(&failure);
        lock.lock();
        if (started) return Lease(*this, index, *engine);
        m_made[index].out = false;
        // The loop then looks for another engine, and later searches pass over this one.
        m_made[index].cannotStart = true;
    }
}

void EnginePool::giveBack(std::size_t index) {
    {
        std::lock_guard lock(m_mutex);
        // useOnly() or useFactory() may have shortened the list while the lease was held.
        if (index < m_made.size()) m_made[index].out = false;
    }
    m_returned.notify_all();
}

std::vector<std::shared_ptr<OfficeEngine>> EnginePool::madeEngines() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<OfficeEngine>> engines;
    for (const Made& made : m_made) engines.push_back(made.engine);
    return engines;
}

void EnginePool::interrupt() {
    for (const auto& engine : madeEngines()) engine->interrupt();
}

void EnginePool::shutdown() {
    for (const auto& engine : madeEngines()) engine->shutdown();
    std::thread firstStart;
    {
        std::lock_guard lock(m_mutex);
        // Moving the thread out under the lock means that only one of several concurrent calls
        // joins it.
        firstStart = std::move(m_firstStart);
    }
    if (!firstStart.joinable()) return;
    firstStart.join();
    // The first engine's early start may not have begun its call before the engines were shut
    // down (the shutdown cuts short only a start under way): it began after, and its engine is
    // stopped now that it has ended.
    for (const auto& engine : madeEngines()) engine->shutdown();
}

std::shared_ptr<OfficeEngine> EnginePool::useOnly(std::shared_ptr<OfficeEngine> engine) {
    std::lock_guard lock(m_mutex);
    auto previous = m_made.empty() ? nullptr : m_made.front().engine;
    m_made.clear();
    if (engine) m_made.push_back({std::move(engine)});
    // A given engine leaves the factory empty so that prepare() adds none beside it; an empty list
    // needs one, because first() calls it.
    m_factory = m_made.empty() ? DefaultFactory() : OfficeEngineFactory();
    m_engines = 1;
    return previous;
}

void EnginePool::useFactory(OfficeEngineFactory factory) {
    std::lock_guard lock(m_mutex);
    m_made.clear();
    m_factory = std::move(factory);
    m_engines = 1;
}

EnginePool::Lease::Lease(EnginePool& pool, std::size_t index, OfficeEngine& engine)
    : m_pool(&pool), m_index(index), m_engine(&engine), m_previous(t_bound) {
    t_bound = m_engine;
}

EnginePool::Lease::~Lease() {
    if (!m_pool) return;
    // Unbinding comes before the return, so the thread no longer reaches the engine once another
    // can take it.
    t_bound = m_previous;
    m_pool->giveBack(m_index);
}

}  // namespace dravello
