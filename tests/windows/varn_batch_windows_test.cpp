// End-to-end tests of the Windows build of varn_batch (varn_batch.exe, run
// through Wine) against the Linux varn_sim, each one beside the Linux build
// of the same program on the same input:
//  - the console gets the same bytes (no CR added, UTF-8 text);
//  - the code lists are byte for byte the Linux ones;
//  - a job's series file equals the Linux one except where the platforms'
//    sin/cos/atan2 round differently: angle columns, at most 2 units in the
//    last place (the number of such cells is printed);
//  - a parameters file, an output folder and a store whose names are not
//    ASCII;
//  - a query over HTTPS verified with ca_file, at 127.0.0.1 and localhost;
//  - a failing day: exit status 1, the same message, the same store.
// Not part of ctest: scripts/test --windows runs it with
//   VARN_BATCH_EXE=build-windows/varn/bin/varn_batch.exe build/bin/varn_batch_windows_tests
// Each run uses its own WINEPREFIX.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "comun/carpeta_temporal.h"
#include "comun/proceso.h"
#include "comun/servidor_loopback.h"
#include "comun/simulador.h"
#include "comun/trabajo_demo.h"
#include "support/fechas.h"
#include "wine_comun.h"

namespace varn {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::Ejecutar;
using prueba::LeerArchivo;
using prueba::ResultadoProceso;
using prueba::SimuladorEnMarcha;

const int32_t kDiaQueFalla = DiaDeFecha(2024, 3, 20);

SimuladorEnMarcha& Sim() {
    static SimuladorEnMarcha sim({"--seed", "1", "--desde", "2024-03-01", "--hasta", "2024-03-31",
                                  "--fallar-dias", "2024-03-20"});
    return sim;
}

std::string Exe() {
    const char* exe = std::getenv("VARN_BATCH_EXE");
    return exe ? exe : "";
}

// One run of a program: the Windows one through Wine, or the Linux one.
enum class Plataforma { Linux, Windows };

ResultadoProceso Correr(Plataforma p, std::vector<std::string> args,
                        std::map<std::string, std::string> entorno,
                        const std::string& carpeta = {}) {
    if (p == Plataforma::Linux) return Ejecutar("varn_batch", args, entorno, carpeta, 180);
    return prueba::EjecutarBajoWine(Exe(), std::move(args), entorno, carpeta, 300);
}

class VarnBatchWindows : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_FALSE(Exe().empty()) << "VARN_BATCH_EXE must name varn_batch.exe";
        ASSERT_TRUE(fs::exists(Exe())) << Exe();
        prueba::PrefijoWine();
    }
};

// A job on the demo plant: active power, wind speed, wind direction (an
// angle), a week at 10 minutes, with the workbook copy.
struct Trabajo {
    CarpetaTemporal dir;
    std::string params, serie, home;
    TDAofNInt medidas;
    explicit Trabajo(const std::string& carpeta, int32_t desde, int32_t hasta,
                     const std::string& nombreParams = "c1_params.txt",
                     const std::string& subcarpeta = "salida")
        : dir("win") {
        const fs::path base = dir.ruta() / fs::path(std::u8string(carpeta.begin(), carpeta.end()));
        params = (base / nombreParams).string();
        serie = (base / subcarpeta / "c1_series10min.sas").string();
        home = (base / "home").string();
        fs::create_directories(base);
        medidas = prueba::EscribirParametrosDemo(params, Sim(), desde, hasta, true);
    }
    ResultadoProceso Correr(Plataforma p, const std::string& descargas = "4") const {
        return varn::Correr(p, {params, serie},
                            {{"VARN_CONFIG", Sim().RutaIni()},
                             {"VARN_HOME", home},
                             {"VARN_DESCARGAS_SIMULTANEAS", descargas}});
    }
    // Every file of the store: path below its root -> bytes.
    std::map<std::string, std::string> Almacen() const {
        std::map<std::string, std::string> r;
        const fs::path raiz = fs::path(home) / "varn_data" / "datos_scada";
        if (!fs::exists(raiz)) return r;
        for (const auto& e : fs::recursive_directory_iterator(raiz)) {
            if (e.is_regular_file())
                r[fs::relative(e.path(), raiz).string()] = LeerArchivo(e.path());
        }
        return r;
    }
};

