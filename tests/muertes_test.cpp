// varn_batch killed at chosen moments (SIGKILL: nothing of its own runs)
// against varn_sim: while a day is downloading, and while its outputs are
// being written. Nothing it had is lost, and the next run leaves nothing of
// the dead one behind. Two jobs on one store at once share the downloads.
// Stopped by Ctrl-C or SIGTERM it ends cleanly, with status 130.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "comun/carpeta_temporal.h"
#include "comun/proceso.h"
#include "comun/simulador.h"
#include "comun/trabajo_demo.h"
#include "scada_store/formato_diario.h"
#include "scada_store/ventana_diaria.h"
#include "support/fechas.h"

namespace varn {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::LeerArchivo;
using prueba::ProcesoHijo;
using prueba::ResultadoProceso;
using prueba::SimuladorEnMarcha;

// Every answer of this simulator takes 300 ms: a download lasts long enough
// to be caught in flight.
SimuladorEnMarcha& SimLento() {
    static SimuladorEnMarcha sim(
        {"--seed", "5", "--desde", "2024-03-01", "--hasta", "2024-03-31", "--latencia-ms", "300"});
    return sim;
}

struct Trabajo {
    CarpetaTemporal dir{"muertes"};
    std::string params = (dir / "c1_params.txt").string();
    fs::path salida = dir / "salida";
    std::string serie = (salida / "c1_series10min.sas").string();
    std::string ods = (salida / "c1_series10min.ods").string();
    fs::path home = dir / "home";
    fs::path raiz = home / "varn_data" / "datos_scada";

    Trabajo(int32_t desde, int32_t hasta) {
        fs::create_directories(salida);
        prueba::EscribirParametrosDemo(params, SimLento(), desde, hasta, true);
    }
    std::map<std::string, std::string> Entorno() const {
        return {{"VARN_CONFIG", SimLento().RutaIni()}, {"VARN_HOME", home.string()}};
    }
    ResultadoProceso Correr() const {
        return prueba::Ejecutar("varn_batch", {params, serie}, Entorno(), {}, 120);
    }
    std::unique_ptr<ProcesoHijo> Lanzar() const {
        return std::make_unique<ProcesoHijo>("varn_batch", std::vector<std::string>{params, serie},
                                             Entorno());
    }
    // Files under a folder (recursively): path -> bytes.
    static std::map<fs::path, std::string> Archivos(const fs::path& carpeta) {
        std::map<fs::path, std::string> r;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(carpeta, ec), fin; !ec && it != fin;
             it.increment(ec)) {
            if (it->is_regular_file()) r[it->path()] = LeerArchivo(it->path());
        }
        return r;
    }
    // Names of transient files (ours, and the older form) under a folder.
    static std::vector<std::string> Transitorios(const fs::path& carpeta) {
        std::vector<std::string> r;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(carpeta, ec), fin; !ec && it != fin;
             it.increment(ec)) {
            const std::string n = it->path().filename().string();
            if (n.starts_with("~varn.") || n.find(".tmp") != std::string::npos) r.push_back(n);
        }
        return r;
    }
};

