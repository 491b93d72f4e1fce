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
//  - --version and --help print what the Linux program prints;
//  - pictures of the window before, during and after the job, of the chart
//    page and of both dialogs, in <build>/capturas/wine_*.png.
// Not part of ctest: scripts/test --windows runs it on a virtual display with
//   VARN_DATA_DIR=build-windows/paquete/varn_data build/bin/varn_data_windows_tests
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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

// Text typed one key at a time (xdotool's "type" loses keys in a date
// field): UTF-8 text, each character by its X key name ("U00F3" for "ó").
void Escribir(const std::string& texto) {
    std::vector<std::string> teclas;
    for (size_t i = 0; i < texto.size();) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if (c < 0x80) {
            if (c == ' ') {
                teclas.emplace_back("space");
            } else if (c == '.') {
                teclas.emplace_back("period");
            } else if (c == '-') {
                teclas.emplace_back("minus");
            } else if (c == ':') {
                teclas.emplace_back("colon");
            } else {
                teclas.emplace_back(1, static_cast<char>(c));
            }
            ++i;
            continue;
        }
        const int largo = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        unsigned punto = c & (0x7Fu >> largo);
        for (int k = 1; k < largo && i + k < texto.size(); ++k) {
            punto = (punto << 6) | (static_cast<unsigned char>(texto[i + k]) & 0x3Fu);
        }
        char nombre[16];
        std::snprintf(nombre, sizeof nombre, "U%04X", punto);
        teclas.emplace_back(nombre);
        i += static_cast<size_t>(largo);
    }
    Teclas(teclas, 120);
    Esperar(300);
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

// Gives a window the keyboard.
void Enfocar(const std::string& ventana) {
    Xdotool({"windowfocus", "--sync", ventana}, 20);
    Esperar(300);
}

