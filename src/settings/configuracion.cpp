#include "settings/configuracion.h"

#include <charconv>
#include <iostream>
#include <vector>

#include "support/archivo_atomico.h"
#include "support/archivo_entrada.h"
#include "support/errores.h"
#include "support/plataforma.h"
#include "support/texto_visible.h"

namespace varn {
namespace {

constexpr char kDigitos[] = "0123456789ABCDEF";

uint8_t RotarIzquierda(uint8_t b) { return static_cast<uint8_t>((b << 1) | (b >> 7)); }
uint8_t RotarDerecha(uint8_t b) { return static_cast<uint8_t>((b >> 1) | (b << 7)); }

// The file's lines without their line ends (LF, CR LF); text after the last
// line end is a line too.
std::vector<std::string> Lineas(const std::string& texto) {
    std::vector<std::string> lineas;
    size_t inicio = 0;
    while (inicio < texto.size()) {
        size_t fin = texto.find('\n', inicio);
        if (fin == std::string::npos) fin = texto.size();
        std::string linea = texto.substr(inicio, fin - inicio);
        if (!linea.empty() && linea.back() == '\r') linea.pop_back();
        lineas.push_back(std::move(linea));
        inicio = fin + 1;
    }
    return lineas;
}

// Line 1: its first blank-separated word must be a decimal integer (its
// value is not used); the rest of the line is skipped.
void ExigirEntero(const std::string& linea, const std::filesystem::path& archivo) {
    size_t a = linea.find_first_not_of(" \t");
    if (a == std::string::npos) a = linea.size();
    size_t b = linea.find_first_of(" \t", a);
    if (b == std::string::npos) b = linea.size();
    const char* p = linea.data() + a;
    const char* fin = linea.data() + b;
    if (p != fin && *p == '+') ++p;
    int32_t valor = 0;
    const auto [q, ec] = std::from_chars(p, fin, valor);
    if (p == fin || ec != std::errc() || q != fin) {
        throw ErrorEntradaSalida("Formato numérico no válido en la línea 1 de " +
                                 TextoDeRuta(archivo));
    }
}

}  // namespace

int32_t digHexToInt(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw Excepcion("uros.digHexToInt: caracter inválido " + Citar(std::string_view(&c, 1)));
}

int32_t hexToInt(std::string_view texto) {
    uint32_t valor = 0;
    for (const char c : texto) valor = valor * 16u + static_cast<uint32_t>(digHexToInt(c));
    return static_cast<int32_t>(valor);
}

std::string codificar(std::string_view valor) {
    std::string r;
    r.reserve(valor.size() * 2);
    uint8_t cadena = kInicioCadena;
    for (const char c : valor) {
        cadena ^= RotarIzquierda(static_cast<uint8_t>(c));
        r += kDigitos[cadena >> 4];
        r += kDigitos[cadena & 0x0F];
    }
    return r;
}

std::string decodificar(std::string_view linea) {
    std::string r;
    r.reserve(linea.size() / 2);
    uint8_t previo = kInicioCadena;
    for (size_t k = 0; k + 1 < linea.size(); k += 2) {
        const auto v = static_cast<uint8_t>(hexToInt(linea.substr(k, 2)));
        r += static_cast<char>(RotarDerecha(static_cast<uint8_t>(previo ^ v)));
        previo = v;
    }
    return r;
}

TConfiguracion::TConfiguracion() : TConfiguracion(AlmacenClavesDelSistema()) {}

TConfiguracion::TConfiguracion(std::shared_ptr<TAlmacenClaves> almacen)
    : almacen_(std::move(almacen)) {}

void TConfiguracion::cargar() {
    std::error_code ec;
    if (!std::filesystem::exists(archivo, ec)) return;
    // A folder, a FIFO (it would block the window forever) or a huge file
    // under this name is refused with a message naming it.
    const std::vector<std::string> lineas =
        Lineas(LeerTextoEntrada(archivo, "el archivo de configuración"));

    size_t i = 0;
    if (i < lineas.size()) ExigirEntero(lineas[i++], archivo);
    // The next line decoded, or "" once the file has ended.
    auto siguiente = [&]() { return i < lineas.size() ? decodificar(lineas[i++]) : std::string(); };
    // A folder or a user name that an older program wrote in Windows ANSI
    // comes back as UTF-8, as every other text of the program (said once on
    // standard error). The password is left as its bytes are.
    bool ansi = false;
    const auto texto = [&](const std::string& valor) {
        TCodificacionEntrada c{};
        std::string r = TextoUtf8(valor, &c);
        ansi = ansi || c == TCodificacionEntrada::Windows1252;
        return r;
    };
    datos_scada_archivo = texto(siguiente());
    proxy_host = siguiente();
    proxy_puerto = siguiente();
    proxy_user = texto(siguiente());
    if (ansi) {
        std::cerr << ("Aviso: el archivo de configuración " + TextoVisible(TextoDeRuta(archivo)) +
                      " guarda textos que no están en UTF-8; se leyeron como Windows-1252 "
                      "(ANSI)\n")
                  << std::flush;
    }
    const std::string linea6 = siguiente();
    proxy_recordar_clave = siguiente() == "1";

    if (!linea6.empty()) {
        proxy_pass = linea6;
    } else if (proxy_recordar_clave) {
        const TAlmacenClaves::Lectura l = almacen_->Leer();
        proxy_pass = l.estado == TAlmacenClaves::Estado::Correcto ? l.clave : std::string();
        if (l.estado == TAlmacenClaves::Estado::Inaccesible) AvisarAlmacenInaccesible(l.motivo);
    } else {
        proxy_pass.clear();
    }
}

void TConfiguracion::guardar() {
    std::string texto = "1\r\n";
    for (const std::string* valor :
         {&datos_scada_archivo, &proxy_host, &proxy_puerto, &proxy_user}) {
        texto += codificar(*valor);
        texto += "\r\n";
    }
    texto += "\r\n";  // line 6: the password is never written here
    texto += codificar(proxy_recordar_clave ? "1" : "0");
    texto += "\r\n";
    EscribirArchivoAtomico(archivo, texto);

    if (proxy_recordar_clave) {
        const std::string motivo = almacen_->Guardar(proxy_pass);
        if (!motivo.empty()) AvisarAlmacenInaccesible(motivo);
    } else {
        // A password that could not be removed is not worth a notice: the
        // file no longer asks for it, and nothing is remembered from now on.
        almacen_->Borrar();
    }
}

std::string TConfiguracion::TomarAviso() {
    std::string aviso = std::move(aviso_);
    aviso_.clear();
    return aviso;
}

void TConfiguracion::AvisarAlmacenInaccesible(const std::string& motivo) {
    if (avisado_) return;
    avisado_ = true;
    aviso_ =
        "No se pudo usar el almacén de contraseñas del sistema, así que la clave del proxy no "
        "queda recordada: se usará solo mientras el programa siga abierto, y habrá que volver a "
        "escribirla en Archivo > Configuración la próxima vez.\r\nDetalle: " +
        motivo;
}

bool proxyCompleto(const TConfiguracion& c) {
    return !c.proxy_host.empty() && !c.proxy_puerto.empty() && !c.proxy_user.empty() &&
           !c.proxy_pass.empty();
}

}  // namespace varn