// Polls until a transient file shows under the folder or the child ends.
bool EsperarTransitorio(ProcesoHijo& hijo, const fs::path& carpeta) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limite) {
        if (!Trabajo::Transitorios(carpeta).empty()) return true;
        if (!hijo.Vivo()) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

// A pid no process has (a child that ended and was reaped).
std::string PidMuerto() {
    const pid_t h = ::fork();
    if (h == 0) ::_exit(0);
    ::waitpid(h, nullptr, 0);
    return std::to_string(h);
}

// Killed while days of a stale store are downloading: every daily file is
// still there and whole (the previous version, or a new one already
// installed with the previous kept as .dbk), the outputs of the earlier job
// are untouched, and the next job finishes, produces the same outputs and
// leaves no transient of the dead run (nor of older versions) anywhere.
TEST(Muertes, MuertoEnPlenaDescargaNoPierdeNadaYElSiguienteLimpia) {
    Trabajo t(DiaDeFecha(2024, 3, 4), DiaDeFecha(2024, 3, 6));
    const ResultadoProceso primero = t.Correr();
    ASSERT_EQ(primero.estado, 0) << primero.error;
    const std::string serie = LeerArchivo(t.serie), ods = LeerArchivo(t.ods);
    ASSERT_TRUE(ods.starts_with("PK"));

    // Every day made stale (its stamp set to 1.0): the next job fetches them all.
    std::map<fs::path, std::string> viejos;
    for (auto [ruta, bytes] : Trabajo::Archivos(t.raiz)) {
        if (ruta.extension() != ".dat") continue;
        le::EscribirF64(bytes, diario::kPosDtUltimaActualizacion, 1.0);
        prueba::EscribirArchivo(ruta, bytes);
        viejos[ruta] = bytes;
    }
    ASSERT_EQ(viejos.size(), 15u);

    auto hijo = t.Lanzar();
    ASSERT_TRUE(EsperarTransitorio(*hijo, t.raiz)) << hijo->Esperar().error;
    hijo->Matar();

    EXPECT_FALSE(Trabajo::Transitorios(t.raiz).empty());  // caught in flight
    size_t nuevos = 0;
    for (const auto& [dat, viejo] : viejos) {
        SCOPED_TRACE(dat.string());
        ASSERT_TRUE(fs::exists(dat));
        const std::string ahora = LeerArchivo(dat);
        fs::path dbk = dat;
        dbk.replace_extension(".dbk");
        if (ahora == viejo) {
            EXPECT_FALSE(fs::exists(dbk));
        } else {
            ++nuevos;
            const std::string nombre = dat.filename().string();
            const int32_t dia = std::stoi(nombre.substr(nombre.find('d') + 1));
            const int32_t nid = std::stoi(nombre.substr(1, nombre.find('d') - 1));
            EXPECT_NO_THROW(TVentanaDiaria::LeerArchivo(dat, nid, dia));
            EXPECT_TRUE(LeerArchivo(dbk) == viejo);
        }
    }
    EXPECT_LT(nuevos, viejos.size());
    EXPECT_TRUE(LeerArchivo(t.serie) == serie);
    EXPECT_TRUE(LeerArchivo(t.ods) == ods);

    // Leftovers of runs of older versions, beside the outputs and in the store.
    const std::string muerto = PidMuerto();
    const fs::path carpetaMedida = viejos.begin()->first.parent_path();
    const std::vector<fs::path> antiguos = {
        t.salida / ("c1_series10min.sas." + muerto + "-1.tmp"),
        t.salida / ("c1_series10min.ods." + muerto + "-2.tmp.AbC123"),
        carpetaMedida / (viejos.begin()->first.filename().string() + "." + muerto + "-3.tmp")};
    for (const auto& a : antiguos) prueba::EscribirArchivo(a, "resto");

    const ResultadoProceso segundo = t.Correr();
    ASSERT_EQ(segundo.estado, 0) << segundo.error;
    EXPECT_EQ(Trabajo::Transitorios(t.raiz), std::vector<std::string>{});
    EXPECT_EQ(Trabajo::Transitorios(t.salida), std::vector<std::string>{});
    EXPECT_TRUE(LeerArchivo(t.serie) == serie);  // the same data: the same series
    EXPECT_TRUE(LeerArchivo(t.ods).starts_with("PK"));
    for (const auto& [dat, viejo] : viejos) {
        fs::path dbk = dat;
        dbk.replace_extension(".dbk");
        EXPECT_TRUE(LeerArchivo(dbk) == viejo) << dat;
    }
}

// Killed while refreshing the store, after which every day is current again:
// the next job downloads nothing, only reads the measure folders, and still
// removes what the dead run left in them.
TEST(Muertes, ElSiguienteQueSoloLeeTambienLimpia) {
    Trabajo t(DiaDeFecha(2024, 3, 8), DiaDeFecha(2024, 3, 10));
    const ResultadoProceso primero = t.Correr();
    ASSERT_EQ(primero.estado, 0) << primero.error;
    const std::string serie = LeerArchivo(t.serie);
    std::map<fs::path, std::string> actuales;
    for (auto [ruta, bytes] : Trabajo::Archivos(t.raiz)) {
        if (ruta.extension() != ".dat") continue;
        actuales[ruta] = bytes;
        le::EscribirF64(bytes, diario::kPosDtUltimaActualizacion, 1.0);
        prueba::EscribirArchivo(ruta, bytes);
    }
    ASSERT_EQ(actuales.size(), 15u);

    auto hijo = t.Lanzar();
    ASSERT_TRUE(EsperarTransitorio(*hijo, t.raiz)) << hijo->Esperar().error;
    hijo->Matar();
    ASSERT_FALSE(Trabajo::Transitorios(t.raiz).empty());
    for (const auto& [ruta, bytes] : actuales) prueba::EscribirArchivo(ruta, bytes);

    const ResultadoProceso segundo = t.Correr();
    ASSERT_EQ(segundo.estado, 0) << segundo.error;
    // Every measure's summary line says that nothing was downloaded.
    size_t medidas = 0, sinBajar = 0;
    for (size_t p = 0; (p = segundo.error.find("días bajados: ", p)) != std::string::npos; ++p) {
        ++medidas;
        sinBajar += segundo.error.compare(p, 17, "días bajados: 0,") == 0;
    }
    EXPECT_GT(medidas, 0u) << segundo.error;
    EXPECT_EQ(sinBajar, medidas) << segundo.error;
    EXPECT_EQ(Trabajo::Transitorios(t.raiz), std::vector<std::string>{});
    EXPECT_TRUE(LeerArchivo(t.serie) == serie);
}

// Killed while its outputs are being written (caught as soon as a transient
// shows beside them; a job that ends first is tried again): the previous
// outputs are whole and untouched, and the next job clears the leftover.
TEST(Muertes, MuertoEscribiendoLasSalidasConservaLasAnteriores) {
    Trabajo t(DiaDeFecha(2024, 3, 1), DiaDeFecha(2024, 3, 12));
    prueba::EscribirArchivo(t.serie, "serie anterior");
    prueba::EscribirArchivo(t.ods, "libro anterior");
    const ResultadoProceso calentar = t.Correr();  // the store gets its days
    ASSERT_EQ(calentar.estado, 0) << calentar.error;
    const std::string serie = LeerArchivo(t.serie);
    ASSERT_TRUE(LeerArchivo(t.ods).starts_with("PK"));
    prueba::EscribirArchivo(t.serie, "serie anterior");
    prueba::EscribirArchivo(t.ods, "libro anterior");

    bool atrapado = false;
    for (int intento = 0; intento < 15 && !atrapado; ++intento) {
        auto hijo = t.Lanzar();
        atrapado = EsperarTransitorio(*hijo, t.salida);
        hijo->Matar();
        if (!atrapado) {  // it finished first: the outputs are the new ones
            EXPECT_TRUE(LeerArchivo(t.serie) == serie);
            prueba::EscribirArchivo(t.serie, "serie anterior");
            prueba::EscribirArchivo(t.ods, "libro anterior");
        }
    }
    ASSERT_TRUE(atrapado);
    EXPECT_EQ(LeerArchivo(t.serie), "serie anterior");
    EXPECT_EQ(LeerArchivo(t.ods), "libro anterior");

    const ResultadoProceso r = t.Correr();
    ASSERT_EQ(r.estado, 0) << r.error;
    EXPECT_TRUE(LeerArchivo(t.serie) == serie);
    EXPECT_TRUE(LeerArchivo(t.ods).starts_with("PK"));
    EXPECT_EQ(Trabajo::Transitorios(t.salida), std::vector<std::string>{});
    EXPECT_EQ(Trabajo::Transitorios(t.raiz), std::vector<std::string>{});
}

// Ctrl-C (SIGINT) or SIGTERM while the second measure downloads: the
// program stops at the next day, says it was interrupted, prints the lines
// it owes (standard output is a file here), writes and replaces nothing,
// leaves no transient and exits 130. The first measure's days stay in the
// store: the next job fetches none of them again.
TEST(Muertes, InterrumpidoTerminaLimpioConEstado130) {
    for (const auto& [senal, nombre] : {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}}) {
        SCOPED_TRACE(nombre);
        Trabajo t(DiaDeFecha(2024, 3, 2), DiaDeFecha(2024, 3, 12));
        prueba::EscribirArchivo(t.serie, "serie anterior");
        const std::string primera = "descargando medidas para: Potencia_activa\n";
        auto hijo = t.Lanzar();
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (hijo->SalidaHastaAhora() != primera && hijo->Vivo() &&
               std::chrono::steady_clock::now() < limite) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        hijo->Senal(senal);
        const ResultadoProceso r = hijo->Esperar(60);
        ASSERT_EQ(r.estado, 130) << r.salida << r.error;
        EXPECT_EQ(r.salida, primera);
        EXPECT_EQ(r.error, std::string("varn_batch interrumpido (") + nombre +
                               "): no se escribió ni se reemplazó ningún archivo; los días ya "
                               "bajados quedan en el almacén\n");
        EXPECT_EQ(LeerArchivo(t.serie), "serie anterior");
        EXPECT_EQ(prueba::NombresEn(t.salida), std::vector<std::string>{"c1_series10min.sas"});
        EXPECT_EQ(Trabajo::Transitorios(t.raiz), std::vector<std::string>{});
        // The first measure is whole in the store (its days, the one before
        // and the one after): the next job downloads none of them.
        const std::string potencia = std::to_string(SimLento().Demo("potencia"));
        size_t dias = 0;
        for (const auto& [ruta, _] : Trabajo::Archivos(t.raiz)) {
            dias += ruta.parent_path().filename() == potencia && ruta.extension() == ".dat";
        }
        EXPECT_EQ(dias, 13u);
        const ResultadoProceso siguiente = t.Correr();
        ASSERT_EQ(siguiente.estado, 0) << siguiente.error;
        const size_t linea = siguiente.error.find("  Potencia_activa: ");
        ASSERT_NE(linea, std::string::npos) << siguiente.error;
        const std::string resumen =
            siguiente.error.substr(linea, siguiente.error.find('\n', linea) - linea);
        EXPECT_TRUE(resumen.ends_with("días bajados: 0, días ya al día: 13")) << resumen;
    }
}

