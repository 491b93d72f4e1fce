// Benchmark of a cold synchronisation against a slow archive service.
//
// Starts varn_sim with 20 ms of latency on every request (query and archive
// services alike), then synchronises its demo plant's three measures over
// 31 days into an empty store, once with descargas_simultaneas = 1 (one
// download after another) and once with 4, alternating, several times. Each
// run starts from a fresh store and must end with all 93 daily files; the
// best wall-clock time of each setting is kept (the time is spent waiting,
// so processor time would not show it). The last line is
// "ratio=<time with 4 / time with 1>". An argument replaces the latency
// (0 shows the cost of the transfers themselves).
//
//   build/bin/varn_bench_sync [latency_ms]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "comun/carpeta_temporal.h"
#include "comun/simulador.h"
#include "query/urosx.h"
#include "scada_store/carpetas.h"
#include "scada_store/sincronizacion.h"
#include "support/ajustes_despliegue.h"
#include "support/fechas.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDias = 31;
constexpr int kRepeticiones = 3;

// Seconds taken by a cold synchronisation of the measures with the given
// number of simultaneous downloads; throws when a day is missing afterwards.
double Sincronizar(const std::vector<int32_t>& medidas, int32_t desde, int simultaneas) {
    varn::prueba::CarpetaTemporal home("bench_sync");
    ::setenv("VARN_HOME", home.ruta().c_str(), 1);
    ::setenv("VARN_DESCARGAS_SIMULTANEAS", std::to_string(simultaneas).c_str(), 1);
    varn::RecargarAjustes();
    varn::IniciarCarpetasFijas();
    const auto conexion = varn::CrearConexionSeries();

    const auto t0 = std::chrono::steady_clock::now();
    for (int32_t nid : medidas) varn::SincronizarDiarios(*conexion, nid, desde, desde + kDias - 1);
    const auto t1 = std::chrono::steady_clock::now();

    size_t diarios = 0;
    for (const auto& e : fs::recursive_directory_iterator(varn::CarpetaDatosScada())) {
        if (e.path().extension() == ".dat") ++diarios;
    }
    if (diarios != medidas.size() * kDias) {
        throw std::runtime_error("expected " + std::to_string(medidas.size() * kDias) +
                                 " daily files, found " + std::to_string(diarios));
    }
    return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int latenciaMs = argc > 1 ? std::atoi(argv[1]) : 20;
    try {
        const varn::prueba::SimuladorEnMarcha sim({"--seed", "3", "--desde", "2024-03-01",
                                                   "--hasta", "2024-03-31", "--latencia-ms",
                                                   std::to_string(latenciaMs)});
        ::setenv("VARN_CONFIG", sim.RutaIni().c_str(), 1);
        const std::vector<int32_t> medidas = {sim.Demo("potencia"), sim.Demo("velocidad"),
                                              sim.Demo("direccion")};
        const int32_t desde = varn::DiaDeFecha(2024, 3, 1);

        double uno = 1e9, cuatro = 1e9;
        for (int i = 0; i < kRepeticiones; ++i) {
            uno = std::min(uno, Sincronizar(medidas, desde, 1));
            cuatro = std::min(cuatro, Sincronizar(medidas, desde, 4));
        }
        std::printf("cold store, %zu measures x %d days, %d ms per request\n", medidas.size(),
                    kDias, latenciaMs);
        std::printf("descargas_simultaneas=1: %.3f s\n", uno);
        std::printf("descargas_simultaneas=4: %.3f s\n", cuatro);
        std::printf("ratio=%.3f\n", cuatro / uno);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varn_bench_sync: %s\n", e.what());
        return 1;
    }
    return 0;
}
