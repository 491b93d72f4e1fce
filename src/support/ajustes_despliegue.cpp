/*
 * Loads the deployment settings from an INI file and then from VARN_* environment variables, so
 * the environment overrides the file. String keys go through the `kClaves` table of member
 * pointers; numeric keys and `dia_fallido` go through `AplicarNumero`, which checks ranges and
 * throws messages naming where the value was read. Every key set from either source is recorded by
 * `AnotarOrigen` for `DondeSeLeyo`. `Ajustes()` loads the settings lazily under a mutex.
 * `RecargarAjustes()` installs a new object while keeping every earlier one alive.
 */
#include "support/ajustes_despliegue.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "support/archivo_entrada.h"
#include "support/errores.h"
#include "support/fechas.h"
#include "support/plataforma.h"
#include "support/texto_visible.h"
#include "support/tokenizador.h"

namespace varn {
namespace {

// One row drives the file, the environment and `Requerido` alike; `campo` is the member the value
// is written to.
struct Clave {
    const char* nombre;
    const char* entorno;
    std::string AjustesDespliegue::*campo;
};

// query_port sits in this table and also among the numeric keys; `AplicarNumero` is always tried
// first, so its value is range-checked rather than stored raw.
constexpr Clave kClaves[] = {
    {"query_host", "VARN_QUERY_HOST", &AjustesDespliegue::query_host},
    {"query_port", "VARN_QUERY_PORT", &AjustesDespliegue::query_port},
    {"plazo_segundos", "VARN_PLAZO_SEGUNDOS", &AjustesDespliegue::plazo_segundos},
    {"archive_host", "VARN_ARCHIVE_HOST", &AjustesDespliegue::archive_host},
    {"archive_code", "VARN_ARCHIVE_CODE", &AjustesDespliegue::archive_code},
    {"login_host", "VARN_LOGIN_HOST", &AjustesDespliegue::login_host},
    {"psp", "VARN_PSP", &AjustesDespliegue::psp},
    {"home", "VARN_HOME", &AjustesDespliegue::home},
    {"ca_file", "VARN_CA_FILE", &AjustesDespliegue::ca_file},
};

// Settings that are whole numbers in a range, checked as they are read: a
// value out of range is an error naming the key and where it was read,
// never silently corrected.
struct ClaveNumerica {
    const char* nombre;
    const char* entorno;
    int32_t minimo, maximo;
    const char* rango;  // the range as the message states it
};

constexpr ClaveNumerica kDescargas{"descargas_simultaneas", "VARN_DESCARGAS_SIMULTANEAS", 1,
                                   kMaxDescargasSimultaneas, "un número entero de 1 a 16"};
constexpr ClaveNumerica kPuerto{"query_port", "VARN_QUERY_PORT", 1, 65535,
                                "un número entero de 1 a 65535"};
constexpr ClaveNumerica kSinDatos{"sin_datos_es_error", "VARN_SIN_DATOS_ES_ERROR", 0, 1,
                                  "0 (no) o 1 (sí)"};
constexpr ClaveNumerica kHuecoMaximo{"hueco_maximo_minutos", "VARN_HUECO_MAXIMO_MINUTOS", 0,
                                     kMaxHuecoMaximoMinutos,
                                     "un número entero de minutos de 0 (sin límite) a 525600"};
constexpr ClaveNumerica kCobertura{"cobertura_minima", "VARN_COBERTURA_MINIMA", 0, 100,
                                   "un porcentaje entero de 0 (desactivada) a 100"};
constexpr ClaveNumerica kHilos{"hilos", "VARN_HILOS", 1, kMaxHilos, "un número entero de 1 a 64"};
// These tie the range written in each message to the constants it describes.
static_assert(kMaxDescargasSimultaneas == 16, "the message states the range");
static_assert(kMaxHilos == 64, "the message states the range");
static_assert(kMaxHuecoMaximoMinutos == 525600, "the message states the range");

// dia_fallido: what a job does with a day that cannot be downloaded.
constexpr const char* kDiaFallido = "dia_fallido";
constexpr const char* kDiaFallidoEntorno = "VARN_DIA_FALLIDO";

// The match is exact after trimming and case-sensitive: "Marcar" or an empty value throws.
bool LeerDiaFallido(std::string_view valor, const std::string& origen) {
    valor = Recortar(valor);
    if (valor == "detener") return false;
    if (valor == "marcar") return true;
    throw Excepcion("El ajuste " + std::string(kDiaFallido) + " " + origen +
                    " debe ser detener (el trabajo se detiene en el primer día que no se puede "
                    "bajar) o marcar (el trabajo sigue y esos días quedan sin datos): " +
                    Citar(valor));
}

// The number written in `valor`; `origen` says where it was read, for the
// message.
int32_t LeerNumero(const ClaveNumerica& clave, std::string_view valor, const std::string& origen) {
    valor = Recortar(valor);
    // Starting below the minimum makes an empty or unparsable value fall out of range, so it is
    // reported with the same message: for minimo 1, "" gives 0 and throws.
    int32_t n = clave.minimo - 1;
    try {
        if (!valor.empty()) n = TextoAEntero(valor);
    } catch (const ErrorConversion&) {
        n = clave.minimo - 1;
    }
    if (n < clave.minimo || n > clave.maximo) {
        throw Excepcion("El ajuste " + std::string(clave.nombre) + " " + origen + " debe ser " +
                        clave.rango + ": " + Citar(valor));
    }
    return n;
}

// Applies a value of a numeric key; false when `clave` is not one.
bool AplicarNumero(AjustesDespliegue& a, std::string_view clave, std::string_view valor,
                   const std::string& origen) {
    if (clave == kDescargas.nombre) {
        a.descargas_simultaneas = LeerNumero(kDescargas, valor, origen);
    } else if (clave == kPuerto.nombre) {
        // Empty leaves the port to the host's scheme (80, or 443 for https).
        a.query_port = Recortar(valor).empty() ? std::string()
                                               : std::to_string(LeerNumero(kPuerto, valor, origen));
    } else if (clave == kSinDatos.nombre) {
        a.sin_datos_es_error = LeerNumero(kSinDatos, valor, origen) == 1;
    } else if (clave == kHuecoMaximo.nombre) {
        a.hueco_maximo_minutos = LeerNumero(kHuecoMaximo, valor, origen);
    } else if (clave == kCobertura.nombre) {
        a.cobertura_minima = LeerNumero(kCobertura, valor, origen);
    } else if (clave == kHilos.nombre) {
        a.hilos = LeerNumero(kHilos, valor, origen);
    } else if (clave == kDiaFallido) {
        a.dia_fallido_marcar = LeerDiaFallido(valor, origen);
    } else {
        return false;
    }
    return true;
}

std::string HomePorDefecto() { return TextoDeRuta(CarpetaPersonalPorDefecto()); }

std::mutex gMutex;
AjustesDespliegue* gAjustes = nullptr;
// Every loaded object stays alive until exit, so references handed out by
// Ajustes() remain valid after a reload.
std::vector<std::unique_ptr<AjustesDespliegue>> gCargados;

}  // namespace

// hardware_concurrency may report 0, which becomes 1; a machine reporting 128 gets 64.
int HilosPorDefecto() {
    const unsigned n = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(n, 1u, static_cast<unsigned>(kMaxHilos)));
}