// Two jobs on one cold store at once: both succeed with the same series,
// and each day travels once (the archive service is asked once per day).
TEST(Muertes, DosTrabajosSobreUnAlmacenFrioSeRepartenLosDias) {
    Trabajo a(DiaDeFecha(2024, 3, 14), DiaDeFecha(2024, 3, 16));
    Trabajo b(DiaDeFecha(2024, 3, 14), DiaDeFecha(2024, 3, 16));
    b.home = a.home;
    b.raiz = a.raiz;
    auto hijoA = a.Lanzar();
    auto hijoB = b.Lanzar();
    const ResultadoProceso ra = hijoA->Esperar(120), rb = hijoB->Esperar(120);
    ASSERT_EQ(ra.estado, 0) << ra.error;
    ASSERT_EQ(rb.estado, 0) << rb.error;
    EXPECT_EQ(LeerArchivo(a.serie), LeerArchivo(b.serie));
    const auto almacen = Trabajo::Archivos(a.raiz);
    size_t dats = 0;
    for (const auto& [ruta, _] : almacen) {
        EXPECT_EQ(ruta.extension(), ".dat") << ruta;  // no .dbk: nothing fetched twice
        dats += ruta.extension() == ".dat";
    }
    EXPECT_EQ(dats, 15u);
}

