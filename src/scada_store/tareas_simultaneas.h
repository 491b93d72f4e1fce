// Runs a list of independent tasks with at most N of them at once, as if
// they ran one after another: the synchronisation downloads the days of a
// measure with it.
//
// Tasks are started in index order by a small pool of worker threads (no
// thread at all when N is 1 or there is a single task: then everything runs
// on the caller's thread, one task after another). A task reports failure by
// throwing. Once a failure is known no further task is started; the tasks
// already running are allowed to end. Because tasks start in index order,
// every task before the earliest failing one has been run by then, so the
// error raised is the one a one-after-another run would have raised: that of
// the failing task with the lowest index. It is raised on the caller's
// thread, only after every worker has ended.
//
// Thread-safety: `tarea` is called from the worker threads, several at once,
// each index exactly once at most; it must touch only what belongs to its
// index (plus state that is safe to share). `progreso` is called only on the
// caller's thread.
#pragma once

#include <cstddef>
#include <functional>

namespace varn {

// Progress of a run: (tasks finished successfully, tasks in the run).
using ProgresoTareas = std::function<void(size_t hechas, size_t total)>;

// Runs tarea(0) .. tarea(n - 1), at most `simultaneas` at once (a value below
// 1 counts as 1). When given, progreso(0, n) is called before the first task
// starts and progreso(k, n) after the k-th task finished successfully, for
// k = 1, 2, ... in that order and without gaps; it is no longer called once a
// task has failed. Throws, after all running tasks have ended:
//  - what progreso threw (it stops the run like a failing task does);
//  - otherwise what the failing task with the lowest index threw.
// Nothing is called for n == 0.
//
//   EjecutarSimultaneas(dias.size(), 4, [&](size_t i) { Bajar(dias[i]); }, {});
void EjecutarSimultaneas(size_t n, int simultaneas, const std::function<void(size_t)>& tarea,
                         const ProgresoTareas& progreso);

}  // namespace varn
