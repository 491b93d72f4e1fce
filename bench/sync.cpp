// Benchmark of a cold synchronisation against a slow archive service.
//
// Starts varn_sim with 20 ms of latency on every request, then synchronises
// its demo plant's three measures over 31 days into an empty store, once
// with descargas_simultaneas = 1 (one download after another) and once with
// 4, alternating, several times; then with 4 and every measure's downloads
// on one pool, as a series job runs them (SincronizarMedidas, the indices
// asked at once). Each run starts from a fresh store and must
// end with all 93 daily files; the best wall-clock time of each setting is
// kept (the time is spent waiting, so processor time would not show it).
// The last line is "ratio=<time with 4 / time with 1>". An argument replaces
// the latency (0 shows the cost of the transfers themselves).
//
// varn_sim builds and compresses each archive when asked, which on this
// machine costs more processor time than the client's whole download; the
// operator serves stored files. So the archives go through a small front on
// loopback that fetches each archive from varn_sim once (an untimed first
// run) and then answers it from memory after the same latency. Index
// queries go to varn_sim directly.
//
//   build/bin/varn_bench_sync [latency_ms]
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comun/carpeta_temporal.h"
#include "comun/servidor_loopback.h"
#include "comun/simulador.h"
#include "query/urosx.h"
#include "scada_store/carpetas.h"
#include "scada_store/sincronizacion.h"
#include "support/ajustes_despliegue.h"
#include "support/fechas.h"
#include "support/plataforma.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDias = 31;
constexpr int kRepeticiones = 3;

// Seconds taken by a cold synchronisation of the measures with the given
// number of simultaneous downloads; throws when a day is missing afterwards.
double Sincronizar(const std::vector<int32_t>& medidas, int32_t desde, int simultaneas,
                   bool unSoloGrupo = false) {
    varn::prueba::CarpetaTemporal home("bench_sync");
    varn::FijarVariableEntorno("VARN_HOME", home.ruta().c_str());
    varn::FijarVariableEntorno("VARN_DESCARGAS_SIMULTANEAS", std::to_string(simultaneas).c_str());
    varn::RecargarAjustes();
    varn::IniciarCarpetasFijas();
    const auto conexion = varn::CrearConexionSeries();

    const auto t0 = std::chrono::steady_clock::now();
    if (unSoloGrupo) {
        varn::SincronizarMedidas(varn::ConsultarIndicesDiarios(*conexion, medidas, desde,
                                                               desde + kDias - 1, simultaneas),
                                 medidas, desde, desde + kDias - 1, false, {});
    } else {
        for (int32_t nid : medidas) {
            varn::SincronizarDiarios(*conexion, nid, desde, desde + kDias - 1);
        }
    }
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
        sim.ApuntarAjustes();

        // The archive front: each form's answer fetched from varn_sim once.
        const std::string archivo = sim.Valor("archive_host");
        const std::string hostSim = archivo.substr(0, archivo.rfind(':'));
        const int puertoSim = std::stoi(archivo.substr(archivo.rfind(':') + 1));
        std::mutex mutex;
        std::map<std::string, std::string> guardados;  // form body -> archive
        varn::prueba::ServidorLoopback frente;
        frente.servidor().Post(
            "/zeros/getvhdiario.php", [&](const httplib::Request& req, httplib::Response& res) {
                std::string zip;
                {
                    std::lock_guard<std::mutex> l(mutex);
                    const auto it = guardados.find(req.body);
                    if (it != guardados.end()) zip = it->second;
                }
                if (zip.empty()) {  // varn_sim applies the latency itself
                    httplib::Client c(hostSim, puertoSim);
                    const auto r = c.Post("/zeros/getvhdiario.php", req.body,
                                          "application/x-www-form-urlencoded");
                    if (!r || r->status != 200) {
                        res.status = 502;
                        return;
                    }
                    zip = r->body;
                    std::lock_guard<std::mutex> l(mutex);
                    guardados[req.body] = zip;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(latenciaMs));
                }
                res.set_content(zip, "application/zip");
            });
        frente.Iniciar();
        varn::FijarVariableEntorno("VARN_ARCHIVE_HOST",
                                   ("127.0.0.1:" + std::to_string(frente.puerto())).c_str());
        const std::vector<int32_t> medidas = {sim.Demo("potencia"), sim.Demo("velocidad"),
                                              sim.Demo("direccion")};
        const int32_t desde = varn::DiaDeFecha(2024, 3, 1);

        Sincronizar(medidas, desde, 4);  // fills the front

        double uno = 1e9, cuatro = 1e9, grupo = 1e9;
        for (int i = 0; i < kRepeticiones; ++i) {
            uno = std::min(uno, Sincronizar(medidas, desde, 1));
            cuatro = std::min(cuatro, Sincronizar(medidas, desde, 4));
            grupo = std::min(grupo, Sincronizar(medidas, desde, 4, true));
        }
        std::printf("cold store, %zu measures x %d days, %d ms per request, %zu archives\n",
                    medidas.size(), kDias, latenciaMs, guardados.size());
        std::printf("descargas_simultaneas=1: %.3f s\n", uno);
        std::printf("descargas_simultaneas=4: %.3f s\n", cuatro);
        std::printf(
            "descargas_simultaneas=4, one pool for all measures: %.3f s (%.3f of the above)\n",
            grupo, grupo / cuatro);
        std::printf("ratio=%.3f\n", cuatro / uno);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varn_bench_sync: %s\n", e.what());
        return 1;
    }
    return 0;
}
