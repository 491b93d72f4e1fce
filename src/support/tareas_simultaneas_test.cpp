#include "support/tareas_simultaneas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace varn {
namespace {

using namespace std::chrono_literals;

// What a run did: which tasks started, on which threads, how many ran at
// once, and the progress reported.
struct Registro {
    std::mutex mutex;
    std::condition_variable cambio;
    std::vector<size_t> iniciadas;
    std::set<std::thread::id> hilos;
    int enCurso = 0, maximo = 0;
    bool fallo = false;  // a task has thrown
    std::vector<std::pair<size_t, size_t>> progreso;
    std::set<std::thread::id> hilosProgreso;

    // Marks task i as started; returns the number running now.
    int Empezar(size_t i) {
        std::lock_guard<std::mutex> l(mutex);
        iniciadas.push_back(i);
        hilos.insert(std::this_thread::get_id());
        maximo = std::max(maximo, ++enCurso);
        cambio.notify_all();
        return enCurso;
    }
    void Terminar(bool fallando) {
        std::lock_guard<std::mutex> l(mutex);
        --enCurso;
        fallo = fallo || fallando;
        cambio.notify_all();
    }
    // Waits (bounded) until the predicate holds; returns whether it did.
    template <class F>
    bool Esperar(F f, std::chrono::milliseconds limite = 5s) {
        std::unique_lock<std::mutex> l(mutex);
        return cambio.wait_for(l, limite, f);
    }
    ProgresoTareas Progreso() {
        return [this](size_t hechas, size_t total) {
            std::lock_guard<std::mutex> l(mutex);
            progreso.emplace_back(hechas, total);
            hilosProgreso.insert(std::this_thread::get_id());
        };
    }
};

TEST(TareasSimultaneas, CadaTareaUnaVezYNuncaMasDeNALaVez) {
    struct {
        size_t n;
        int simultaneas;
    } casos[] = {{0, 4}, {1, 4}, {5, 1}, {10, 4}, {3, 8}, {9, 2}, {6, 0}};
    for (const auto& c : casos) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " N=" + std::to_string(c.simultaneas));
        Registro r;
        const int esperado = static_cast<int>(
            std::min<size_t>(c.n, static_cast<size_t>(std::max(c.simultaneas, 1))));
        EjecutarSimultaneas(
            c.n, c.simultaneas,
            [&](size_t i) {
                r.Empezar(i);
                // The first tasks wait until as many run as are allowed, so a
                // pool that runs fewer at once is caught.
                if (i < static_cast<size_t>(esperado)) {
                    r.Esperar([&] { return r.maximo >= esperado; }, 2s);
                }
                std::this_thread::sleep_for(1ms);
                r.Terminar(false);
            },
            r.Progreso());

        std::multiset<size_t> iniciadas(r.iniciadas.begin(), r.iniciadas.end());
        std::multiset<size_t> todas;
        for (size_t i = 0; i < c.n; ++i) todas.insert(i);
        EXPECT_EQ(iniciadas, todas);
        EXPECT_EQ(r.maximo, esperado);
        EXPECT_EQ(r.enCurso, 0);
        std::vector<std::pair<size_t, size_t>> progreso;
        for (size_t k = 0; c.n > 0 && k <= c.n; ++k) progreso.emplace_back(k, c.n);
        EXPECT_EQ(r.progreso, progreso);
        if (c.n > 0) {
            EXPECT_EQ(r.hilosProgreso, std::set<std::thread::id>{std::this_thread::get_id()});
        }
        if (esperado == 1) {
            // One at a time runs on the caller's thread, in order.
            EXPECT_EQ(r.iniciadas, std::vector<size_t>(todas.begin(), todas.end()));
            if (c.n > 0) {
                EXPECT_EQ(r.hilos, std::set<std::thread::id>{std::this_thread::get_id()});
            }
        } else {
            EXPECT_EQ(r.hilos.count(std::this_thread::get_id()), 0u);
        }
    }
}

