#include "scada_store/tareas_simultaneas.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace varn {
namespace {

// One after another on the caller's thread: the first failure ends the run.
void EjecutarEnOrden(size_t n, const std::function<void(size_t)>& tarea,
                     const ProgresoTareas& progreso) {
    for (size_t i = 0; i < n; ++i) {
        tarea(i);
        if (progreso) progreso(i + 1, n);
    }
}

// What the workers and the caller share; every field is guarded by `mutex`.
struct Reparto {
    std::mutex mutex;
    std::condition_variable cambio;  // a task ended or a worker left
    size_t siguiente = 0;            // next index to start
    size_t hechas = 0;               // tasks that ended successfully
    size_t primerFallo;              // lowest failing index; n while none failed
    std::exception_ptr errorFallo;   // what that task threw
    bool detener = false;            // set by the caller: start nothing more
    size_t trabajando = 0;           // workers still in their loop
};

void Trabajar(Reparto& r, size_t n, const std::function<void(size_t)>& tarea) {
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
        if (!error) {
            ++r.hechas;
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

}  // namespace

void EjecutarSimultaneas(size_t n, int simultaneas, const std::function<void(size_t)>& tarea,
                         const ProgresoTareas& progreso) {
    if (n == 0) return;
    if (progreso) progreso(0, n);
    const size_t hilos = std::min(n, static_cast<size_t>(std::max(simultaneas, 1)));
    if (hilos == 1) return EjecutarEnOrden(n, tarea, progreso);

    Reparto r;
    r.primerFallo = n;
    std::exception_ptr errorProgreso;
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
                    trabajadores.emplace_back([&r, n, &tarea] { Trabajar(r, n, tarea); });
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

        // Progress is reported here, on the caller's thread, one count at a
        // time, until a failure is known; then the workers are waited for.
        size_t informadas = 0;
        std::unique_lock<std::mutex> l(r.mutex);
        for (;;) {
            r.cambio.wait(l, [&] { return r.hechas > informadas || r.trabajando == 0; });
            while (informadas < r.hechas) {
                ++informadas;
                if (!progreso || r.primerFallo < n || errorProgreso) continue;
                const size_t k = informadas;
                l.unlock();
                try {
                    progreso(k, n);
                } catch (...) {
                    errorProgreso = std::current_exception();
                }
                l.lock();
                if (errorProgreso) r.detener = true;
            }
            if (r.trabajando == 0) break;
        }
    }  // every worker has ended and is joined here
    assert(r.trabajando == 0 && r.siguiente <= n);
    if (errorProgreso) std::rethrow_exception(errorProgreso);
    if (r.errorFallo) std::rethrow_exception(r.errorFallo);
}

}  // namespace varn
