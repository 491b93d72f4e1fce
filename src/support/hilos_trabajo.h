// A process-wide pool of worker threads for work cut into ranges (the series
// writer's ranges of steps, the hole analysis's ranges of days). The workers
// stay alive between calls (and between jobs), and with them what each keeps
// per thread: the sample blocks of the store's AsignadorMuestras, which spare
// a new day's window the system allocator and fresh pages.
// Threads made anew for every block would fault in a fresh block for every
// day they open.
//
// One call at a time uses the pool (a second caller waits for the first,
// so a task must never call it again); the caller works too. The workers
// are never ended: they wait, idle, until the process exits.
#pragma once

#include <cstddef>
#include <functional>

namespace varn {

// Runs tarea(0) .. tarea(n - 1) on the caller's thread and up to hilos - 1
// workers of the pool, each index exactly once, in no fixed order, and
// returns when every task has ended. tarea must not throw (a task catches
// its own errors and reports them to the caller). hilos <= 1, or a single
// task, runs everything on the caller's thread.
void EjecutarEnHilos(size_t n, int hilos, const std::function<void(size_t)>& tarea);

}  // namespace varn