// The error raised is the lowest failing index's, raised once nothing runs;
// every task before it was run; once a failure is known nothing new starts.
TEST(TareasSimultaneas, FallosComoEnUnaEjecucionEnOrden) {
    struct {
        int simultaneas;
        std::set<size_t> fallan;
        size_t lenta;  // this failing task fails only after the others have
        size_t error;
        std::set<size_t> iniciadas;  // exactly these start
    } casos[] = {
        // One at a time: the first failure ends the run.
        {1, {3, 6}, 99, 3, {0, 1, 2, 3}},
        // Task 2 fails at once, task 1 later: 1 is still the error. The
        // others of the first wave end after the failure is known, so no
        // task beyond the first four starts.
        {4, {1, 2}, 1, 1, {0, 1, 2, 3}},
        // And the other way round: 1 fails first, 2 after it.
        {4, {1, 2}, 2, 1, {0, 1, 2, 3}},
        // A failure beyond the first wave: every task before it has run.
        {4, {6}, 99, 6, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {2, {0}, 99, 0, {0, 1}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE("N=" + std::to_string(c.simultaneas));
        constexpr size_t n = 12;
        Registro r;
        try {
            EjecutarSimultaneas(
                n, c.simultaneas,
                [&](size_t i) {
                    r.Empezar(i);
                    const bool falla = c.fallan.count(i) > 0;
                    const auto ola = static_cast<size_t>(c.simultaneas);
                    if (ola > 1 && i < ola) {
                        // The whole first wave starts before anything fails.
                        r.Esperar([&] { return r.iniciadas.size() >= ola; });
                    }
                    if (falla && i == c.lenta) {
                        r.Esperar([&] { return r.fallo; });
                        std::this_thread::sleep_for(50ms);
                    } else if (!falla && ola > 1 && i < ola) {
                        // The first wave ends well after a failure in it.
                        if (r.Esperar([&] { return r.fallo; }, 300ms)) {
                            std::this_thread::sleep_for(200ms);
                        }
                    }
                    r.Terminar(falla);
                    if (falla) throw std::runtime_error(std::to_string(i));
                },
                r.Progreso());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), std::to_string(c.error));
            EXPECT_EQ(r.enCurso, 0);  // raised only once nothing runs
        }
        const std::set<size_t> iniciadas(r.iniciadas.begin(), r.iniciadas.end());
        EXPECT_EQ(r.iniciadas.size(), iniciadas.size());  // none twice
        if (c.error >= static_cast<size_t>(c.simultaneas)) {
            // Tasks after the failure may have started before it was known.
            for (size_t i = 0; i <= c.error; ++i) EXPECT_EQ(iniciadas.count(i), 1u) << i;
        } else {
            EXPECT_EQ(iniciadas, c.iniciadas);
        }
        // Progress counts up by one from 0 and stops at the failure.
        for (size_t k = 0; k < r.progreso.size(); ++k) {
            EXPECT_EQ(r.progreso[k], std::make_pair(k, n));
        }
        if (c.simultaneas == 1) {
            EXPECT_EQ(r.progreso.size(), c.error + 1);
        } else if (c.error < static_cast<size_t>(c.simultaneas)) {
            EXPECT_EQ(r.progreso.size(), 1u);  // the first wave ended after the failure
        }
    }
}

// A progress routine that throws stops the run like a failing task (the
// desktop program's cancel), and its own error is raised once nothing runs.
TEST(TareasSimultaneas, ElProgresoPuedeDetenerLaEjecucion) {
    for (int simultaneas : {1, 4}) {
        SCOPED_TRACE(simultaneas);
        Registro r;
        bool cancelado = false;  // guarded by r.mutex
        int llamadas = 0;
        try {
            EjecutarSimultaneas(
                40, simultaneas,
                [&](size_t i) {
                    r.Empezar(i);
                    // Tasks after the first two end well after the cancel.
                    if (i >= 2 && r.Esperar([&] { return cancelado; }, 2s)) {
                        std::this_thread::sleep_for(100ms);
                    }
                    r.Terminar(false);
                },
                [&](size_t hechas, size_t) {
                    ++llamadas;
                    if (hechas < 2) return;
                    {
                        std::lock_guard<std::mutex> l(r.mutex);
                        cancelado = true;
                        r.cambio.notify_all();
                    }
                    throw std::logic_error("cancelado");
                });
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "cancelado");
            EXPECT_EQ(r.enCurso, 0);
        }
        EXPECT_EQ(llamadas, 3);  // 0, 1, 2
        // The two reported plus those in flight when it threw.
        EXPECT_GE(r.iniciadas.size(), 2u);
        EXPECT_LE(r.iniciadas.size(), 2u + static_cast<size_t>(simultaneas));
        if (simultaneas == 1) {
            EXPECT_EQ(r.iniciadas.size(), 2u);
        }
    }
}