std::filesystem::path CarpetaDelEjecutable() {
    std::error_code ec;
#ifdef _WIN32
    wchar_t buf[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    // A result of MAX_PATH means the path was cut short, so it is treated as unknown, like a
    // failure.
    if (n == 0 || n == MAX_PATH) return {};
    return std::filesystem::path(std::wstring(buf, n)).parent_path();
#else
    // Reads the /proc symlink to the running binary; any error leaves the folder unknown.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
#endif
}

void AjustesDespliegue::AplicarIni(std::string_view texto, const std::string& nombreArchivo) {
    int numero = 0;
    while (!texto.empty()) {
        const size_t fin = texto.find('\n');
        std::string_view linea = texto.substr(0, fin);
        // The last line needs no trailing newline; a final "\n" ends the loop without producing an
        // empty line.
        texto = fin == std::string_view::npos ? std::string_view{} : texto.substr(fin + 1);
        ++numero;
        // The three-byte prefix is stripped only from the first line, before trimming.
        if (numero == 1 && linea.starts_with("\xEF\xBB\xBF")) linea.remove_prefix(3);
        linea = Recortar(linea);
        if (linea.empty() || linea.front() == '#' || linea.front() == ';' || linea.front() == '[') {
            continue;
        }
        const size_t igual = linea.find('=');
        if (igual == std::string_view::npos) {
            throw Excepcion("Línea " + std::to_string(numero) + " de " + nombreArchivo +
                            ": se esperaba clave = valor");
        }
        const std::string_view clave = Recortar(linea.substr(0, igual));
        std::string_view valor = Recortar(linea.substr(igual + 1));
        // Quotes are removed only when both ends carry one; a lone `"` stays as it is.
        if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"') {
            valor = valor.substr(1, valor.size() - 2);
        }
        // A key that appears twice is overwritten, so the later line wins.
        bool conocida = AplicarNumero(*this, clave, valor, "de " + nombreArchivo);
        // Unknown keys match no row here and are skipped silently, with no origin recorded.
        for (const Clave& c : kClaves) {
            if (!conocida && clave == c.nombre) {
                this->*c.campo = std::string(valor);
                conocida = true;
            }
        }
        if (conocida) AnotarOrigen(clave, nombreArchivo);
    }
}

