// Runs a list of independent tasks with at most N of them at once, as if
// they ran one after another: the synchronisation downloads the days of a
// measure with it, and a job the days of all its measures on one pool
// (EjecutarGruposSimultaneos).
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
#include <vector>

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

// What a run in groups tells its caller, on the caller's thread. Each member
// may be empty; each may throw, which stops the run as progreso does above.
struct TAvisosGrupos {
    // Group g's turn has come: every group before it has ended.
    std::function<void(size_t g)> empezar;
    // Group g's progress: (0, its tasks) right after empezar(g), when it
    // has any, then once per task of it that ended successfully, counting up
    // by one; no longer once a task of g, or of an earlier group, failed.
    std::function<void(size_t g, size_t hechas, size_t total)> progreso;
    // Every task of group g ended successfully.
    std::function<void(size_t g)> terminar;
    // A task (of any group) has ended, successfully or not: the place for a
    // check that must not wait for the group being reported.
    std::function<void()> comprobar;
};

// Runs consecutive groups of tasks (group g holds tamanos[g] tasks, the
// numbering going on from group to group) as one list, on one pool of at
// most `simultaneas` tasks at once: a later group's tasks start while an
// earlier group's still run. Tasks start in index order and fail as in
// EjecutarSimultaneas. The caller sees the groups one after another, as if
// they had run so: empezar(g), g's progress, terminar(g), then group g + 1
// (a group without tasks gets empezar and terminar only); the first group's
// empezar and (0, total) come before any task starts, a later group's only
// once the earlier ones ended, so its reports may wait for its tasks. When a
// task fails, every group before its own is still reported and ended, and
// then the error is raised; later groups are never started. Throws, after
// all running tasks have ended, what a member of `avisos` threw, otherwise
// what the failing task with the lowest index threw.
//
//   EjecutarGruposSimultaneos({dias1.size(), dias2.size()}, 4, bajar, avisos);
void EjecutarGruposSimultaneos(const std::vector<size_t>& tamanos, int simultaneas,
                               const std::function<void(size_t)>& tarea,
                               const TAvisosGrupos& avisos);

}  // namespace varn
