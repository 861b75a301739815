#include "office/OfficeEngine.h"

#include <mutex>

#include "office/HelperProcessEngine.h"

namespace dravello {

namespace {

std::mutex& EngineMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<OfficeEngine>& InstalledEngine() {
    static std::shared_ptr<OfficeEngine> engine;
    return engine;
}

}  // namespace

OfficeEngine& TheOfficeEngine() {
    std::lock_guard lock(EngineMutex());
    auto& engine = InstalledEngine();
    if (!engine) engine = MakeHelperProcessEngine();
    return *engine;
}

std::shared_ptr<OfficeEngine> SetOfficeEngine(std::shared_ptr<OfficeEngine> engine) {
    std::lock_guard lock(EngineMutex());
    auto previous = std::move(InstalledEngine());
    InstalledEngine() = std::move(engine);
    return previous;
}

}  // namespace dravello
