#include "support/archivo_atomico.h"

#include <atomic>
#include <cerrno>
#include <system_error>

#include "support/errores.h"

#ifdef _WIN32
#include <process.h>
#define VARN_GETPID _getpid
#else
#include <fcntl.h>
#include <unistd.h>
#define VARN_GETPID getpid
#endif

namespace varn {
namespace {

namespace fs = std::filesystem;

// "<name>.<pid>-<n>.tmp": unique within the process and across processes, so
// two writers of the same destination never share a temporary file.
fs::path NombreTemporal(const fs::path& destino) {
    static std::atomic<unsigned> contador{0};
    // Appended piece by piece: GCC 12 at -O3 sees a false overlap
    // (-Wrestrict) in a chain of + that starts with a literal.
    std::string sufijo = ".";
    sufijo += std::to_string(VARN_GETPID());
    sufijo += '-';
    sufijo += std::to_string(++contador);
    sufijo += ".tmp";
    fs::path t = destino;
    t += sufijo;
    return t;
}

}  // namespace

void ExigirArchivoRegularOAusente(const fs::path& ruta) {
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(ruta, ec);
    if (ec && s.type() != fs::file_type::not_found) {
        throw ErrorEntradaSalida("No se puede examinar el archivo: " + ruta.string() + " (" +
                                 ec.message() + ")");
    }
    if (s.type() == fs::file_type::not_found || s.type() == fs::file_type::regular) return;
    throw ErrorEntradaSalida("No se reemplaza lo que no es un archivo común: " + ruta.string());
}

TArchivoAtomico::TArchivoAtomico(fs::path destino, TOpcionesSalida opciones)
    : destino_(std::move(destino)), temporal_(NombreTemporal(destino_)), opciones_(opciones) {
    ExigirArchivoRegularOAusente(destino_);
    if (opciones_.crearCarpetas && destino_.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(destino_.parent_path(), ec);
        if (ec) {
            throw ErrorEntradaSalida("No se puede crear la carpeta: " +
                                     destino_.parent_path().string() + " (" + ec.message() + ")");
        }
    }
}

TArchivoAtomico::~TArchivoAtomico() {
    if (!instalado_) Descartar();
}

// Exclusive creation ("x", O_EXCL): it fails when the name exists, so a link
// planted there is never followed.
std::FILE* TArchivoAtomico::Abrir() {
    if (f_) return f_;
#ifdef _WIN32
    f_ = std::fopen(temporal_.string().c_str(), "wbx");
#else
    const int fd = ::open(temporal_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          opciones_.soloPropietario ? 0600 : 0666);
    if (fd >= 0) {
        f_ = ::fdopen(fd, "wb");
        if (!f_) {
            const int e = errno;
            ::close(fd);
            std::error_code ignorado;
            fs::remove(temporal_, ignorado);
            errno = e;
        }
    }
#endif
    if (!f_) {
        const std::error_code ec(errno, std::generic_category());
        throw ErrorEntradaSalida("No se puede crear el archivo: " + destino_.string() + " (" +
                                 ec.message() + ")");
    }
    return f_;
}

void TArchivoAtomico::Cerrar() {
    if (!f_) return;
    const bool errorEscritura = std::ferror(f_) != 0;
    const int r = std::fclose(f_);
    f_ = nullptr;
    if (errorEscritura || r != 0) {
        Descartar();
        throw ErrorEntradaSalida("Error al escribir el archivo: " + destino_.string());
    }
}

void TArchivoAtomico::Instalar() { InstalarJuntos({this}); }

void TArchivoAtomico::Renombrar() {
    std::error_code ec;
    fs::rename(temporal_, destino_, ec);
    if (ec) {
        Descartar();
        throw ErrorEntradaSalida("No se puede reemplazar el archivo: " + destino_.string() + " (" +
                                 ec.message() + ")");
    }
    instalado_ = true;
}

void TArchivoAtomico::Descartar() noexcept {
    if (f_) {
        std::fclose(f_);
        f_ = nullptr;
    }
    std::error_code ignorado;
    fs::remove(temporal_, ignorado);
}

void InstalarJuntos(std::initializer_list<TArchivoAtomico*> salidas) {
    try {
        for (TArchivoAtomico* s : salidas) s->Cerrar();
        // The destinations are checked again: one may have been replaced by
        // a folder or a link while the content was being written.
        for (TArchivoAtomico* s : salidas) ExigirArchivoRegularOAusente(s->destino_);
    } catch (...) {
        for (TArchivoAtomico* s : salidas) s->Descartar();
        throw;
    }
    for (TArchivoAtomico* s : salidas) s->Renombrar();
}

void EscribirArchivoAtomico(const fs::path& destino, std::string_view contenido,
                            TOpcionesSalida opciones) {
    TArchivoAtomico salida(destino, opciones);
    std::FILE* f = salida.Abrir();
    if (!contenido.empty() &&
        std::fwrite(contenido.data(), 1, contenido.size(), f) != contenido.size()) {
        throw ErrorEntradaSalida("Error al escribir el archivo: " + destino.string());
    }
    salida.Instalar();
}

}  // namespace varn