void AjustesDespliegue::AplicarEntorno() {
    // Numeric entries of this table, query_port among them, are checked by `AplicarNumero`; only
    // the others are stored raw.
    for (const Clave& c : kClaves) {
        auto v = LeerVariableEntorno(c.entorno);
        if (!v) continue;
        if (!AplicarNumero(*this, c.nombre, *v,
                           "(variable de entorno " + std::string(c.entorno) + ")")) {
            this->*c.campo = std::move(*v);
        }
        AnotarOrigen(c.nombre, "la variable de entorno " + std::string(c.entorno));
    }
    // The numeric keys that have no row in `kClaves`; query_port is not listed because the loop
    // above already read it.
    for (const ClaveNumerica* c : {&kDescargas, &kSinDatos, &kHuecoMaximo, &kCobertura, &kHilos}) {
        if (auto v = LeerVariableEntorno(c->entorno)) {
            AplicarNumero(*this, c->nombre, *v,
                          "(variable de entorno " + std::string(c->entorno) + ")");
            AnotarOrigen(c->nombre, "la variable de entorno " + std::string(c->entorno));
        }
    }
    if (auto v = LeerVariableEntorno(kDiaFallidoEntorno)) {
        AplicarNumero(*this, kDiaFallido, *v,
                      "(variable de entorno " + std::string(kDiaFallidoEntorno) + ")");
        AnotarOrigen(kDiaFallido, "la variable de entorno " + std::string(kDiaFallidoEntorno));
    }
}

// Because the environment is applied after the file, a variable replaces the file's entry for the
// same key.
void AjustesDespliegue::AnotarOrigen(std::string_view clave, std::string donde) {
    for (auto& [k, o] : origenes) {
        if (k == clave) {
            o = std::move(donde);
            return;
        }
    }
    origenes.emplace_back(std::string(clave), std::move(donde));
}

std::string AjustesDespliegue::DondeSeLeyo(std::string_view clave) const {
    for (const auto& [k, o] : origenes) {
        if (k == clave) return o;
    }
    return "su valor por defecto";
}