// Groups on one pool: a later group's task may end first, yet the caller
// sees group after group, each begun, counted and ended in turn, as one at a
// time gives it; only the check runs as each task ends. A failure in a
// later group still lets the earlier group end before its error is raised.
TEST(TareasSimultaneas, GruposSeInformanEnOrden) {
    for (int simultaneas : {1, 3}) {
        SCOPED_TRACE(simultaneas);
        for (bool falla : {false, true}) {
            SCOPED_TRACE(falla);
            Registro r;
            std::vector<std::string> avisos;  // guarded by r.mutex
            bool terminoLaTres = false;
            const auto anotar = [&](std::string a) {
                std::lock_guard<std::mutex> l(r.mutex);
                avisos.push_back(std::move(a));
            };
            TAvisosGrupos g;
            g.empezar = [&](size_t k) { anotar("e" + std::to_string(k)); };
            g.progreso = [&](size_t k, size_t h, size_t t) {
                anotar("p" + std::to_string(k) + ":" + std::to_string(h) + "/" + std::to_string(t));
            };
            g.terminar = [&](size_t k) { anotar("t" + std::to_string(k)); };
            g.comprobar = [&] { anotar("c"); };
            std::string error;
            try {
                // Groups {0, 1}, {}, {2, 3}: task 0 ends only after task 3.
                EjecutarGruposSimultaneos(
                    {2, 0, 2}, simultaneas,
                    [&](size_t i) {
                        r.Empezar(i);
                        if (i == 0 && simultaneas > 1) {
                            r.Esperar([&] { return terminoLaTres; });
                        }
                        {
                            std::lock_guard<std::mutex> l(r.mutex);
                            terminoLaTres = terminoLaTres || i == 3;
                        }
                        r.Terminar(falla && i == 3);
                        r.cambio.notify_all();
                        if (falla && i == 3) throw std::runtime_error("3");
                    },
                    g);
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
            EXPECT_EQ(r.enCurso, 0);
            EXPECT_EQ(error, falla ? "3" : "");
            std::vector<std::string> sinComprobar;
            for (const std::string& a : avisos) {
                if (a != "c") sinComprobar.push_back(a);
            }
            std::vector<std::string> esperado = {"e0", "p0:0/2", "p0:1/2", "p0:2/2", "t0",
                                                 "e1", "t1",     "e2",     "p2:0/2"};
            if (!falla) {
                esperado.insert(esperado.end(), {"p2:1/2", "p2:2/2", "t2"});
                EXPECT_EQ(sinComprobar, esperado);
                EXPECT_EQ(std::count(avisos.begin(), avisos.end(), "c"), 4);
            } else {
                // The failing group is begun, never ended.
                ASSERT_GE(sinComprobar.size(), esperado.size());
                EXPECT_EQ(std::vector<std::string>(sinComprobar.begin(), sinComprobar.begin() + 9),
                          esperado);
                EXPECT_EQ(std::count(sinComprobar.begin(), sinComprobar.end(), "t2"), 0);
            }
            if (simultaneas > 1) {
                // Task 3, of the last group, was checked before the first
                // group was fully counted: task 0 ends only after it, so the
                // ends of tasks 0, 1 and 3 come before "p0:2/2". (Task 2 may
                // still run then, and "p0:1/2" may come as soon as task 1
                // ends, before any other task has ended.)
                const auto grupoContado = std::find(avisos.begin(), avisos.end(), "p0:2/2");
                EXPECT_GE(std::count(avisos.begin(), grupoContado, "c"), 3);
            }
        }
    }
}

}  // namespace
}  // namespace varn
