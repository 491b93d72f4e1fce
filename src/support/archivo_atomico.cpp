#include "support/archivo_atomico.h"

#include <cerrno>
#include <system_error>

#include "support/causa_sistema.h"
#include "support/errores.h"
#include "support/plataforma.h"
#include "support/temporales.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#else
#include <chrono>
#include <thread>
#endif

namespace varn {
namespace {

namespace fs = std::filesystem;

fs::path Carpeta(const fs::path& destino) { return destino.parent_path(); }

}  // namespace

void ExigirArchivoRegularOAusente(const fs::path& ruta) {
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(ruta, ec);
    if (ec && s.type() != fs::file_type::not_found) {
        throw ErrorEntradaSalida("No se puede examinar el archivo: " + TextoDeRuta(ruta) + " (" +
                                 ec.message() + ")");
    }
    if (s.type() == fs::file_type::not_found || s.type() == fs::file_type::regular) return;
    throw ErrorEntradaSalida("No se reemplaza lo que no es un archivo común: " + TextoDeRuta(ruta));
}

TArchivoAtomico::TArchivoAtomico(fs::path destino, TOpcionesSalida opciones)
    : destino_(std::move(destino)),
      temporal_(NombreTemporal(Carpeta(destino_))),
      opciones_(opciones) {
    ExigirArchivoRegularOAusente(destino_);
    if (opciones_.crearCarpetas && destino_.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(destino_.parent_path(), ec);
        if (ec) {
            throw ErrorEntradaSalida(
                "No se puede crear la carpeta: " + TextoDeRuta(destino_.parent_path()) + " (" +
                ec.message() + ")");
        }
    }
    // What killed runs left in this folder goes before we add our own.
    LimpiarTemporalesHuerfanosUnaVez(Carpeta(destino_).empty() ? fs::path(".") : Carpeta(destino_));
}

TArchivoAtomico::~TArchivoAtomico() {
    if (!instalado_) Descartar();
}

// Exclusive creation ("x", O_EXCL): it fails when the name exists, so a link
// planted there is never followed.
std::FILE* TArchivoAtomico::Abrir() {
    if (f_) return f_;
#ifdef _WIN32
    f_ = AbrirArchivoC(temporal_, "wbx");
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
        throw ErrorEntradaSalida("No se puede crear el archivo: " + TextoDeRuta(destino_) + " (" +
                                 ec.message() + ")");
    }
    return f_;
}

void TArchivoAtomico::Cerrar() {
    if (!f_) return;
    const bool errorEscritura = std::ferror(f_) != 0;
    errno = 0;
    const int r = std::fclose(f_);
    const int numero = errno;  // a full disk often shows only when the buffer is flushed here
    f_ = nullptr;
    if (errorEscritura || r != 0) {
        Descartar();
        throw ErrorEntradaSalida("Error al escribir el archivo: " + TextoDeRuta(destino_) +
                                 (numero ? " (" + CausaDeErrorSistema(numero) + ")" : ""));
    }
}

void TArchivoAtomico::Instalar() { InstalarJuntos({this}); }

void TArchivoAtomico::Renombrar() {
    // On Windows a reader that has the destination open (without sharing
    // deletion) makes the replacement fail for as long as it reads: the
    // helper waits a moment for it and then gives the reason.
    const std::string motivo = ReemplazarArchivo(temporal_, destino_);
    if (!motivo.empty()) {
        Descartar();
        throw ErrorEntradaSalida("No se puede reemplazar el archivo: " + TextoDeRuta(destino_) +
                                 " (" + motivo + ")");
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
        const int numero = errno;
        throw ErrorEntradaSalida("Error al escribir el archivo: " + TextoDeRuta(destino) + " (" +
                                 CausaDeErrorSistema(numero) + ")");
    }
    salida.Instalar();
}

}  // namespace varn
