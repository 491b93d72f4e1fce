// Work off the window's thread: a task runs on a thread pool and its value
// comes back as a queued call on the thread of a context object.
//
//   EnSegundoPlanoConError(this, &hilos, [copia]() mutable { return Consultar(copia); },
//                          [this](const ConError<Lista>& r) { Mostrar(r); });
//
// The task must touch nothing of the context: it gets copies. With
// EnSegundoPlano it must not throw; EnSegundoPlanoConError catches what it
// throws and hands on the message instead. Whoever owns the pool waits for
// it before the context goes.
//
// This is the one way work leaves the window's thread: the main window runs
// its queries and commands on a pool of its own, which it waits for when it
// is destroyed; the dialogs run theirs on the application's pool
// (QThreadPool::globalInstance()), where a task left running when its dialog
// closes only finishes its copies. A caller that drops stale answers numbers
// its requests and ignores an answer whose number is not the last one.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace varn {

// Runs `tarea` on one of `hilos`; `alTerminar` gets its value on the thread
// of `contexto`, and never once `contexto` is gone.
template <typename Tarea, typename AlTerminar>
void EnSegundoPlano(QObject* contexto, QThreadPool* hilos, Tarea tarea, AlTerminar alTerminar) {
    using T = std::invoke_result_t<Tarea&>;
    auto* espera = new QFutureWatcher<T>(contexto);
    QObject::connect(espera, &QFutureWatcherBase::finished, contexto,
                     [espera, alTerminar = std::move(alTerminar)]() mutable {
                         espera->deleteLater();
                         alTerminar(espera->result());
                     });
    espera->setFuture(QtConcurrent::run(hilos, std::move(tarea)));
}

// The message of an exception, for a task that must not throw:
//   catch (...) { r.error = MensajeDe(std::current_exception()); }
inline std::string MensajeDe(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "Error desconocido";
    }
}

// A task's value, or the message of the error that stopped it (the value
// then default-constructed).
template <typename T>
struct ConError {
    T valor{};
    std::string error;
};

// EnSegundoPlano for a task that may throw: `alTerminar` gets a ConError.
template <typename Tarea, typename AlTerminar>
void EnSegundoPlanoConError(QObject* contexto, QThreadPool* hilos, Tarea tarea,
                            AlTerminar alTerminar) {
    using T = std::invoke_result_t<Tarea&>;
    EnSegundoPlano(
        contexto, hilos,
        [tarea = std::move(tarea)]() mutable {
            ConError<T> r;
            try {
                r.valor = tarea();
            } catch (...) {
                r.error = MensajeDe(std::current_exception());
            }
            return r;
        },
        std::move(alTerminar));
}

}  // namespace varn
