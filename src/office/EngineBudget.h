#pragma once

#include <QtGlobal>

namespace dravello {

// How many office engines and render threads a run uses and how much memory each engine may
// take, from what the run may use of the machine: its processors and memory, or the smaller
// limits of the control groups it runs in (a container, a Slurm task), divided among the runs
// started alike that share them. An engine is single-threaded and takes a few hundred MiB for
// ordinary documents; a hostile document can make one grow without end, and several engines
// would multiply that.
class EngineBudget {
  public:
    // The number of runs started alike that share the machine, this one among them (1 by
    // default): each sizes itself for its part. Set before the run sizes itself.
    static void ShareMachine(int runs);
    // The engines a run uses by default: one per processor it may use, as far as half its
    // memory allows at kMemoryPerEngineMb each; one when the run renders on one thread (the
    // plain sequential run).
    static int DefaultEngines(int renderThreads);
    // Each engine's memory cap in MiB when `engines` run: $DRAVELLO_ENGINE_MEMORY_MB, else
    // half the memory shared among them, within [kMinimumCapMb, kMaximumCapMb].
    static qint64 MemoryCapMb(int engines);
    // The memory the run may use, in MiB: the machine's, or the smaller limit of the control
    // groups the program runs in (ControlGroupLimits), divided among the runs that share it.
    static qint64 MemoryMb();
    // The processors the run may use: those it may run on, or fewer as the control groups'
    // processor quota allows (rounded up), divided among the runs that share them; at least 1.
    static int Processors();

    static constexpr qint64 kMemoryPerEngineMb = 2048;
    static constexpr qint64 kMinimumCapMb = 1024;
    static constexpr qint64 kMaximumCapMb = 4096;
};

}  // namespace dravello
