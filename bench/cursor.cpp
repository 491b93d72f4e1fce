// Benchmark of the SCADA cursor against the I/O floor.
//
// Builds a synthetic store (3 measures x 31 days of one-second samples,
// about 200 MB) in a temporary home, then times, alternately and a few times
// each, (a) reading every daily file whole into a buffer with no parsing and
// (b) one cursor per measure stepping the month at 10 minutes. Prints the
// samples per second of both and, last, ratio=<best b / best a>, times being
// processor time of the process. The files
// are read from the page cache (they were just written). The temporary store
// is removed at the end.
//   build/bin/varn_bench_cursor [repeticiones]
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "scada_store/carpetas.h"
#include "scada_store/cursor_scada.h"
#include "scada_store/escritor_diario.h"
#include "scada_store/ventana_diaria.h"
#include "support/ajustes_despliegue.h"
#include "support/plataforma.h"

namespace {

namespace fs = std::filesystem;
// Processor time of the process (user + system), not wall time: the
// benchmark then measures the work itself even on a machine shared with
// other jobs. With an idle machine both agree.
double Segundos() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

constexpr int kMedidas = 3;
constexpr int kDias = 31;
constexpr int kMuestrasPorDia = 86400;
constexpr int32_t kDia0 = 45000;
constexpr int32_t kNid0 = 7001;

// Removes the temporary home however the program ends normally.
struct HomeTemporal {
    fs::path ruta;
    ~HomeTemporal() {
        std::error_code ec;
        if (!ruta.empty()) fs::remove_all(ruta, ec);
    }
};

std::vector<fs::path> GenerarAlmacen() {
    std::vector<fs::path> rutas;
    std::vector<varn::TRecMedida> m(kMuestrasPorDia);
    for (int j = 0; j < kMedidas; ++j) {
        for (int d = 0; d < kDias; ++d) {
            const int32_t dia = kDia0 + d;
            for (int s = 0; s < kMuestrasPorDia; ++s) {
                m[s].dt = dia + s / 86400.0;
                m[s].valor = 100.0 + 50.0 * std::sin(0.001 * s + j) + (s % 7);
                m[s].calidad = (s % 100003 == 0) ? -1 : 0;
            }
            const int32_t nid = kNid0 + j;
            const fs::path ruta = varn::NombreArchivoDiario(nid, dia, true);
            varn::EscribirArchivoDiario(ruta, nid, dia, dia + 1.0, -1.0, m);
            rutas.push_back(ruta);
        }
    }
    return rutas;
}

// (a) open + one read of the whole file into a buffer, no parsing. One
// buffer, allocated before the clock starts, serves every file: the floor
// pays neither allocation nor page faults.
double LeerCrudo(const std::vector<fs::path>& rutas, unsigned long long& bytes) {
    size_t mayor = 0;
    for (const fs::path& r : rutas) mayor = std::max(mayor, static_cast<size_t>(fs::file_size(r)));
    std::vector<char> buf(mayor);
    const double t0 = Segundos();
    unsigned long long total = 0;
    for (const fs::path& r : rutas) {
        const auto tam = static_cast<size_t>(fs::file_size(r));
        std::FILE* f = std::fopen(r.c_str(), "rb");
        if (!f) throw std::runtime_error("cannot open " + r.string());
        std::setvbuf(f, nullptr, _IONBF, 0);
        total += std::fread(buf.data(), 1, tam, f);
        std::fclose(f);
    }
    bytes = total;
    return Segundos() - t0;
}

// (b) one cursor per measure stepping the month at 10 minutes.
double Cursores(long long& pasos, double& suma) {
    const double t0 = Segundos();
    const double dtDesde = kDia0, dtPaso = 10.0 / 1440.0;
    const double dtHasta = kDia0 + kDias - dtPaso;
    pasos = 0;
    suma = 0;
    for (int j = 0; j < kMedidas; ++j) {
        varn::TCursorScada c(kNid0 + j, kDia0 - 1, static_cast<int32_t>(dtHasta) + 2, -222222.0,
                             false, false);
        int32_t estado = 0;
        suma += c.IniciarPasos(dtDesde, dtHasta, dtPaso, estado);
        double t = 0;
        for (;;) {
            const double v = c.SiguientePasoPromedio(t, estado);
            if (estado != 0) break;
            suma += v;
            ++pasos;
        }
    }
    return Segundos() - t0;
}

int Correr(int repeticiones) {
    HomeTemporal home;
    home.ruta = fs::temp_directory_path() / ("varn_bench_cursor_" + std::to_string(::getpid()));
    fs::create_directories(home.ruta);
    varn::FijarVariableEntorno("VARN_HOME", home.ruta.c_str());
    varn::RecargarAjustes();
    varn::IniciarCarpetasFijas();

    std::printf("generando %d medidas x %d dias de muestras por segundo en %s\n", kMedidas, kDias,
                home.ruta.c_str());
    const auto rutas = GenerarAlmacen();
    const double muestras = static_cast<double>(kMedidas) * kDias * kMuestrasPorDia;

    double mejorA = 1e300, mejorB = 1e300, suma = 0;
    unsigned long long bytes = 0;
    long long pasos = 0;
    for (int i = 0; i < repeticiones; ++i) {
        mejorA = std::min(mejorA, LeerCrudo(rutas, bytes));
        mejorB = std::min(mejorB, Cursores(pasos, suma));
    }
    std::printf("(a) lectura cruda: %.1f MB en %.4f s, %.3g muestras/s\n",
                static_cast<double>(bytes) / 1e6, mejorA, muestras / mejorA);
    std::printf("(b) cursores a 10 min: %lld pasos en %.4f s, %.3g muestras/s (suma %.6g)\n", pasos,
                mejorB, muestras / mejorB, suma);
    std::printf("ratio=%.3f\n", mejorB / mejorA);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeticiones = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    try {
        return Correr(repeticiones);  // the temporary store is removed on every way out
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
