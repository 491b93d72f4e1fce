// Benchmark of a whole series job against the I/O floor, in wall-clock time.
//
// Builds a synthetic store of one-second samples in a temporary home, serves
// its index from a loopback query service (every day fresh, so nothing is
// downloaded) and times, side by side in one run (alternating, median of 5):
//   floor      reading the job's daily files with `cat` (to /dev/null);
//   1 thread   the whole job of 3 measures (deviation column, 10-minute
//              step) with hilos = 1, today's single walk;
//   all cores  the same job with hilos left at its default.
// at 1 and 31 days, and at 124 days when "124" is given (a store of about
// 1.1 GB). Then a warm 1-day job of 5 measures against the same service
// holding every answer for 50 ms, in round trips of that service.
// Wall-clock time on a shared machine is noisy: compare the ratios of one
// run, not figures of separate runs; the processor time of each (this
// process and its children) is printed below it. The last line is
// "ratio=<all cores / floor at 31 days>".
//
//   build/bin/varn_bench_job [124]
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "comun/respuesta_consulta.h"
#include "query/urosx.h"
#include "scada_store/carpetas.h"
#include "scada_store/escritor_diario.h"
#include "scada_store/sincronizacion.h"
#include "scada_store/ventana_diaria.h"
#include "series/generador_series.h"
#include "support/ajustes_despliegue.h"
#include "support/fechas.h"
#include "support/plataforma.h"