AjustesDespliegue AjustesDespliegue::Cargar(const std::filesystem::path& archivo) {
    AjustesDespliegue a;
    // Set before reading, so DondeSeLeyo reports a default when neither the file nor the
    // environment names the key.
    a.home = HomePorDefecto();
    std::filesystem::path ruta = archivo;
    // An explicit path (the argument, or a non-empty VARN_CONFIG) must exist; the file beside the
    // executable may be absent.
    bool explicito = !ruta.empty();
    if (ruta.empty()) {
        if (auto c = LeerVariableEntorno("VARN_CONFIG"); c && !c->empty()) {
            ruta = RutaDeTexto(*c);
            explicito = true;
        } else if (const auto dir = CarpetaDelEjecutable(); !dir.empty()) {
            ruta = dir / "varn.ini";
        }
    }
    std::error_code ec;
    // An error while checking for the file counts as "not there".
    if (!ruta.empty() && std::filesystem::exists(ruta, ec)) {
        a.AplicarIni(LeerTextoEntrada(ruta, "el archivo de ajustes"), TextoDeRuta(ruta));
        a.origen = ruta;
    } else if (explicito) {
        throw Excepcion("No se encuentra el archivo de ajustes " + TextoDeRuta(ruta) +
                        " (VARN_CONFIG)");
    }
    a.AplicarEntorno();
    // An empty home from the file or the environment falls back to the default.
    if (a.home.empty()) a.home = HomePorDefecto();
    return a;
}

const std::string& AjustesDespliegue::Requerido(std::string_view clave) const {
    // Only keys in `kClaves` are known here; numeric keys such as hilos end in "Ajuste
    // desconocido".
    for (const Clave& c : kClaves) {
        if (clave == c.nombre) {
            const std::string& v = this->*c.campo;
            if (v.empty()) {
                throw Excepcion(std::string("Falta el ajuste ") + c.nombre +
                                ": escríbalo en varn.ini o en la variable de entorno " + c.entorno);
            }
            // The reference points into this object, which the global list keeps alive.
            return v;
        }
    }
    throw Excepcion("Ajuste desconocido: " + std::string(clave));
}

long AjustesDespliegue::PlazoSegundos() const {
    long segundos = 0;
    const char* fin = plazo_segundos.data() + plazo_segundos.size();
    const auto [p, ec] = std::from_chars(plazo_segundos.data(), fin, segundos);
    // from_chars needs the whole text: "600s" fails because `p` stops before `fin`, and " 600" or
    // "+600" fail outright; 0 and 86401 fail the range check.
    if (plazo_segundos.empty() || ec != std::errc() || p != fin || segundos < 1 ||
        segundos > kPlazoMaximoSegundos) {
        throw Excepcion(
            "El ajuste plazo_segundos (VARN_PLAZO_SEGUNDOS) debe ser un número "
            "entero de segundos entre 1 y " +
            std::to_string(kPlazoMaximoSegundos) + ": " + Citar(plazo_segundos));
    }
    return segundos;
}

const AjustesDespliegue& Ajustes() {
    std::lock_guard<std::mutex> l(gMutex);
    // Loading happens inside the lock, so concurrent first callers wait for one load. If `Cargar`
    // throws, `gAjustes` stays null and the next call tries again.
    if (!gAjustes) {
        gCargados.push_back(std::make_unique<AjustesDespliegue>(AjustesDespliegue::Cargar()));
        gAjustes = gCargados.back().get();
    }
    return *gAjustes;
}

void RecargarAjustes() {
    // Loaded outside the lock, so a throwing load leaves the current settings in place; only the
    // pointer swap is locked.
    auto nuevo = std::make_unique<AjustesDespliegue>(AjustesDespliegue::Cargar());
    std::lock_guard<std::mutex> l(gMutex);
    gCargados.push_back(std::move(nuevo));
    gAjustes = gCargados.back().get();
}

}  // namespace varn