// Usage, a refused call and an error: the console gets the Linux program's
// bytes exactly (LF line ends, UTF-8 text such as "líneas").
TEST_F(VarnBatchWindows, ConsolaRecibeLosMismosBytes) {
    CarpetaTemporal dir("consola");
    const std::vector<std::vector<std::string>> casos = {
        {"--help"},
        {"bajarCodigosLineas"},
        {(dir / "no_existe.txt").string(), (dir / "s.sas").string()}};
    for (const auto& args : casos) {
        const std::map<std::string, std::string> entorno{{"VARN_CONFIG", Sim().RutaIni()},
                                                         {"VARN_HOME", (dir / "home").string()}};
        // Code lists without a prefix land in the current folder: the test's own.
        const ResultadoProceso l = Correr(Plataforma::Linux, args, entorno, dir.ruta().string());
        const ResultadoProceso w = Correr(Plataforma::Windows, args, entorno, dir.ruta().string());
        EXPECT_EQ(w.estado, l.estado) << args[0];
        EXPECT_EQ(w.salida, l.salida) << args[0];
        EXPECT_EQ(w.error, l.error) << args[0];
        EXPECT_EQ(w.salida.find('\r'), std::string::npos) << args[0];
    }
}

TEST_F(VarnBatchWindows, ListasDeCodigosIgualesALasDeLinux) {
    CarpetaTemporal dir("codigos");
    fs::create_directories(dir / "linux");
    fs::create_directories(dir / "windows");
    const std::map<std::string, std::string> entorno{{"VARN_CONFIG", Sim().RutaIni()},
                                                     {"VARN_HOME", (dir / "home").string()}};
    const ResultadoProceso l =
        Correr(Plataforma::Linux, {"bajarCodigosLineas", (dir / "linux").string() + "/"}, entorno);
    ASSERT_EQ(l.estado, 0) << l.error;
    const ResultadoProceso w = Correr(
        Plataforma::Windows, {"bajarCodigosLineas", (dir / "windows").string() + "/"}, entorno);
    ASSERT_EQ(w.estado, 0) << w.error;
    for (const char* lista : {"demandas.xlt", "lineas.xlt", "centrales.xlt"}) {
        const std::string a = LeerArchivo(dir / "linux" / lista);
        EXPECT_FALSE(a.empty()) << lista;
        EXPECT_EQ(LeerArchivo(dir / "windows" / lista), a) << lista;
    }
}

// The demo job on both platforms, each in folders whose names are not ASCII
// on the Windows side: the same series file but for angle cells within
// 2 units in the last place; the same store.
TEST_F(VarnBatchWindows, TrabajoDeDemostracionComoEnLinux) {
    const int32_t desde = DiaDeFecha(2024, 3, 10), hasta = DiaDeFecha(2024, 3, 16);
    Trabajo linux("linux", desde, hasta);
    Trabajo windows("año ñandú", desde, hasta, "parámetros_ñ.txt", "salida €");
    const ResultadoProceso l = linux.Correr(Plataforma::Linux);
    ASSERT_EQ(l.estado, 0) << l.error;
    const ResultadoProceso w = windows.Correr(Plataforma::Windows);
    ASSERT_EQ(w.estado, 0) << w.error;
    // Standard error holds the quality summary, the same on both platforms.
    EXPECT_EQ(w.error, l.error);
    // The progress lines name the outputs as given (UTF-8).
    EXPECT_NE(w.salida.find("generando archivo: " + windows.serie + "\n"), std::string::npos)
        << w.salida;
    EXPECT_TRUE(fs::exists(fs::path(windows.serie).replace_extension(".ods")));

    const std::string serieLinux = LeerArchivo(linux.serie);
    ASSERT_GT(prueba::Celdas(serieLinux).size(), 7u * 144u);
    const size_t distintas = prueba::CompararSeriesConLinux(LeerArchivo(windows.serie), serieLinux);
    RecordProperty("celdas_distintas", static_cast<int>(distintas));

    EXPECT_EQ(windows.Almacen(), linux.Almacen());
}

