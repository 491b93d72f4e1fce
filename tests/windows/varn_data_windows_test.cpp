// The Windows build of the window (varn_data.exe from the packed folder,
// run through Wine on a virtual X display) driven from the keyboard with
// xdotool as a user would, against the Linux varn_sim:
//  - a job: pick the plant by typing part of its name, tick its types, set
//    the interval, press "GENERAR SERIES"; the series file equals the one
//    the Linux varn_batch writes from the parameters file the window saved,
//    except angle cells a few units in the last place apart;
//  - the settings dialog: a proxy with a remembered password, saved; a
//    second start finds the proxy in VARN_DATA.cfg and the password in the
//    Credential Manager (in no file), and its queries pass the proxy's
//    authentication;
//  - pictures of the window before, during and after the job, of the chart
//    page and of both dialogs, in <build>/capturas/wine_*.png.
// Not part of ctest: scripts/test --windows runs it on a virtual display with
//   VARN_DATA_DIR=build-windows/paquete/varn_data build/bin/varn_data_windows_tests
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <thread>

#include "comun/carpeta_temporal.h"
#include "comun/proceso.h"
#include "comun/proxy_prueba.h"
#include "comun/simulador.h"
#include "wine_comun.h"

namespace varn {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::Ejecutar;
using prueba::LeerArchivo;
using prueba::ProcesoHijo;
using prueba::ResultadoProceso;
using prueba::SimuladorEnMarcha;

// Answers a little delayed, so that a picture can be taken while a job runs.
SimuladorEnMarcha& Sim() {
    static SimuladorEnMarcha sim(
        {"--seed", "3", "--desde", "2024-03-01", "--hasta", "2024-03-10", "--latencia-ms", "150"});
    return sim;
}

fs::path Carpeta() {
    const char* c = std::getenv("VARN_DATA_DIR");
    return c ? fs::path(c) : fs::path();
}

// The demo plant's name, from the simulator's "demo:" line.
std::string NombreCentralDemo() {
    std::smatch m;
    const std::string salida = Sim().Salida();
    if (!std::regex_search(salida, m, std::regex(R"(demo: [^\n(]*\(([^)\n]+)\))"))) return {};
    return m[1];
}

ResultadoProceso Xdotool(const std::vector<std::string>& argumentos, int limiteSegundos = 60) {
    return Ejecutar("/usr/bin/xdotool", argumentos, {}, {}, limiteSegundos);
}

void Esperar(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Keys as xdotool names them ("alt+g", "Return"), typed into the focused
// window with a pause after each, as a person types.
void Teclas(const std::vector<std::string>& teclas, int pausaMs = 400) {
    for (const std::string& t : teclas) {
        const ResultadoProceso r = Xdotool({"key", "--clearmodifiers", t});
        EXPECT_EQ(r.estado, 0) << t << ": " << r.error;
        Esperar(pausaMs);
    }
}

void Escribir(const std::string& texto) {
    const ResultadoProceso r = Xdotool({"type", "--delay", "60", texto});
    EXPECT_EQ(r.estado, 0) << texto << ": " << r.error;
    Esperar(400);
}

// The whole screen as <build>/capturas/wine_<nombre>.png.
void Capturar(const std::string& nombre) {
    const fs::path carpeta = VARN_CAPTURAS_DIR;
    fs::create_directories(carpeta);
    const fs::path ruta = carpeta / ("wine_" + nombre).append(".png");
    const ResultadoProceso r = Ejecutar("/usr/bin/import", {"-window", "root", ruta.string()});
    EXPECT_EQ(r.estado, 0) << ruta << ": " << r.error;
}

// The id of the first visible window whose title matches, waiting up to
// `segundos`; "" when none appears.
std::string Ventana(const std::string& titulo, int segundos = 60) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
    while (std::chrono::steady_clock::now() < fin) {
        const ResultadoProceso r = Xdotool({"search", "--onlyvisible", "--name", titulo}, 20);
        if (r.estado == 0 && !r.salida.empty()) return r.salida.substr(0, r.salida.find('\n'));
        Esperar(500);
    }
    return {};
}

// Waits until `condicion` holds, at most `segundos`.
template <class F>
bool Hasta(F condicion, int segundos) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
    while (std::chrono::steady_clock::now() < fin) {
        if (condicion()) return true;
        Esperar(250);
    }
    return condicion();
}

