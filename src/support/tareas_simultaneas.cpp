#include "support/tareas_simultaneas.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace varn {
namespace {

// Where each group's tasks start, and after the last group the number of
// tasks: group g holds [inicio[g], inicio[g + 1]).
std::vector<size_t> Inicios(const std::vector<size_t>& tamanos) {
    std::vector<size_t> inicio(1, 0);
    for (size_t t : tamanos) inicio.push_back(inicio.back() + t);
    return inicio;
}

// The group that holds task i (empty groups hold none).
size_t GrupoDe(const std::vector<size_t>& inicio, size_t i) {
    return static_cast<size_t>(std::upper_bound(inicio.begin(), inicio.end(), i) - inicio.begin()) -
           1;
}

// One after another on the caller's thread: the first failure ends the run.
void EjecutarEnOrden(const std::vector<size_t>& inicio, const std::function<void(size_t)>& tarea,
                     const TAvisosGrupos& avisos) {
    for (size_t g = 0; g + 1 < inicio.size(); ++g) {
        const size_t total = inicio[g + 1] - inicio[g];
        if (avisos.empezar) avisos.empezar(g);
        if (avisos.progreso && total > 0) avisos.progreso(g, 0, total);
        for (size_t i = inicio[g]; i < inicio[g + 1]; ++i) {
            tarea(i);
            if (avisos.comprobar) avisos.comprobar();
            if (avisos.progreso) avisos.progreso(g, i - inicio[g] + 1, total);
        }
        if (avisos.terminar) avisos.terminar(g);
    }
}

// What the workers and the caller share; every field is guarded by `mutex`.
struct Reparto {
    std::mutex mutex;
    std::condition_variable cambio;  // a task ended or a worker left
    size_t siguiente = 0;            // next index to start
    std::vector<size_t> hechas;      // per group, tasks that ended successfully
    size_t terminadas = 0;           // tasks that ended, successfully or not
    size_t primerFallo;              // lowest failing index; n while none failed
    std::exception_ptr errorFallo;   // what that task threw
    bool detener = false;            // set by the caller: start nothing more
    size_t trabajando = 0;           // workers still in their loop
};

void Trabajar(Reparto& r, const std::vector<size_t>& inicio,
              const std::function<void(size_t)>& tarea) {
    const size_t n = inicio.back();
    for (;;) {
        size_t i;
        {
            std::lock_guard<std::mutex> l(r.mutex);
            if (r.detener || r.primerFallo < n || r.siguiente == n) break;
            i = r.siguiente++;
        }
        std::exception_ptr error;
        try {
            tarea(i);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> l(r.mutex);
        ++r.terminadas;
        if (!error) {
            ++r.hechas[GrupoDe(inicio, i)];
        } else if (i < r.primerFallo) {
            r.primerFallo = i;
            r.errorFallo = error;
        }
        r.cambio.notify_one();
    }
    std::lock_guard<std::mutex> l(r.mutex);
    --r.trabajando;
    r.cambio.notify_one();
}

// The caller's side of a run on workers: reports, in group order, what the
// workers did so far. Called with the lock held; releases it around each
// call to `avisos`. The first error a member throws is kept and stops the
// run: nothing more is reported and no task is started.
class Informe {
  public:
    Informe(Reparto& r, const std::vector<size_t>& inicio, const TAvisosGrupos& avisos)
        : r_(r), inicio_(inicio), avisos_(avisos) {}

    void Avanzar(std::unique_lock<std::mutex>& l) {
        const size_t grupos = inicio_.size() - 1;
        while (!error_) {
            if (vistas_ < r_.terminadas) {
                ++vistas_;
                if (avisos_.comprobar) Llamar(l, [&] { avisos_.comprobar(); });
                continue;
            }
            if (g_ == grupos) break;
            const size_t g = g_;
            const size_t total = inicio_[g + 1] - inicio_[g];
            if (!abierto_) {
                abierto_ = true;
                informadas_ = 0;
                Llamar(l, [&] {
                    if (avisos_.empezar) avisos_.empezar(g);
                    if (avisos_.progreso && total > 0) avisos_.progreso(g, 0, total);
                });
                continue;
            }
            // A failure in the group stops its reports (it never ends).
            const bool fallida = r_.primerFallo < inicio_[g + 1];
            if (!fallida && informadas_ < r_.hechas[g]) {
                const size_t k = ++informadas_;
                if (avisos_.progreso) Llamar(l, [&] { avisos_.progreso(g, k, total); });
                continue;
            }
            if (r_.hechas[g] < total) break;
            abierto_ = false;
            ++g_;
            if (avisos_.terminar) Llamar(l, [&] { avisos_.terminar(g); });
        }
    }

    // A task has ended that was not looked at yet (after an error nothing
    // more is reported: only the workers' end is waited for).
    bool HayNovedad() const { return !error_ && vistas_ < r_.terminadas; }
    const std::exception_ptr& error() const { return error_; }
    bool terminado() const { return g_ == inicio_.size() - 1; }

  private:
    template <class F>
    void Llamar(std::unique_lock<std::mutex>& l, F f) {
        l.unlock();
        try {
            f();
        } catch (...) {
            error_ = std::current_exception();
        }
        l.lock();
        if (error_) r_.detener = true;
    }

    Reparto& r_;
    const std::vector<size_t>& inicio_;
    const TAvisosGrupos& avisos_;
    size_t g_ = 0;           // the group being reported
    bool abierto_ = false;   // empezar(g_) was called
    size_t informadas_ = 0;  // g_'s successes reported
    size_t vistas_ = 0;      // task ends seen by comprobar
    std::exception_ptr error_;
};

}  // namespace

void EjecutarSimultaneas(size_t n, int simultaneas, const std::function<void(size_t)>& tarea,
                         const ProgresoTareas& progreso) {
    if (n == 0) return;
    TAvisosGrupos avisos;
    if (progreso)
        avisos.progreso = [&](size_t, size_t hechas, size_t total) { progreso(hechas, total); };
    EjecutarGruposSimultaneos({n}, simultaneas, tarea, avisos);
}

void EjecutarGruposSimultaneos(const std::vector<size_t>& tamanos, int simultaneas,
                               const std::function<void(size_t)>& tarea,
                               const TAvisosGrupos& avisos) {
    const std::vector<size_t> inicio = Inicios(tamanos);
    const size_t n = inicio.back();
    const size_t hilos = std::min(n, static_cast<size_t>(std::max(simultaneas, 1)));
    if (hilos <= 1) return EjecutarEnOrden(inicio, tarea, avisos);

    Reparto r;
    r.primerFallo = n;
    r.hechas.assign(tamanos.size(), 0);
    Informe informe(r, inicio, avisos);
    {
        // The first group's turn comes before any task starts.
        std::unique_lock<std::mutex> l(r.mutex);
        informe.Avanzar(l);
        if (informe.error()) std::rethrow_exception(informe.error());
    }
    {
        // Declared after `r`: the workers are joined before `r` goes away,
        // also when starting one of them throws.
        std::vector<std::jthread> trabajadores;
        trabajadores.reserve(hilos);
        try {
            for (size_t k = 0; k < hilos; ++k) {
                {
                    std::lock_guard<std::mutex> l(r.mutex);
                    ++r.trabajando;
                }
                try {
                    trabajadores.emplace_back(
                        [&r, &inicio, &tarea] { Trabajar(r, inicio, tarea); });
                } catch (...) {
                    std::lock_guard<std::mutex> l(r.mutex);
                    --r.trabajando;
                    throw;
                }
            }
        } catch (...) {
            std::lock_guard<std::mutex> l(r.mutex);
            r.detener = true;
            throw;
        }

        // Reports are made here, on the caller's thread, as the tasks end;
        // then the workers are waited for.
        std::unique_lock<std::mutex> l(r.mutex);
        for (;;) {
            informe.Avanzar(l);
            if (r.trabajando == 0) break;
            r.cambio.wait(l, [&] { return informe.HayNovedad() || r.trabajando == 0; });
        }
    }  // every worker has ended and is joined here
    assert(r.trabajando == 0 && r.siguiente <= n);
    if (informe.error()) std::rethrow_exception(informe.error());
    if (r.errorFallo) std::rethrow_exception(r.errorFallo);
    assert(informe.terminado());
}

}  // namespace varn