// A failing day: exit status 1, the Linux message, the earlier series kept,
// and the store as the Linux program leaves it. One download at a time: with
// several, whether a day after the failing one has started when the failure
// is seen depends on timing, on either platform.
TEST_F(VarnBatchWindows, DiaQueFallaComoEnLinux) {
    Trabajo linux("linux", kDiaQueFalla - 1, kDiaQueFalla + 1);
    Trabajo windows("windows", kDiaQueFalla - 1, kDiaQueFalla + 1);
    for (const Trabajo* t : {&linux, &windows}) {
        fs::create_directories(fs::path(t->serie).parent_path());
        prueba::EscribirArchivo(t->serie, "serie anterior");
    }
    const ResultadoProceso l = linux.Correr(Plataforma::Linux, "1");
    const ResultadoProceso w = windows.Correr(Plataforma::Windows, "1");
    EXPECT_EQ(l.estado, 1);
    EXPECT_EQ(w.estado, 1);
    // The message begins with the day and its date; the paths it names differ.
    const std::string inicio =
        "No fue posible bajar el archivo Medida: " + std::to_string(windows.medidas[0]) +
        " kDia: " + std::to_string(kDiaQueFalla) + " (";
    EXPECT_EQ(w.error.rfind(inicio, 0), 0u) << w.error;
    EXPECT_EQ(l.error.rfind(inicio, 0), 0u) << l.error;
    EXPECT_EQ(w.salida, l.salida);
    EXPECT_EQ(LeerArchivo(windows.serie), "serie anterior");
    EXPECT_EQ(windows.Almacen(), linux.Almacen());
}

// The query service behind HTTPS (a loopback front with a self-signed
// certificate for 127.0.0.1 and localhost, forwarding to the simulator):
// with ca_file both names verify and the lists match the Linux ones.
TEST_F(VarnBatchWindows, ConsultaPorHttpsConCaFile) {
    CarpetaTemporal dir("https");
    const prueba::CertificadoPrueba cert = prueba::CrearCertificadoAutofirmado(dir.ruta().string());
    prueba::ServidorLoopback frente(cert.certificado, cert.clave);
    const std::string puertoSim = Sim().Valor("query_port");
    frente.servidor().Post(
        "/scripts/rosx.php", [&](const httplib::Request& pet, httplib::Response& resp) {
            httplib::Client sim("127.0.0.1", std::stoi(puertoSim));
            std::string cuerpo = pet.body;
            auto r = sim.Post("/scripts/rosx.php", cuerpo, "application/x-www-form-urlencoded");
            if (!r) {
                resp.status = 502;
                return;
            }
            resp.status = r->status;
            resp.set_content(r->body, "text/plain");
        });
    frente.Iniciar();

    fs::create_directories(dir / "linux");
    const std::map<std::string, std::string> base{{"VARN_CONFIG", Sim().RutaIni()},
                                                  {"VARN_HOME", (dir / "home").string()}};
    const ResultadoProceso l =
        Correr(Plataforma::Linux, {"bajarCodigosLineas", (dir / "linux").string() + "/"}, base);
    ASSERT_EQ(l.estado, 0) << l.error;
    for (const char* host : {"https://127.0.0.1", "https://localhost"}) {
        const fs::path salida = dir / (std::string(host).substr(8));
        fs::create_directories(salida);
        auto entorno = base;
        entorno["VARN_QUERY_HOST"] = host;
        entorno["VARN_QUERY_PORT"] = std::to_string(frente.puerto());
        entorno["VARN_CA_FILE"] = cert.certificado;
        const ResultadoProceso w =
            Correr(Plataforma::Windows, {"bajarCodigosLineas", salida.string() + "/"}, entorno);
        ASSERT_EQ(w.estado, 0) << host << ": " << w.error;
        for (const char* lista : {"demandas.xlt", "lineas.xlt", "centrales.xlt"}) {
            EXPECT_EQ(LeerArchivo(salida / lista), LeerArchivo(dir / "linux" / lista))
                << host << " " << lista;
        }
    }
    // Without ca_file the certificate is in no Windows store, and Windows
    // refuses it. Wine's TLS does not check a server's certificate unless
    // the program hands it the authorities (it lets this one through), so
    // that refusal can only be shown on Windows itself.
}

}  // namespace
}  // namespace varn