namespace {

double Ahora() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Processor time (user + system) of this process and of its finished
// children: on a loaded machine, where wall-clock time mostly measures the
// queue for the cores, it tells whether the work itself got cheaper.
double Cpu() {
    rusage a{}, b{};
    getrusage(RUSAGE_SELF, &a);
    getrusage(RUSAGE_CHILDREN, &b);
    auto s = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return s(a.ru_utime) + s(a.ru_stime) + s(b.ru_utime) + s(b.ru_stime);
}

double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr int32_t kPrimerDia = 44927;  // 2023-01-01
const int32_t kMedidas[] = {9101, 9102, 9103, 9104, 9105};
const char* kSello = "2023-02-10 03:00:00";

// The measure and day range of an index query (SqlIndiceDiarios asks from
// the day before the range). False for any other text, including an index
// query whose wording has changed.
bool LeerSqlIndice(const std::string& sql, int32_t& nid, int32_t& desde, int32_t& hasta) {
    const size_t medida = sql.find("WHERE medida = ");
    const size_t entre = sql.find(" AND dia BETWEEN ");
    const size_t y = sql.find(" AND ", entre + 1);
    if (medida == std::string::npos || entre == std::string::npos || y == std::string::npos) {
        return false;
    }
    try {
        nid = std::stoi(sql.substr(medida + 15));
        desde = std::stoi(sql.substr(entre + 17));
        hasta = std::stoi(sql.substr(y + 5));
    } catch (const std::exception&) {
        return false;
    }
    return sql == varn::SqlIndiceDiarios(nid, desde + 1, hasta);
}

// hilos = n; 0 stands for the number of cores (hilos's default).
void FijarHilos(unsigned n) {
    if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
    varn::FijarVariableEntorno("VARN_HILOS", std::to_string(n).c_str());
    varn::RecargarAjustes();
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<int> intervalos = {1, 31};
    if (argc > 1 && std::strcmp(argv[1], "124") == 0) intervalos.push_back(124);
    const int diasMax = intervalos.back();

    const fs::path home =
        fs::temp_directory_path() / ("varn_bench_job_" + std::to_string(::getpid()));
    varn::FijarVariableEntorno("VARN_HOME", home.c_str());
    varn::RecargarAjustes();
    varn::IniciarCarpetasFijas();

    // The store: one-second samples with a little jitter, a slow wave. The
    // first three measures cover the longest interval, the last two one day.
    const double sello = varn::IsoAFechaHora(kSello);
    std::vector<varn::TRecMedida> muestras(86400);
    std::mt19937_64 azar(7);
    std::uniform_real_distribution<double> ruido(-0.5, 0.5);
    auto ultimoDia = [&](int32_t nid) { return kPrimerDia + (nid <= 9103 ? diasMax : 1); };
    for (int32_t nid : kMedidas) {
        for (int32_t dia = kPrimerDia - 1; dia <= ultimoDia(nid); ++dia) {
            for (int s = 0; s < 86400; ++s) {
                muestras[s].dt = dia + (s + 0.25) / 86400.0;
                muestras[s].valor = 50 + 40 * std::sin(s / 3000.0 + nid) + ruido(azar);
                muestras[s].calidad = 0;
            }
            varn::EscribirArchivoDiario(varn::NombreArchivoDiario(nid, dia, true), nid, dia, sello,
                                        -1.0, muestras);
        }
    }

    // The index, served on loopback: every day present with the files' stamp,
    // each answer held for `demora` ms. Any other query stops the benchmark:
    // a job that skipped its freshness check would be timed without it.
    httplib::Server servidor;
    std::mutex mutexSql;
    std::string sqlAjeno;  // the first query that was not the index query
    std::atomic<int> demora{0};
    servidor.Post("/scripts/rosx.php", [&](const httplib::Request& req, httplib::Response& res) {
        if (const int ms = demora.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        const std::string sql = req.get_param_value("sql");
        int32_t nid = 0, desde = 0, hasta = 0;
        if (!LeerSqlIndice(sql, nid, desde, hasta)) {
            std::lock_guard<std::mutex> l(mutexSql);
            if (sqlAjeno.empty()) sqlAjeno = sql.empty() ? "(empty)" : sql;
            res.set_content("+inicio_query\n+error\nnot the index query\n+fin_query\n",
                            "text/plain");
            return;
        }
        std::vector<varn::prueba::DiaIndice> dias;
        for (int32_t dia = std::max(desde, kPrimerDia - 1); dia <= std::min(hasta, ultimoDia(nid));
             ++dia) {
            dias.push_back({dia, kSello});
        }
        res.set_content(varn::prueba::RespuestaIndiceDiarios(nid, dias), "text/plain");
    });
    servidor.new_task_queue = [] { return new httplib::ThreadPool(8); };
    const int puerto = servidor.bind_to_any_port("127.0.0.1");
    std::thread hilo([&] { servidor.listen_after_bind(); });
    varn::TDBrosxCon conexion("127.0.0.1", std::to_string(puerto), "/scripts/rosx.php", "");
    const std::string serie = (home / "p_series10min.sas").string();

    auto terminar = [&](int codigo) {
        servidor.stop();
        hilo.join();
        std::error_code ec;
        fs::remove_all(home, ec);
        return codigo;
    };
    auto comprobarSql = [&]() -> bool {
        std::lock_guard<std::mutex> l(mutexSql);
        if (sqlAjeno.empty()) return true;
        std::fprintf(stderr,
                     "varn_bench_job: the job sent a query that is not SqlIndiceDiarios's index "
                     "query; update the benchmark's index service to answer it:\n%s\n",
                     sqlAjeno.c_str());
        return false;
    };

    double ratio31 = 0;  // all cores / floor at 31 days, the last line
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    std::printf("%5s %10s %10s %10s %9s %9s %9s\n", "days", "floor s", "1 thread s", "all s",
                "1thr/cat", "all/cat", "all/1thr");
    for (const int dias : intervalos) {
        // The files the job reads: each measure from the day before to the
        // day after the interval.
        std::string lista;
        size_t bytes = 0;
        for (int m = 0; m < 3; ++m) {
            for (int32_t dia = kPrimerDia - 1; dia <= kPrimerDia + dias; ++dia) {
                const fs::path a = varn::NombreArchivoDiario(kMedidas[m], dia, false);
                bytes += fs::file_size(a);
                lista += " '" + a.string() + "'";
            }
        }
        const std::string cat = "cat" + lista + " > /dev/null";
        auto trabajo = [&](unsigned hilos) {
            FijarHilos(hilos);
            varn::TSolicitudSeries s;
            s.diaDesde = kPrimerDia;
            s.diaHasta = kPrimerDia + dias - 1;
            s.minutos = 10;
            s.medidas = {{kMedidas[0], "a"}, {kMedidas[1], "b"}, {kMedidas[2], "c"}};
            varn::GenerarSeries(conexion, serie, s);
        };
        try {
            if (std::system(cat.c_str()) != 0) throw std::runtime_error("cat failed");
            trabajo(1);  // warm
        } catch (const std::exception& e) {
            std::fprintf(stderr, "varn_bench_job: %s\n", e.what());
            return terminar(1);
        }
        if (!comprobarSql()) return terminar(1);
        std::vector<double> piso, uno, todos, cpuPiso, cpuUno, cpuTodos;
        for (int i = 0; i < 5; ++i) {
            double t0 = Ahora(), c0 = Cpu();
            if (std::system(cat.c_str()) != 0) return terminar(1);
            double t1 = Ahora(), c1 = Cpu();
            trabajo(1);
            double t2 = Ahora(), c2 = Cpu();
            trabajo(0);
            double t3 = Ahora(), c3 = Cpu();
            piso.push_back(t1 - t0);
            uno.push_back(t2 - t1);
            todos.push_back(t3 - t2);
            cpuPiso.push_back(c1 - c0);
            cpuUno.push_back(c2 - c1);
            cpuTodos.push_back(c3 - c2);
        }
        const double p = Mediana(piso), u = Mediana(uno), t = Mediana(todos);
        if (dias == 31) ratio31 = t / p;
        std::printf("%5d %10.4f %10.4f %10.4f %9.2f %9.2f %9.2f   (%.0f MB)\n", dias, p, u, t,
                    u / p, t / p, t / u, static_cast<double>(bytes) / 1e6);
        const double cp = Mediana(cpuPiso), cu = Mediana(cpuUno), ct = Mediana(cpuTodos);
        std::printf("%5s %10.4f %10.4f %10.4f %9.2f %9.2f %9.2f   processor time\n", "", cp, cu, ct,
                    cu / cp, ct / cp, ct / cu);
        // The process's peak resident set so far (heap and mapped pages
        // alike, the loopback service included): flat when a longer interval
        // does not raise it.
        rusage uso{};
        getrusage(RUSAGE_SELF, &uso);
        std::printf("%5s peak resident set so far: %.1f MB\n", "",
                    static_cast<double>(uso.ru_maxrss) / 1024.0);
    }

    // The warm 1-day job of 5 measures against a service that holds every
    // answer for 50 ms, in round trips (one index query's time).
    FijarHilos(0);
    demora = 50;
    std::vector<double> ida, job;
    try {
        for (int i = 0; i < 5; ++i) {
            double t0 = Ahora();
            conexion.Consultar(varn::SqlIndiceDiarios(kMedidas[0], kPrimerDia, kPrimerDia));
            double t1 = Ahora();
            varn::TSolicitudSeries s;
            s.diaDesde = s.diaHasta = kPrimerDia;
            s.minutos = 10;
            s.medidas = {{kMedidas[0], "a"},
                         {kMedidas[1], "b"},
                         {kMedidas[2], "c"},
                         {kMedidas[3], "d"},
                         {kMedidas[4], "e"}};
            varn::GenerarSeries(conexion, serie, s);
            double t2 = Ahora();
            ida.push_back(t1 - t0);
            job.push_back(t2 - t1);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varn_bench_job: %s\n", e.what());
        return terminar(1);
    }
    if (!comprobarSql()) return terminar(1);
    const double rt = Mediana(ida), j = Mediana(job);
    std::printf(
        "warm 1-day 5-measure job, 50 ms service: round trip %.4f s, job %.4f s, "
        "job/round trip=%.2f\n",
        rt, j, j / rt);
    std::printf("ratio=%.3f\n", ratio31);
    return terminar(0);
}