// Gives a dialog the keyboard with a click on its title bar, which Wine
// draws itself when no window manager runs; focus alone does not make it
// Windows' active window.
void ClicEnTitulo(const std::string& ventana) {
    Xdotool({"mousemove", "--window", ventana, "300", "8", "click", "1"}, 20);
    Esperar(500);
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
    // Gives the window the keyboard, as a click on its title would (no window
    // manager runs on the virtual display to do it).
    void Enfocar() { varn::Enfocar(id_); }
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

// --version and --help give the Linux program's bytes, although the program
// is one with a window (no console of its own).
TEST_F(VarnDataWindows, VersionYAyudaComoEnLinux) {
    for (const char* opcion : {"--version", "--help"}) {
        const ResultadoProceso l = Ejecutar("varn_data", {opcion}, {}, {}, 60);
        const ResultadoProceso w =
            prueba::EjecutarBajoWine((Carpeta() / "varn_data.exe").string(), {opcion}, {});
        EXPECT_EQ(l.estado, 0) << opcion;
        EXPECT_EQ(w.estado, 0) << opcion << ": " << w.error;
        EXPECT_FALSE(l.salida.empty()) << opcion;
        EXPECT_EQ(w.salida, l.salida) << opcion;
    }
}

// One test, in the order a user goes: the job, the chart, the settings
// dialog with a remembered proxy password, the login dialog, and a second
// start that finds the settings.
TEST_F(VarnDataWindows, TrabajoYAjustesDesdeElTeclado) {
    CarpetaTemporal dir("wine_ventana");
    // The start folder (VARN_DATA.cfg) and the store in folders whose names
    // are not ASCII.
    const fs::path inicio = dir / fs::path(u8"año ñandú");
    const fs::path home = dir / fs::path(u8"almacén");
    fs::create_directories(inicio);
    const std::string central = NombreCentralDemo();
    ASSERT_FALSE(central.empty()) << Sim().Salida();
    const fs::path salida = fs::path(prueba::PrefijoWine()) / "drive_c" / "Plenix" / "modelado_ro";
    const std::string prefijo = std::to_string(Sim().Demo("central")).insert(0, 1, 'c');
    const fs::path serie = salida / (prefijo + "_series10min.sas");
    const fs::path params = salida / (prefijo + "_params.txt");
    prueba::ProxyPrueba proxy("analista", "clave-9x");
    ASSERT_TRUE(proxy.Disponible()) << proxy.motivo();

    {
        VentanaWine v(inicio, home, Sim().RutaIni());
        ASSERT_FALSE(v.id().empty()) << LeerArchivo(inicio / "salida.txt");
        Esperar(3000);  // the plant list arrives
        Capturar("antes");

        // The plant, by its name, chosen from the filtered list.
        Teclas({"alt+c"});
        Escribir(central);
        Teclas({"Down", "Return"}, 2000);
        // Every type of the plant, then the interval: the digits of day,
        // month and year, each field moving on to the next when full.
        Teclas({"alt+t"});
        Teclas({"alt+d"});
        Escribir("02032024");
        Teclas({"alt+h"});
        Escribir("04032024");
        Capturar("eleccion");
        Teclas({"alt+s"}, 1500);
        Capturar("durante");

        ASSERT_TRUE(Hasta([&] { return fs::exists(serie) && fs::exists(params); }, 120))
            << LeerArchivo(inicio / "salida.txt");
        // The end box.
        EXPECT_FALSE(Ventana("^Información$", 60).empty());
        Esperar(1000);
        Capturar("despues");
        Teclas({"Return"});
        v.Enfocar();
        // The page tabs come before the plant in the Tab order.
        Teclas({"alt+c", "shift+Tab", "Right"}, 1500);
        Capturar("grafico");
        Teclas({"Left"});

        // The Linux program on the parameters file the window saved.
        const fs::path linux = dir / "linux.sas";
        const ResultadoProceso l = Ejecutar(
            "varn_batch", {params.string(), linux.string()},
            {{"VARN_CONFIG", Sim().RutaIni()}, {"VARN_HOME", (dir / "home_linux").string()}}, {},
            180);
        ASSERT_EQ(l.estado, 0) << l.error;
        const std::string serieLinux = LeerArchivo(linux);
        ASSERT_GT(prueba::Celdas(serieLinux).size(), 3u * 144u);
        prueba::CompararSeriesConLinux(LeerArchivo(serie), serieLinux);
        // The store is where the settings say, in the folder named "almacén".
        EXPECT_TRUE(fs::exists(home / "varn_data" / "datos_scada"));

        // The settings dialog (Archivo > Configuración): the proxy, its user
        // and its password, remembered; then GUARDAR.
        Teclas({"alt+a", "c"}, 1500);
        const std::string dialogo = Ventana("Configuraci", 30);
        ASSERT_FALSE(dialogo.empty());
        ClicEnTitulo(dialogo);
        Teclas({"Tab", "Tab"});
        Escribir("127.0.0.1");
        Teclas({"Tab"});
        Escribir(std::to_string(proxy.puerto()));
        Teclas({"Tab"});
        Escribir("analista");
        Teclas({"Tab"});
        Escribir("clave-9x");
        Teclas({"Tab", "space"});
        Capturar("configuracion");
        Teclas({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"}, 300);
        EXPECT_TRUE(Hasta([&] { return Ventana("Configuraci", 1).empty(); }, 30));

        // The login dialog (Archivo > Iniciar sesión), looked at and left.
        v.Enfocar();
        Teclas({"alt+a", "i"}, 1500);
        const std::string login = Ventana("Inicio De Sesi", 30);
        EXPECT_FALSE(login.empty());
        Capturar("inicio_sesion");
        if (!login.empty()) ClicEnTitulo(login);
        Teclas({"Escape"});
        EXPECT_TRUE(v.Cerrar());
    }

    // The proxy is in VARN_DATA.cfg, its password is not: the sixth line
    // (the password) is empty and the seventh says "remember".
    const std::string cfg = LeerArchivo(inicio / "VARN_DATA.cfg");
    std::vector<std::string> lineas;
    for (size_t i = 0, j; (j = cfg.find("\r\n", i)) != std::string::npos; i = j + 2) {
        lineas.push_back(cfg.substr(i, j - i));
    }
    ASSERT_EQ(lineas.size(), 7u) << cfg;
    EXPECT_FALSE(lineas[2].empty());
    EXPECT_EQ(lineas[5], "");
    EXPECT_FALSE(lineas[6].empty());
    // Wine keeps the Credential Manager's entries in the user's registry,
    // written to user.reg once its server ends.
    Ejecutar("/usr/bin/wineserver", {"-w"}, {{"WINEPREFIX", prueba::PrefijoWine()}}, {}, 60);
    const std::string registro = LeerArchivo(fs::path(prueba::PrefijoWine()) / "user.reg");
    const size_t credencial = registro.find("varn_data/proxy_pass");
    EXPECT_NE(credencial, std::string::npos);
    EXPECT_NE(registro.rfind("Credential Manager", credencial), std::string::npos);
    EXPECT_EQ(registro.find("clave-9x"), std::string::npos);

    // A second start: the plant list is asked through the proxy, which lets
    // it pass only with the remembered user and password.
    const int antes = proxy.Peticiones();
    {
        VentanaWine v(inicio, home, Sim().RutaIni());
        ASSERT_FALSE(v.id().empty()) << LeerArchivo(inicio / "salida.txt");
        EXPECT_TRUE(Hasta([&] { return proxy.Peticiones() > antes; }, 60));
        Esperar(2000);
        Capturar("segundo_inicio");
        // No error box: the proxy accepted the password.
        EXPECT_TRUE(Ventana("^Error", 1).empty());
        Teclas({"alt+c"});
        Escribir(central);
        Esperar(1000);
        Capturar("segundo_inicio_centrales");
        Teclas({"Escape"});
        EXPECT_TRUE(v.Cerrar());
    }
}

}  // namespace
}  // namespace varn