// A store on a full disk (a 200 KiB file system of its own, mounted in a
// user namespace; skipped where the system does not allow one): the job
// stops with the day, its date and the cause, and leaves no transient.
TEST(Muertes, DiscoLlenoDiceLaCausa) {
    Trabajo t(DiaDeFecha(2024, 3, 4), DiaDeFecha(2024, 3, 20));
    fs::create_directories(t.home);
    const ResultadoProceso prueba =
        prueba::Ejecutar("/usr/bin/unshare", {"-Urm", "true"}, {}, {}, 30);
    if (prueba.estado != 0) GTEST_SKIP() << "no user namespaces here: " << prueba.error;
    // The job runs in the namespace; what it left is listed on standard
    // error after its message, and its status is the shell's.
    const std::string orden = "mount -t tmpfs -o size=200k none '" + t.home.string() + "' && '" +
                              prueba::Programa("varn_batch") + "' '" + t.params + "' '" + t.serie +
                              "'; e=$?; find '" + t.home.string() +
                              "' -name '~varn.*' >&2; exit $e";
    const ResultadoProceso r =
        prueba::Ejecutar("/usr/bin/unshare", {"-Urm", "sh", "-c", orden}, t.Entorno(), {}, 120);
    EXPECT_NE(r.estado, 0);
    const std::string medida = std::to_string(SimLento().Demo("potencia"));
    EXPECT_EQ(r.error.rfind("No fue posible bajar el archivo Medida: " + medida + " kDia: ", 0), 0u)
        << r.error;
    // The disk fills while the answer or the extracted day is written, or
    // while that write is flushed: each stage names the store's file.
    const std::string almacen = t.home.string() + "/varn_data/datos_scada/";
    EXPECT_TRUE(r.error.find(" el archivo: " + almacen) != std::string::npos ||
                r.error.find(" el archivo " + almacen) != std::string::npos)
        << r.error;
    EXPECT_NE(r.error.find(" (no queda espacio en el disco)"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("~varn."), std::string::npos) << r.error;  // nothing left behind
    EXPECT_FALSE(fs::exists(t.serie));
}

}  // namespace
}  // namespace varn
