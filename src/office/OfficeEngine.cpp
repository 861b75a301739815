/*
 * Keeps the list of engines for the process and picks the one a call goes to. One mutex guards the
 * list, the factory and the start thread, but it is not held while an engine starts, is
 * interrupted or shuts down, so a slow engine does not block lookups.
 */
#include "office/OfficeEngine.h"

#include <mutex>
#include <thread>
#include <vector>

#include "office/SystemOfficeEngine.h"

namespace dravello {

namespace {

struct Engines {
    std::mutex mutex;
    std::vector<std::shared_ptr<OfficeEngine>> made;
    OfficeEngineFactory factory = MakeSystemOfficeEngine;  // empty: no more than `made`
    std::thread firstStart;                                // StartFirstOfficeEngine()
};

Engines& TheEngines() {
    static Engines engines;
    return engines;
}

thread_local OfficeEngine* t_bound = nullptr;

// The engines made so far, to act on without holding the lock.
std::vector<std::shared_ptr<OfficeEngine>> MadeEngines() {
    // The copied pointers keep each engine alive even if the list is cleared meanwhile.
    Engines& engines = TheEngines();
    std::lock_guard lock(engines.mutex);
    return engines.made;
}

}  // namespace

OfficeEngine& TheOfficeEngine() {
    if (t_bound) return *t_bound;
    return *OfficeEngineAt(0);
}

OfficeEngine* OfficeEngineAt(int index) {
    Engines& engines = TheEngines();
    std::lock_guard lock(engines.mutex);
    // Fills the list up to the index: asking for 2 on an empty list makes engines 0, 1 and 2.
    while (static_cast<int>(engines.made.size()) <= index) {
        if (!engines.factory) return nullptr;
        engines.made.push_back(engines.factory());
    }
    return engines.made[static_cast<std::size_t>(index)].get();
}

void StartFirstOfficeEngine() {
    // Must come before the lock below, since it takes the same non-recursive mutex.
    OfficeEngine* engine = OfficeEngineAt(0);
    if (!engine) return;
    Engines& engines = TheEngines();
    std::lock_guard lock(engines.mutex);
    // Stays joinable after the start has ended, until a shutdown joins it, so repeated calls do
    // nothing.
    if (engines.firstStart.joinable()) return;
    engines.firstStart = std::thread([engine] { engine->start(nullptr); });
}

void InterruptOfficeEngines() {
    for (const auto& engine : MadeEngines()) engine->interrupt();
}

void ShutdownOfficeEngines() {
    // Comes before the join so that a start still in progress fails promptly instead of being
    // waited out.
    for (const auto& engine : MadeEngines()) engine->shutdown();
    std::thread firstStart;
    {
        Engines& engines = TheEngines();
        std::lock_guard lock(engines.mutex);
        firstStart = std::move(engines.firstStart);
    }
    if (firstStart.joinable()) firstStart.join();
}

// Remembering the earlier binding lets bindings nest, provided they end in reverse order on the
// same thread.
OfficeEngineBinding::OfficeEngineBinding(OfficeEngine& engine) : m_previous(t_bound) {
    t_bound = &engine;
}

OfficeEngineBinding::~OfficeEngineBinding() {
    t_bound = m_previous;
}

std::shared_ptr<OfficeEngine> SetOfficeEngine(std::shared_ptr<OfficeEngine> engine) {
    Engines& engines = TheEngines();
    std::lock_guard lock(engines.mutex);
    auto previous = engines.made.empty() ? nullptr : engines.made.front();
    engines.made.clear();
    if (engine) {
        engines.made.push_back(std::move(engine));
        engines.factory = nullptr;
    } else {
        engines.factory = MakeSystemOfficeEngine;
    }
    return previous;
}

void SetOfficeEngineFactory(OfficeEngineFactory factory) {
    Engines& engines = TheEngines();
    std::lock_guard lock(engines.mutex);
    engines.made.clear();
    engines.factory = std::move(factory);
}

}  // namespace dravello
