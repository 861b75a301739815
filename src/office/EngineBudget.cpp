/*
 * Works out a run's share of memory and processors, and from it how many engines to start and how
 * far each may grow. Each figure is the smaller of the machine's and the control groups' limit,
 * divided by the number of runs set through ShareMachine(). That number must therefore be set
 * before the others are asked.
 */
#include "office/EngineBudget.h"

#include <QThread>
#include <algorithm>
#include <atomic>

#include "office/ControlGroupLimits.h"
#include "platform/SystemMemory.h"

namespace dravello {

namespace {

constexpr qint64 kMebibyte = 1024 * 1024;

std::atomic<int> g_runsSharing{1};

}  // namespace

void EngineBudget::ShareMachine(int runs) {
    g_runsSharing = std::max(runs, 1);
}

qint64 EngineBudget::MemoryMb() {
    const qint64 physical = PhysicalMemoryMb();
    const qint64 limit = ControlGroupLimits::MemoryBytes() / kMebibyte;
    return (limit > 0 ? std::min(physical, limit) : physical) / g_runsSharing;
}

int EngineBudget::Processors() {
    const qint64 processors = std::max(QThread::idealThreadCount(), 1);
    constexpr qint64 kPerProcessor = ControlGroupLimits::kMillisPerProcessor;
    const qint64 quota = ControlGroupLimits::ProcessorMillis();
    // Adding `kPerProcessor - 1` rounds up: were it 1000, a quota of 2500 would give 3499 / 1000 =
    // 3.
    const qint64 usable =
        quota > 0 ? std::min(processors, (quota + kPerProcessor - 1) / kPerProcessor) : processors;
    return int(std::max<qint64>(usable / g_runsSharing, 1));
}

int EngineBudget::DefaultEngines(int renderThreads) {
    if (renderThreads == 1) return 1;
    const qint64 byMemory = MemoryMb() / 2 / kMemoryPerEngineMb;
    // 16384 MiB gives 16384 / 2 / 2048 = 4 engines, if there are as many processors.
    return int(std::clamp<qint64>(byMemory, 1, Processors()));
}

qint64 EngineBudget::MemoryCapMb(int engines) {
    bool ok = false;
    const qint64 configured = qEnvironmentVariableIntValue("DRAVELLO_ENGINE_MEMORY_MB", &ok);
    if (ok && configured > 0) return configured;
    return std::clamp(MemoryMb() / 2 / std::max(engines, 1), kMinimumCapMb, kMaximumCapMb);
}

}  // namespace dravello
