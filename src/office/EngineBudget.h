#pragma once

#include <QtGlobal>

namespace dravello {

// How many office engines a run uses and how much memory each may take, from the processors
// and the memory of the machine (or of the container the program runs in). An engine is
// single-threaded and takes a few hundred MiB for ordinary documents; a hostile document can
// make one grow without end, and several engines would multiply that.
class EngineBudget {
  public:
    // The engines a run uses by default: one per processor, as far as half the memory allows
    // at kMemoryPerEngineMb each; one when the run renders on one thread (the plain
    // sequential run).
    static int DefaultEngines(int renderThreads);
    // Each engine's memory cap in MiB when `engines` run: $DRAVELLO_ENGINE_MEMORY_MB, else
    // half the memory shared among them, within [kMinimumCapMb, kMaximumCapMb].
    static qint64 MemoryCapMb(int engines);
    // The memory of the machine, or the smaller limit of the control groups the program
    // runs in (ControlGroupMemory), in MiB.
    static qint64 MemoryMb();

    static constexpr qint64 kMemoryPerEngineMb = 2048;
    static constexpr qint64 kMinimumCapMb = 1024;
    static constexpr qint64 kMaximumCapMb = 4096;
};

}  // namespace dravello
