#include "office/EngineBudget.h"

#include <QThread>
#include <algorithm>

#include "office/ControlGroupMemory.h"
#include "platform/SystemMemory.h"

namespace dravello {

namespace {

constexpr qint64 kMebibyte = 1024 * 1024;

}  // namespace

qint64 EngineBudget::MemoryMb() {
    const qint64 physical = PhysicalMemoryMb();
    const qint64 limit = ControlGroupMemory::LimitBytes() / kMebibyte;
    return limit > 0 ? std::min(physical, limit) : physical;
}

int EngineBudget::DefaultEngines(int renderThreads) {
    if (renderThreads == 1) return 1;
    const qint64 byMemory = MemoryMb() / 2 / kMemoryPerEngineMb;
    const int processors = std::max(QThread::idealThreadCount(), 1);
    return int(std::clamp<qint64>(byMemory, 1, processors));
}

qint64 EngineBudget::MemoryCapMb(int engines) {
    bool ok = false;
    const qint64 configured = qEnvironmentVariableIntValue("DRAVELLO_ENGINE_MEMORY_MB", &ok);
    if (ok && configured > 0) return configured;
    return std::clamp(MemoryMb() / 2 / std::max(engines, 1), kMinimumCapMb, kMaximumCapMb);
}

}  // namespace dravello
