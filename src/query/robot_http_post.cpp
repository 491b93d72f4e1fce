/*
 * Builds and runs a form request: parameters are gathered by name, encoded as name=value pairs
 * joined by '&', and sent through TransporteHttp. The reply body streams into a file as it
 * arrives. The HTTP status, content type and last error are kept on the object. A failed exchange
 * leaves the file empty, and a failed file write throws ErrorEntradaSalida.
 */
#include "query/robot_http_post.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>

#include "query/ajustes_peticion.h"
#include "query/codificacion_url.h"
#include "query/transporte_http.h"
#include "support/causa_sistema.h"
#include "support/errores.h"
#include "support/plataforma.h"

namespace varn {
namespace {

// Folds only ASCII A-Z, so "Nid" matches "NID"; every other byte is compared as it is.
bool MismoNombre(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

void TRobotHttpPost::AgregarParametro(std::string_view nombre, std::string_view valor) {
    // A repeated name replaces the earlier value but keeps its place, so the body follows the
    // order of first insertion.
    for (size_t i = 0; i < nombres.size(); ++i) {
        if (MismoNombre(nombres[i], nombre)) {
            valores[i] = std::string(valor);
            return;
        }
    }
    nombres.emplace_back(nombre);
    valores.emplace_back(valor);
}

void TRobotHttpPost::AgregarParametro(std::string_view nombre, int32_t valor) {
    // 16 bytes hold the longest int32_t, "-2147483648" (11 characters), so to_chars cannot run out
    // of room.
    char buf[16];
    const auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, valor);
    AgregarParametro(nombre, std::string_view(buf, static_cast<size_t>(fin - buf)));
}

std::string TRobotHttpPost::Cuerpo() const {
    std::string cuerpo;
    for (size_t i = 0; i < nombres.size(); ++i) {
        // With d = "1 2" and x = "-5", the body is "d=1+2&x=-5".
        if (i > 0) cuerpo += '&';
        cuerpo += UrlEncodeForm(nombres[i]);
        cuerpo += '=';
        cuerpo += UrlEncodeForm(valores[i]);
    }
    return cuerpo;
}

bool TRobotHttpPost::Ejecutar(std::string_view metodo, const std::filesystem::path& archivo) {
    namespace fs = std::filesystem;
    AjustesPeticion a;
    a.metodo = std::string(metodo);
    a.url = url;
    a.tipoContenido = kTipoFormulario;
    a.agenteUsuario = kAgenteUsuario;
    a.http10 = true;
    a.keepAlive = true;
    a.tiempoEsperaMs = kTiempoEsperaPorDefectoMs;
    a.limiteBytes = kLimiteFormularioBytes;
    a.cuerpo = Cuerpo();
    // The form poster serves the archive service only.
    a.ajustesServidor = {"archive_host"};
    // Settings that cannot be read do not throw here; their message goes into the request's
    // errorAjustes.
    AplicarAjustesDespliegue(a);

    std::error_code ec;
    const fs::path carpeta = archivo.parent_path();
    // Missing parent folders are created. Only the error from create_directories is checked.
    if (!carpeta.empty() && !fs::is_directory(carpeta, ec)) {
        fs::create_directories(carpeta, ec);
        if (ec) {
            throw ErrorEntradaSalida("No se puede crear la carpeta " + TextoDeRuta(carpeta) + ": " +
                                     ec.message());
        }
    }
    // symlink_status does not follow a link, so a link at that path is removed itself and a
    // regular file is created in its place.
    if (fs::exists(fs::symlink_status(archivo, ec))) {
        fs::remove(archivo, ec);
        if (ec) {
            throw ErrorEntradaSalida("No se puede borrar el archivo " + TextoDeRuta(archivo) +
                                     ": " + ec.message());
        }
    }
    // Opened before the exchange, so a file that cannot be created stops the request before
    // anything is sent.
    std::ofstream f(archivo, std::ios::binary | std::ios::trunc);
    if (!f) throw ErrorEntradaSalida("No se puede crear el archivo " + TextoDeRuta(archivo));

    // The body goes to the file as it arrives; what a failed exchange left
    // there is removed afterwards.
    int numero = 0;  // why the file could not take the body (a full disk)
    a.receptor = [&f, &numero](std::string_view trozo) {
        // errno is cleared before each write so that a value seen after it belongs to this write.
        // Only the first failure's cause is kept.
        errno = 0;
        f.write(trozo.data(), static_cast<std::streamsize>(trozo.size()));
        if (!f && !numero) numero = errno;
        // Returns false once the stream has failed.
        return static_cast<bool>(f);
    };
    const ResultadoPeticion r = TransporteHttp(std::move(a)).Ejecutar();
    // The status and content type are kept even when the exchange fails.
    estadoHttp = r.estadoHttp;
    tipoContenido = r.tipoContenido;
    errno = 0;
    // close flushes the buffered data, which can fail, for example on a full disk, so the stream
    // is checked again after it.
    f.close();
    if (!f && !numero) numero = errno;
    const bool escrito = static_cast<bool>(f);
    // Success needs both a good exchange and a fully written file.
    if (r.transporteOk && escrito) {
        ultimoError.clear();
        return true;
    }
    // The file is cut to zero bytes, so no partial body is left behind.
    fs::resize_file(archivo, 0, ec);
    // A write failure is thrown even when the exchange also failed, and takes precedence over the
    // transport's error.
    if (!escrito) {
        throw ErrorEntradaSalida("No se puede escribir el archivo " + TextoDeRuta(archivo) +
                                 (numero ? " (" + CausaDeErrorSistema(numero) + ")" : ""));
    }
    // A transport failure is reported by returning false, with its message kept in ultimoError.
    ultimoError = r.error;
    return false;
}

}  // namespace varn
