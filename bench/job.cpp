// Benchmark of a whole series job against the I/O floor.
//
// Builds a synthetic store of 3 measures x 31 days of one-second samples in a
// temporary home, serves its index from a loopback query service (every day
// fresh, so nothing is downloaded), then times
//   (a) reading the same daily files into memory with no parsing (the floor)
//   (b) the whole job: synchronisation check, three cursors (the first also
//       summing squares for the deviation column) stepping the month at 10
//       minutes, the series file.
// Each is run several times, alternating, and the best processor time is kept.
// The last line is "ratio=<time of b / time of a>".
//
//   build/bin/varn_bench_job
#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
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
#include "scada_store/escritor_series.h"
#include "scada_store/sincronizacion.h"
#include "scada_store/ventana_diaria.h"
#include "series/generador_series.h"
#include "support/ajustes_despliegue.h"
#include "support/fechas.h"
#include "support/plataforma.h"

namespace {

// Processor time of the whole process (every thread, the loopback index
// service included): a busy shared machine does not distort it.
struct Reloj {
    using time_point = double;
    static double now() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }
};

constexpr int32_t kPrimerDia = 44927;  // 2023-01-01
constexpr int kDias = 31;
const int32_t kMedidas[] = {9101, 9102, 9103};
const char* kSello = "2023-02-10 03:00:00";

double Segundos(double a, double b) { return b - a; }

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

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path home =
        fs::temp_directory_path() / ("varn_bench_job_" + std::to_string(::getpid()));
    varn::FijarVariableEntorno("VARN_HOME", home.c_str());
    varn::RecargarAjustes();
    varn::IniciarCarpetasFijas();

    // The store: one-second samples with a little jitter, a slow wave.
    const double sello = varn::IsoAFechaHora(kSello);
    std::vector<fs::path> archivos;
    std::vector<varn::TRecMedida> muestras(86400);
    std::mt19937_64 azar(7);
    std::uniform_real_distribution<double> ruido(-0.5, 0.5);
    for (int32_t nid : kMedidas) {
        for (int d = -1; d <= kDias; ++d) {
            const int32_t dia = kPrimerDia + d;
            for (int s = 0; s < 86400; ++s) {
                muestras[s].dt = dia + (s + 0.25) / 86400.0;
                muestras[s].valor = 50 + 40 * std::sin(s / 3000.0 + nid) + ruido(azar);
                muestras[s].calidad = 0;
            }
            const fs::path ruta = varn::NombreArchivoDiario(nid, dia, true);
            varn::EscribirArchivoDiario(ruta, nid, dia, sello, -1.0, muestras);
            archivos.push_back(ruta);
        }
    }
    size_t bytes = 0;
    for (const auto& a : archivos) bytes += fs::file_size(a);

    // The index, served on loopback: every day present with the files' stamp.
    // Any other query stops the benchmark: a job that skipped its freshness
    // check would be timed without it.
    httplib::Server servidor;
    std::mutex mutexSql;
    std::string sqlAjeno;  // the first query that was not the index query
    servidor.Post("/scripts/rosx.php", [&](const httplib::Request& req, httplib::Response& res) {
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
        for (int32_t dia = std::max(desde, kPrimerDia - 1);
             dia <= std::min(hasta, kPrimerDia + kDias); ++dia) {
            dias.push_back({dia, kSello});
        }
        res.set_content(varn::prueba::RespuestaIndiceDiarios(nid, dias), "text/plain");
    });
    const int puerto = servidor.bind_to_any_port("127.0.0.1");
    std::thread hilo([&] { servidor.listen_after_bind(); });
    varn::TDBrosxCon conexion("127.0.0.1", std::to_string(puerto), "/scripts/rosx.php", "");

    const std::string params = (home / "p_params.txt").string();
    const std::string serie = (home / "p_series10min.sas").string();
    std::vector<char> buffer;
    size_t leidos = 0;
    auto piso = [&] {
        leidos = 0;
        for (const auto& a : archivos) {
            std::ifstream f(a, std::ios::binary);
            const auto n = fs::file_size(a);
            buffer.resize(n);
            f.read(buffer.data(), static_cast<std::streamsize>(n));
            leidos += static_cast<size_t>(f.gcount());
        }
    };
    auto trabajo = [&] {
        varn::GenerarSeries(conexion, serie, kPrimerDia, kPrimerDia + kDias - 1, 10, false,
                            {0, 0, 0}, {kMedidas[0], kMedidas[1], kMedidas[2]}, {"a", "b", "c"},
                            {});
    };

    // The job's two phases on their own, to tell where its time goes.
    auto sincronizar = [&] {
        for (int32_t nid : kMedidas) {
            varn::SincronizarDiarios(conexion, nid, kPrimerDia, kPrimerDia + kDias);
        }
    };
    auto escribir = [&] {
        varn::EscribirArchivoSeries(serie, {kMedidas[0], kMedidas[1], kMedidas[2]}, {"a", "b", "c"},
                                    kPrimerDia, kPrimerDia + kDias, varn::PasoEnDias(10),
                                    {0, 0, 0});
    };

    piso();  // warm the page cache
    std::string fallo;
    try {
        trabajo();
    } catch (const std::exception& e) {
        fallo = e.what();
    }
    {
        std::lock_guard<std::mutex> l(mutexSql);
        if (!sqlAjeno.empty()) {
            fallo =
                "the job sent a query that is not SqlIndiceDiarios's index query; update the "
                "benchmark's index service to answer it:\n" +
                sqlAjeno;
        }
    }
    if (!fallo.empty()) {
        std::fprintf(stderr, "varn_bench_job: %s\n", fallo.c_str());
        servidor.stop();
        hilo.join();
        std::error_code ec;
        fs::remove_all(home, ec);
        return 1;
    }
    double mejorPiso = 1e9, mejorTrabajo = 1e9, mejorSinc = 1e9, mejorEscritura = 1e9;
    for (int i = 0; i < 5; ++i) {
        auto t0 = Reloj::now();
        piso();
        auto t1 = Reloj::now();
        trabajo();
        auto t2 = Reloj::now();
        sincronizar();
        auto t3 = Reloj::now();
        escribir();
        auto t4 = Reloj::now();
        mejorPiso = std::min(mejorPiso, Segundos(t0, t1));
        mejorTrabajo = std::min(mejorTrabajo, Segundos(t1, t2));
        mejorSinc = std::min(mejorSinc, Segundos(t2, t3));
        mejorEscritura = std::min(mejorEscritura, Segundos(t3, t4));
    }
    servidor.stop();
    hilo.join();

    const double muestrasTotales = static_cast<double>(bytes) / 24.0;
    std::printf("store: %zu files, %.1f MB\n", archivos.size(), static_cast<double>(bytes) / 1e6);
    std::printf("floor (read files): %.0f samples/s\n", muestrasTotales / mejorPiso);
    // The first measure's walk also sums its squares (deviation column).
    std::printf("job (sync + 3 cursors + file): %.0f samples/s\n", muestrasTotales / mejorTrabajo);
    std::printf("  of which synchronisation check: %.4f s, series file: %.4f s (floor %.4f s)\n",
                mejorSinc, mejorEscritura, mejorPiso);
    std::printf("ratio=%.3f\n", mejorTrabajo / mejorPiso);
    std::error_code ec;
    fs::remove_all(home, ec);
    return leidos == bytes ? 0 : 1;
}
