#include "support/hilos_trabajo.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace varn {
namespace {

class Pool {
  public:
    void Ejecutar(size_t n, int hilos, const std::function<void(size_t)>& tarea) {
        const std::lock_guard<std::mutex> turno(turno_);
        const auto ayudantes = static_cast<size_t>(hilos - 1);
        {
            const std::lock_guard<std::mutex> l(mutex_);
            while (hilos_.size() < ayudantes) hilos_.emplace_back([this] { Esperar(); });
            tarea_ = &tarea;
            n_ = n;
            siguiente_ = 0;
            cupo_ = std::min(ayudantes, n - 1);
        }
        cambio_.notify_all();
        Trabajar(tarea, n);
        // No worker joins the round once the caller is done; those that did
        // must end before the task goes out of scope.
        std::unique_lock<std::mutex> l(mutex_);
        cupo_ = 0;
        fin_.wait(l, [this] { return enCurso_ == 0; });
        tarea_ = nullptr;
    }

  private:
    void Trabajar(const std::function<void(size_t)>& tarea, size_t n) {
        for (size_t i = siguiente_++; i < n; i = siguiente_++) tarea(i);
    }

    void Esperar() {
        std::unique_lock<std::mutex> l(mutex_);
        for (;;) {
            cambio_.wait(l, [this] { return cupo_ > 0; });
            --cupo_;
            ++enCurso_;
            const std::function<void(size_t)>& tarea = *tarea_;
            const size_t n = n_;
            l.unlock();
            Trabajar(tarea, n);
            l.lock();
            if (--enCurso_ == 0) fin_.notify_all();
        }
    }

    std::mutex turno_;  // one caller at a time
    std::mutex mutex_;  // guards everything below but siguiente_
    std::condition_variable cambio_, fin_;
    std::vector<std::thread> hilos_;
    const std::function<void(size_t)>* tarea_ = nullptr;
    size_t n_ = 0;
    size_t cupo_ = 0;     // workers that may still join the round
    size_t enCurso_ = 0;  // workers in the round
    std::atomic<size_t> siguiente_{0};
};

}  // namespace

void EjecutarEnHilos(size_t n, int hilos, const std::function<void(size_t)>& tarea) {
    if (hilos <= 1 || n <= 1) {
        for (size_t i = 0; i < n; ++i) tarea(i);
        return;
    }
    // Never destroyed: its workers wait until the process exits.
    static Pool* const pool = new Pool;
    pool->Ejecutar(n, hilos, tarea);
}

}  // namespace varn