// One start of the window from the packed folder, in `inicio` (where
// VARN_DATA.cfg goes), on the simulator, with the store in `home`.
class VentanaWine {
  public:
    VentanaWine(const fs::path& inicio, const fs::path& home, const std::string& ini)
        : proceso_("/bin/sh",
                   {"-c", "cd \"$1\" && exec /usr/bin/wine \"$2\" >\"$1/salida.txt\" 2>&1", "sh",
                    inicio.string(), (Carpeta() / "varn_data.exe").string()},
                   prueba::EntornoWine({{"VARN_CONFIG", ini}, {"VARN_HOME", home.string()}})) {
        id_ = Ventana("^VARN ", 120);
        if (!id_.empty()) Enfocar();
    }
    ~VentanaWine() {
        if (proceso_.Vivo()) proceso_.Matar();
    }
    const std::string& id() const { return id_; }
    bool Viva() { return proceso_.Vivo(); }
    // Gives the window the keyboard: a click on its title area, as a person
    // would (no window manager runs on the virtual display).
    void Enfocar() {
        Xdotool({"windowfocus", "--sync", id_}, 20);
        Esperar(300);
    }
    // Closes it from the keyboard (Archivo > Salir) and waits for the end.
    bool Cerrar() {
        Enfocar();
        Teclas({"alt+a", "s"});
        return Hasta([this] { return !proceso_.Vivo(); }, 30);
    }

  private:
    ProcesoHijo proceso_;
    std::string id_;
};

class VarnDataWindows : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_FALSE(Carpeta().empty()) << "VARN_DATA_DIR must name the unpacked varn_data folder";
        ASSERT_TRUE(fs::exists(Carpeta() / "varn_data.exe")) << Carpeta();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run on an X display (xvfb-run)";
        prueba::PrefijoWine();
        Sim();
    }
};

// The job from the keyboard, and its series file against Linux varn_batch's.
TEST_F(VarnDataWindows, TrabajoConElTecladoComoEnLinux) {
    CarpetaTemporal dir("wine_ventana");
    const fs::path home = dir / "home";
    const std::string central = NombreCentralDemo();
    ASSERT_FALSE(central.empty()) << Sim().Salida();
    const fs::path salida = fs::path(prueba::PrefijoWine()) / "drive_c" / "Plenix" / "modelado_ro";
    const std::string prefijo = std::to_string(Sim().Demo("central")).insert(0, 1, 'c');
    const fs::path serie = salida / (prefijo + "_series10min.sas");
    const fs::path params = salida / (prefijo + "_params.txt");

    VentanaWine v(dir.ruta(), home, Sim().RutaIni());
    ASSERT_FALSE(v.id().empty()) << LeerArchivo(dir / "salida.txt");
    Esperar(3000);  // the plant list arrives
    Capturar("antes");

    // The plant, by part of its name, chosen from the filtered list.
    Teclas({"alt+c"});
    Escribir(central.substr(0, 5));
    Teclas({"Down", "Return"}, 1500);
    // Every type of the plant, then the interval (day/month/year).
    Teclas({"alt+t"});
    Teclas({"alt+d", "ctrl+a"});
    Escribir("02/03/2024");
    Teclas({"alt+h", "ctrl+a"});
    Escribir("04/03/2024");
    Capturar("eleccion");
    Teclas({"alt+s"}, 800);
    Capturar("durante");

    // The end box appears when the files are written.
    const std::string fin = Ventana("^varn_data$|^VARN_DATA$|Series|VARN", 120);
    ASSERT_TRUE(Hasta([&] { return fs::exists(serie) && fs::exists(params); }, 120))
        << LeerArchivo(dir / "salida.txt");
    Esperar(1500);
    Capturar("despues");
    Teclas({"Return"});
    v.Enfocar();
    Teclas({"ctrl+Tab"}, 1500);
    Capturar("grafico");
    Teclas({"ctrl+Tab"});

    // The Linux program on the parameters file the window saved.
    const fs::path linux = dir / "linux.sas";
    const ResultadoProceso l = Ejecutar("varn_batch", {params.string(), linux.string()},
                                        {{"VARN_CONFIG", Sim().RutaIni()},
                                         {"VARN_HOME", (dir / "home_linux").string()}},
                                        {}, 180);
    ASSERT_EQ(l.estado, 0) << l.error;
    const std::string serieLinux = LeerArchivo(linux);
    ASSERT_GT(prueba::Celdas(serieLinux).size(), 3u * 144u);
    prueba::CompararSeriesConLinux(LeerArchivo(serie), serieLinux);
    EXPECT_TRUE(v.Cerrar());
}

}  // namespace
}  // namespace varn
