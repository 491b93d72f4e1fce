#include "support/archivo_entrada.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/causa_sistema.h"
#include "support/errores.h"
#include "support/plataforma.h"
#include "support/texto_ascii.h"
#include "support/texto_visible.h"

namespace varn {
namespace {

constexpr const char* kCarpeta = "es una carpeta, no un archivo";
constexpr const char* kNoComun =
    "no es un archivo común (es un dispositivo, una tubería o un socket)";

ErrorEntradaSalida Fallo(const std::filesystem::path& ruta, std::string_view queEs,
                         const std::string& causa) {
    std::string m = "No se puede leer ";
    m += queEs;
    m += ' ';
    m += TextoVisible(TextoDeRuta(ruta));
    m += ": ";
    m += causa;
    return ErrorEntradaSalida(m);
}

std::string DemasiadoGrande(uintmax_t tamano, uintmax_t maximo) {
    constexpr uintmax_t kMiB = uintmax_t{1} << 20;
    const std::string tope = maximo >= kMiB && maximo % kMiB == 0
                                 ? std::to_string(maximo / kMiB) + " MiB"
                                 : std::to_string(maximo) + " bytes";
    return "mide " + std::to_string(tamano) + " bytes y se aceptan hasta " + tope +
           " (¿es el archivo correcto?)";
}

#ifndef _WIN32

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

#endif

}  // namespace

std::string LeerArchivoEntrada(const std::filesystem::path& ruta, std::string_view queEs,
                               uintmax_t maximo) {
    std::string contenido;
#ifndef _WIN32
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
    // below, once fstat has seen what was opened.
    const Descriptor d{::open(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (d.fd < 0) throw Fallo(ruta, queEs, CausaEnEspanol({errno, std::generic_category()}));
    struct stat st {};
    if (::fstat(d.fd, &st) != 0) {
        throw Fallo(ruta, queEs, CausaEnEspanol({errno, std::generic_category()}));
    }
    if (S_ISDIR(st.st_mode)) throw Fallo(ruta, queEs, kCarpeta);
    if (!S_ISREG(st.st_mode)) {
        // The null device is the usual way to say "no file" (VARN_CONFIG=
        // /dev/null): it is empty and never blocks.
        struct stat nulo {};
        if (S_ISCHR(st.st_mode) && ::stat("/dev/null", &nulo) == 0 && S_ISCHR(nulo.st_mode) &&
            nulo.st_rdev == st.st_rdev) {
            return {};
        }
        throw Fallo(ruta, queEs, kNoComun);
    }
    if (static_cast<uintmax_t>(st.st_size) > maximo) {
        throw Fallo(ruta, queEs, DemasiadoGrande(static_cast<uintmax_t>(st.st_size), maximo));
    }
    // The file may grow while it is read: never more than maximo + 1 bytes.
    contenido.resize(static_cast<size_t>(st.st_size));
    size_t leido = 0;
    for (;;) {
        if (leido == contenido.size()) {
            if (contenido.size() > maximo) break;
            contenido.resize(std::min<uintmax_t>(contenido.size() + 4096, maximo + 1));
        }
        const ssize_t n = ::read(d.fd, contenido.data() + leido, contenido.size() - leido);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Fallo(ruta, queEs, CausaEnEspanol({errno, std::generic_category()}));
        if (n == 0) break;
        leido += static_cast<size_t>(n);
    }
    contenido.resize(leido);
#else
    std::error_code ec;
    const auto estado = std::filesystem::status(ruta, ec);
    if (ec) throw Fallo(ruta, queEs, CausaEnEspanol(ec));
    if (estado.type() == std::filesystem::file_type::not_found) {
        throw Fallo(ruta, queEs,
                    CausaEnEspanol(std::make_error_code(std::errc::no_such_file_or_directory)));
    }
    if (std::filesystem::is_directory(estado)) throw Fallo(ruta, queEs, kCarpeta);
    if (!std::filesystem::is_regular_file(estado)) throw Fallo(ruta, queEs, kNoComun);
    const uintmax_t tamano = std::filesystem::file_size(ruta, ec);
    if (ec) throw Fallo(ruta, queEs, CausaEnEspanol(ec));
    if (tamano > maximo) throw Fallo(ruta, queEs, DemasiadoGrande(tamano, maximo));
    std::ifstream f(ruta, std::ios::binary);
    if (!f) throw Fallo(ruta, queEs, "no se puede abrir (¿lo usa otro programa o falta permiso?)");
    contenido.resize(static_cast<size_t>(maximo) + 1);
    f.read(contenido.data(), static_cast<std::streamsize>(contenido.size()));
    if (f.bad()) throw Fallo(ruta, queEs, "error de lectura");
    contenido.resize(static_cast<size_t>(f.gcount()));
#endif
    if (contenido.size() > maximo)
        throw Fallo(ruta, queEs, DemasiadoGrande(contenido.size(), maximo));
    return contenido;
}

void ExigirSalidaDistintaDeEntrada(const std::filesystem::path& salida, std::string_view queSalida,
                                   const std::filesystem::path& entrada,
                                   std::string_view queEntrada, std::string_view remedio) {
    std::error_code ec;
    if (!std::filesystem::equivalent(salida, entrada, ec) || ec) return;
    std::string m(queSalida);
    if (!m.empty()) m[0] = Mayuscula(m[0]);
    m += " y ";
    m += queEntrada;
    m += " son el mismo archivo (";
    m += TextoVisible(TextoDeRuta(salida));
    m += ", ";
    m += TextoVisible(TextoDeRuta(entrada));
    m += "): escribir uno destruiría el otro; ";
    m += remedio;
    throw Excepcion(m);
}

}  // namespace varn
